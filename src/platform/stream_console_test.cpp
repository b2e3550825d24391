#include "platform/stream_console.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Stream = StreamConsole::Stream;

// A console whose streams are recorded: each write as its stream and bytes.
class RecordedConsole final : public StreamConsole {
 public:
  RecordedConsole(bool output_watched, bool error_watched)
      : StreamConsole("\r\n"), output_watched_(output_watched), error_watched_(error_watched) {}

  std::vector<std::pair<Stream, std::string>> writes;
  int questions = 0;  // how often it was asked whether a stream is watched

 private:
  bool Watched(Stream stream) override {
    ++questions;
    return stream == Stream::kOutput ? output_watched_ : error_watched_;
  }
  void WriteAll(Stream stream, std::string_view bytes) override {
    writes.emplace_back(stream, std::string(bytes));
  }

  bool output_watched_;
  bool error_watched_;
};

TEST(StreamConsole, AWatchedStreamGetsEachCallsTextAtOnce) {
  RecordedConsole console(true, true);
  console.Write("Skyhaul");
  console.WriteLine(" 1.0");
  console.StartFreshLine();  // already at a line's start: nothing
  console.Flush();
  const std::vector<std::pair<Stream, std::string>> expected = {{Stream::kOutput, "Skyhaul"},
                                                                {Stream::kOutput, " 1.0\r\n"}};
  EXPECT_EQ(console.writes, expected);
  EXPECT_EQ(console.questions, 1);
}

TEST(StreamConsole, APipeGetsTheTextGatheredInLargeWrites) {
  RecordedConsole console(false, false);
  console.WriteLine("first");
  console.Write("second");
  EXPECT_TRUE(console.writes.empty());
  console.Flush();
  console.Flush();  // nothing left: no empty write
  ASSERT_EQ(console.writes.size(), 1U);
  EXPECT_EQ(console.writes[0].second, "first\r\nsecond");

  // Once 32 KiB have come they go out without a Flush.
  console.writes.clear();
  const std::string line(70, 'x');
  int lines = 0;
  while (console.writes.empty()) {
    console.WriteLine(line);
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<int>(StreamConsole::kGatheredWrite / (line.size() + 2)) + 1);
  EXPECT_GE(console.writes[0].second.size(), StreamConsole::kGatheredWrite);
  EXPECT_EQ(console.questions, 1);
}

TEST(StreamConsole, ADiagnosticComesAfterTheScreensTextSoFar) {
  RecordedConsole console(false, false);
  console.Write("Reading ship.hst");
  console.WriteDiagnostic("skyhaul: ship.hst: Permission denied");
  const std::vector<std::pair<Stream, std::string>> expected = {
      {Stream::kOutput, "Reading ship.hst"},
      {Stream::kError, "skyhaul: ship.hst: Permission denied\r\n"}};
  EXPECT_EQ(console.writes, expected);
}

// Standard error may be a terminal where standard output is not: it is
// asked anew.
TEST(StreamConsole, StandardErrorTakesTheTextFromThenOn) {
  RecordedConsole console(false, true);
  console.WriteLine("one");
  console.UseStandardError();
  console.WriteLine("two");
  const std::vector<std::pair<Stream, std::string>> expected = {{Stream::kOutput, "one\r\n"},
                                                                {Stream::kError, "two\r\n"}};
  EXPECT_EQ(console.writes, expected);
  EXPECT_EQ(console.questions, 2);
}

}  // namespace
