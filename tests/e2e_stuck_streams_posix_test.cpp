// A standard stream whose reader is alive but reads nothing: the run never
// waits on it while it holds the game's lock, gives it up once it has taken
// nothing for five seconds, and ends with the code it would end with anyway.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tests/run_binary_posix.h"

namespace {

using Clock = std::chrono::steady_clock;

// A pipe that is full, its reading end kept here and read from only when
// the test says so.
struct FullPipe {
  int read = -1;
  int write = -1;
  size_t filled = 0;  // bytes put in to fill it

  FullPipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read = ends[0];
    write = ends[1];
    ::fcntl(write, F_SETPIPE_SZ, 4096);  // the smallest, quickly filled
    EXPECT_EQ(::fcntl(write, F_SETFL, O_NONBLOCK), 0);
    const std::string block(512, 'x');
    for (ssize_t n = 0; (n = ::write(write, block.data(), block.size())) > 0;) {
      filled += static_cast<size_t>(n);
    }
    // The run gets it as a host's stream is: blocking.
    EXPECT_EQ(::fcntl(write, F_SETFL, 0), 0);
  }
  ~FullPipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  // Everything up to the end of the pipe, without what filled it.
  std::string ReadToEnd() {
    std::string all;
    char buffer[4096];
    for (ssize_t n = 0; (n = ::read(read, buffer, sizeof buffer)) > 0;) {
      all.append(buffer, static_cast<size_t>(n));
    }
    return all.substr(filled < all.size() ? filled : all.size());
  }
};

// Whether another process may take the game's lock (the match directory,
// flock) now; let go at once.
bool LockIsFree(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// Whether the run is alive, asked without collecting it.
bool StillRunning(const StartedRun& run) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// Waits until the run has let go of the game's lock while it is still alive,
// at most a few seconds after its work is done.
::testing::AssertionResult LetsGoWhileAlive(const StartedRun& run, const std::string& dir) {
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  for (int tries = 0; tries < 30; ++tries) {
    if (!StillRunning(run)) return ::testing::AssertionFailure() << "the run ended already";
    if (LockIsFree(dir)) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ::testing::AssertionFailure() << "the run held the lock while its stream was stuck";
}

// A run in `dir` with `arguments`, its descriptor `stuck` the full pipe.
StartedRun StartStuck(const ScratchDir& dir, const std::vector<std::string>& arguments,
                      const FullPipe& pipe, int stuck) {
  RunOptions options = In(dir.path(), arguments);
  options.time_limit_seconds = 60;  // the run that waits for ever is ended
  const int write_end = pipe.write;
  options.before_start = [write_end, stuck] { ::dup2(write_end, stuck); };
  return StartSkyhaulBinary(options);
}

struct Case {
  const char* what;
  std::vector<std::string> arguments;
  int stuck;         // the descriptor that is the full pipe
  int exit_code;     // as the run ends without that stream
  bool saves;        // whether ship.hst gets the new records
  const char* tail;  // what the stream gets last, once read
};

void Prepare(const ScratchDir& dir) {
  WriteGameInto(SampleGame(), dir.path());
  ASSERT_TRUE(WriteFileText(dir / "Skyhaul.log", "the last log\r\n"));
}

const Case kCases[] = {
    {"an undo refused, standard error stuck",
     {"--undo", "none.jsonl", "."},
     STDERR_FILENO,
     26,
     false,
     ": the report cannot be read: missing\n"},
    {"a run, its screen stuck",
     {"/no1"},
     STDOUT_FILENO,
     0,
     true,
     "Found a pair from a tow ring: 23 towing 22.\n"},
    {"a run that fails, its screen and error block stuck",
     {"/no1", "--report", "no/such/dir/r.jsonl"},
     STDOUT_FILENO,
     25,
     false,
     "Press any key to continue ...\n"},
};

// The reader wakes once the lock is free: it gets every byte, in order, and
// the run ends as it would have.
TEST(StuckStreams, AReaderThatWakesGetsEverythingAndTheLockWasFree) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Prepare(dir);
    const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
    FullPipe pipe;
    StartedRun run = StartStuck(dir, c.arguments, pipe, c.stuck);
    ::close(pipe.write);
    pipe.write = -1;
    EXPECT_TRUE(LetsGoWhileAlive(run, dir.path()));
    const std::string got = pipe.ReadToEnd();
    RunResult result = FinishSkyhaulBinary(run);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.errors;
    ASSERT_GE(got.size(), std::string(c.tail).size()) << got;
    EXPECT_EQ(got.substr(got.size() - std::string(c.tail).size()), c.tail) << got;
    if (c.saves) {
      EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), SampleShipFileAfterRun()));
    } else {
      EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
    }
  }
}

// The reader never wakes: the run gives the stream up after five seconds
// without progress, having let go of the lock first, and ends.
TEST(StuckStreams, SlowAStreamThatNeverTakesAnythingIsGivenUp) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Prepare(dir);
    FullPipe pipe;
    const Clock::time_point start = Clock::now();
    StartedRun run = StartStuck(dir, c.arguments, pipe, c.stuck);
    EXPECT_TRUE(LetsGoWhileAlive(run, dir.path()));
    RunResult result = FinishSkyhaulBinary(run);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.errors;
    EXPECT_GE(seconds, 4);
    EXPECT_LE(seconds, 20);
  }
}

// A report to standard output that takes nothing is the run's failure: 25
// after five seconds, ship.hst untouched, the log saying why.
TEST(StuckStreams, SlowAReportToAStreamThatTakesNothingEndsWith25) {
  ScratchDir dir;
  Prepare(dir);
  const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  FullPipe pipe;
  const Clock::time_point start = Clock::now();
  StartedRun run = StartStuck(dir, {"--report", "-"}, pipe, STDOUT_FILENO);
  RunResult result = FinishSkyhaulBinary(run);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
  EXPECT_EQ(result.exit_code, 25) << result.errors;
  // Standard error has the screen too, standard output being the report's.
  EXPECT_NE(result.errors.find(
                "\nskyhaul: cannot write the report: standard output: it took nothing for 5 "
                "seconds\n"),
            std::string::npos)
      << result.errors;
  EXPECT_GE(seconds, 4);
  EXPECT_LE(seconds, 20);
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
  const std::vector<std::string> log = SplitLogLines(ReadFileText(dir / "Skyhaul.log"));
  ASSERT_GE(log.size(), 2U);
  EXPECT_EQ(log.back(), "Program aborted!");
}

// A run that runs out of memory ends at once, its lock with it, saying so
// where standard error takes it, and not waiting where it takes nothing.
TEST(StuckStreams, OutOfMemoryEndsTheRunAtOnce) {
#ifndef SKYHAUL_LEAN_PROGRAM
  GTEST_SKIP() << "this build's program has the C++ runtime's own end for it, and a sanitized "
                  "one cannot live under an address-space limit";
#endif
  if (UnderEmulator()) {
    GTEST_SKIP() << "under an emulator the address-space limit bounds the emulator, which "
                    "keeps the program's memory its own way, not the program's allocations";
  }
  for (bool stuck : {false, true}) {
    SCOPED_TRACE(stuck ? "standard error stuck" : "standard error a pipe read");
    ScratchDir dir;
    Prepare(dir);
    // A line as long as a report's may be, of a value the memory below
    // cannot hold as it is read.
    std::string report = "[0";
    while (report.size() < size_t{250} * 1024) report += ",0";
    ASSERT_TRUE(WriteFileText(dir / "big.jsonl", report + "]\n"));
    FullPipe pipe;
    RunOptions options = In(dir.path(), {"--undo", "big.jsonl", "."});
    options.time_limit_seconds = 20;
    const int write_end = pipe.write;
    options.before_start = [write_end, stuck] {
      const rlimit limit{size_t{12} * 1024 * 1024, size_t{12} * 1024 * 1024};
      ::setrlimit(RLIMIT_AS, &limit);
      if (stuck) ::dup2(write_end, STDERR_FILENO);
    };
    const Clock::time_point start = Clock::now();
    StartedRun run = StartSkyhaulBinary(options);
    RunResult result = FinishSkyhaulBinary(run);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
    EXPECT_EQ(result.signal, SIGABRT);
    EXPECT_LE(seconds, 3);
    if (!stuck) {
      EXPECT_EQ(result.errors, "skyhaul: out of memory\n");
    }
    EXPECT_TRUE(LockIsFree(dir.path()));
  }
}

}  // namespace
