/*
 * Runs WriteWithPatience on real anonymous pipes whose reader is slow, never reads, or has closed
 * its end. Each test passes the pipe's write end, then judges the result, the error and the
 * abandoned flag. That flag starts as true, so a false can only come from the call.
 */
#include "stream_write.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Owns both ends. A test that closes one itself sets it to null, or the destructor would close the
// same handle twice.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() { EXPECT_TRUE(::CreatePipe(&read, &write, nullptr, 4096)); }
  ~Pipe() {
    if (read != nullptr) ::CloseHandle(read);
    if (write != nullptr) ::CloseHandle(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

// Running numbers make a lost, repeated or swapped piece show in a comparison. The text can exceed
// the size, as Numbered(3) gives "0,1,".
std::string Numbered(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + ",";
  return text;
}

TEST(WriteWithPatience, AllOfItInOrderToAReaderThatReadsSlowly) {
  Pipe pipe;
  const std::string data = Numbered(20000);
  std::string got;
  std::thread reader([&] {
    char buffer[1500];
    DWORD read = 0;
    // Slower than the write, so that it waits on the reader again and again.
    while (::ReadFile(pipe.read, buffer, sizeof buffer, &read, nullptr) && read > 0) {
      got.append(buffer, read);
      if (got.size() < 6000) std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
  });
  DWORD error = 0;
  bool abandoned = true;
  const bool written = WriteWithPatience(pipe.write, data, error, abandoned);
  ::CloseHandle(pipe.write);
  // With the write end closed, ReadFile fails once the pipe is empty, which ends the reader's
  // loop; a join before that would hang.
  pipe.write = nullptr;
  reader.join();
  EXPECT_TRUE(written) << error;
  EXPECT_FALSE(abandoned);
  EXPECT_EQ(got, data);
}

TEST(WriteWithPatience, SlowGivesUpAPipeThatTakesNothingForFiveSeconds) {
  Pipe pipe;
  const Clock::time_point start = Clock::now();
  DWORD error = 0;
  bool abandoned = true;
  // Far more than the 4096 bytes asked for as the pipe's buffer, with nobody reading, so the write
  // has to get stuck.
  EXPECT_FALSE(WriteWithPatience(pipe.write, std::string(10000, 'x'), error, abandoned));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_GE(seconds, 4.9);
  EXPECT_LE(seconds, 8.0);
  // The stuck write was cancelled: the pipe holds what fitted, no more.
  EXPECT_FALSE(abandoned);
  // What it took is there to read: its buffer, up to the piece that waited.
  DWORD available = 0;
  ASSERT_TRUE(::PeekNamedPipe(pipe.read, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_GE(available, 1024U);
}

TEST(WriteWithPatience, FailsAtOnceWhereTheReaderIsGone) {
  Pipe pipe;
  ::CloseHandle(pipe.read);
  pipe.read = nullptr;
  const Clock::time_point start = Clock::now();
  DWORD error = 0;
  bool abandoned = true;
  EXPECT_FALSE(WriteWithPatience(pipe.write, "text", error, abandoned));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_NE(error, static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_NE(error, 0U);
  EXPECT_FALSE(abandoned);
}

}  // namespace
