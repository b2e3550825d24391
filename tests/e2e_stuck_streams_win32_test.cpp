// A standard stream whose reader is alive but reads nothing, on Windows: the
// run never waits on it while it holds the game's lock, gives it up once it
// has taken nothing for five seconds, and ends with the code it would end
// with anyway; a report to such a stream ends the run with 25 before
// ship.hst is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e_support.h"
#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

using Clock = std::chrono::steady_clock;

// An anonymous pipe that is full, its reading end kept here and read from
// only when the test says so; the run gets its writing end, blocking, as a
// host's stream is.
struct FullPipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  size_t filled = 0;  // bytes put in to fill it

  FullPipe() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    EXPECT_TRUE(::CreatePipe(&read, &write, &inherit, 4096));
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    // Filled without waiting, then made to wait again before the run has it.
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    EXPECT_TRUE(::SetNamedPipeHandleState(write, &mode, nullptr, nullptr));
    const std::string block(512, 'x');
    for (DWORD put = 1; put > 0;) {
      put = 0;
      if (!::WriteFile(write, block.data(), static_cast<DWORD>(block.size()), &put, nullptr)) break;
      filled += put;
    }
    mode = PIPE_READMODE_BYTE | PIPE_WAIT;
    EXPECT_TRUE(::SetNamedPipeHandleState(write, &mode, nullptr, nullptr));
    EXPECT_GE(filled, 512U);
  }
  ~FullPipe() {
    CloseWrite();
    if (read != nullptr) ::CloseHandle(read);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  void CloseWrite() {
    if (write != nullptr) ::CloseHandle(write);
    write = nullptr;
  }

  // Everything up to the end of the pipe, without what filled it.
  std::string ReadAll() {
    const std::string all = ReadPipeToEnd(read);
    return all.substr(filled < all.size() ? filled : all.size());
  }
};

// A run started with one standard stream the full pipe, the other one a
// pipe that is read all the time.
struct StuckRun {
  PROCESS_INFORMATION process{};
  HANDLE other_read = nullptr;
  std::string other;  // what the other stream got
  std::thread reader;

  bool Alive() const { return ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }

  // The exit code, once ended within `seconds`; -1 where it had to be ended.
  int Finish(DWORD seconds) {
    int code = -1;
    if (::WaitForSingleObject(process.hProcess, seconds * 1000) == WAIT_OBJECT_0) {
      DWORD got = 0;
      ::GetExitCodeProcess(process.hProcess, &got);
      code = static_cast<int>(got);
    } else {
      ::TerminateProcess(process.hProcess, 255);
      ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    if (reader.joinable()) reader.join();
    return code;
  }

  ~StuckRun() {
    if (process.hProcess != nullptr) {
      if (Alive()) ::TerminateProcess(process.hProcess, 255);
      ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    if (reader.joinable()) reader.join();
    if (other_read != nullptr) ::CloseHandle(other_read);
    if (process.hThread != nullptr) ::CloseHandle(process.hThread);
    if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
  }
};

std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  return path;
}

void Start(StuckRun& run, const std::string& dir, const std::vector<std::string>& arguments,
           const FullPipe& pipe, bool error_stuck) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE other_write = nullptr;
  ASSERT_TRUE(::CreatePipe(&run.other_read, &other_write, &inherit, 0));
  ::SetHandleInformation(run.other_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  const std::string binary = WindowsPath(SKYHAUL_BINARY);
  std::string command = "\"" + binary + "\"";
  for (const std::string& argument : arguments) command += " \"" + argument + "\"";
  std::wstring wide_command = Wide(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = error_stuck ? other_write : pipe.write;
  startup.hStdError = error_stuck ? pipe.write : other_write;
  const std::wstring directory = Wide(WindowsPath(dir));
  const bool started =
      ::CreateProcessW(Wide(binary).c_str(), wide_command.data(), nullptr, nullptr, TRUE, 0,
                       nullptr, directory.c_str(), &startup, &run.process) != 0;
  ::CloseHandle(other_write);
  ::CloseHandle(input);
  ASSERT_TRUE(started);
  HANDLE other_read = run.other_read;
  run.reader = std::thread([&run, other_read] { run.other = ReadPipeToEnd(other_read); });
}

// Whether another run may take the game's lock now: Skyhaul.lock is gone, or
// its first byte may be locked; let go at once.
bool LockIsFree(const std::string& dir) {
  HANDLE lock = ::CreateFileW(Wide(dir + "\\Skyhaul.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (lock == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  OVERLAPPED at{};
  const bool free =
      ::LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
  if (free) ::UnlockFileEx(lock, 0, 1, 0, &at);
  ::CloseHandle(lock);
  return free;
}

// Waits until the run has let go of the game's lock while it is still alive,
// at most a few seconds after its work is done.
::testing::AssertionResult LetsGoWhileAlive(const StuckRun& run, const std::string& dir) {
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  for (int tries = 0; tries < 40; ++tries) {
    if (!run.Alive()) return ::testing::AssertionFailure() << "the run ended already";
    if (LockIsFree(dir)) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ::testing::AssertionFailure() << "the run held the lock while its stream was stuck";
}

struct Case {
  const char* what;
  std::vector<std::string> arguments;
  bool error_stuck;  // standard error is the full pipe, else standard output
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
     true,
     26,
     false,
     ": the report cannot be read: missing\r\n"},
    {"a run, its screen stuck",
     {"/no1"},
     false,
     0,
     true,
     "Found a pair from a tow ring: 23 towing 22.\r\n"},
    {"a run that fails, its screen and error block stuck",
     {"/no1", "--report", "no\\such\\dir\\r.jsonl"},
     false,
     25,
     false,
     "Press any key to continue ...\r\n"},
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
    StuckRun run;
    Start(run, dir.path(), c.arguments, pipe, c.error_stuck);
    pipe.CloseWrite();
    EXPECT_TRUE(LetsGoWhileAlive(run, dir.path()));
    const std::string got = pipe.ReadAll();
    EXPECT_EQ(run.Finish(30), c.exit_code) << run.other;
    ASSERT_GE(got.size(), std::string(c.tail).size()) << got;
    EXPECT_EQ(got.substr(got.size() - std::string(c.tail).size()), c.tail) << got;
    if (c.saves) {
      EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), SampleShipFileAfterRun()));
    } else {
      EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
    }
  }
}

// Everything a run writes to a pipe that is read as it goes arrives whole and
// in order: the screen of a run with a long report on its standard output,
// read slowly.
TEST(StuckStreams, SlowAReaderThatReadsSlowlyGetsTheWholeReport) {
  ScratchDir dir;
  Prepare(dir);
  FullPipe pipe;
  StuckRun run;
  Start(run, dir.path(), {"--report", "-", "/no1"}, pipe, false);
  pipe.CloseWrite();
  // About a kilobyte a second, so that the whole takes twice the five
  // seconds: the run waits as long as something is taken.
  std::string got;
  char buffer[256];
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 40; ++i) {
    DWORD read = 0;
    if (!::ReadFile(pipe.read, buffer, sizeof buffer, &read, nullptr) || read == 0) break;
    got.append(buffer, read);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(8));
  got += ReadPipeToEnd(pipe.read);
  EXPECT_EQ(run.Finish(30), 0) << run.other;
  ASSERT_GE(got.size(), pipe.filled);
  EXPECT_EQ(got.substr(0, pipe.filled), std::string(pipe.filled, 'x'));
  const std::string report = got.substr(pipe.filled);
  EXPECT_EQ(report.rfind("{", 0), 0U) << report;
  EXPECT_EQ(report.back(), '\n');
  // The same report, written to a file by the same run.
  ScratchDir again;
  Prepare(again);
  RunOptions options = In(again.path(), {"--report", "r.jsonl", "/no1"});
  options.time_limit_seconds = 30;
  ASSERT_EQ(RunSkyhaulBinary(options).exit_code, 0);
  const std::string file = ReadFileText(again / "r.jsonl");
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'),
            std::count(file.begin(), file.end(), '\n'));
  EXPECT_EQ(report.substr(report.rfind('\n', report.size() - 2) + 1, 20),
            file.substr(file.rfind('\n', file.size() - 2) + 1, 20));
  EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), SampleShipFileAfterRun()));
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
    StuckRun run;
    Start(run, dir.path(), c.arguments, pipe, c.error_stuck);
    EXPECT_TRUE(LetsGoWhileAlive(run, dir.path()));
    const int code = run.Finish(40);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
    EXPECT_EQ(code, c.exit_code) << run.other;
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
  StuckRun run;
  Start(run, dir.path(), {"--report", "-"}, pipe, false);
  const int code = run.Finish(40);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
  EXPECT_EQ(code, 25) << run.other;
  // Standard error has the screen too, standard output being the report's.
  EXPECT_NE(
      run.other.find("\r\nskyhaul: cannot write the report: standard output: it took nothing for 5 "
                     "seconds\r\n"),
      std::string::npos)
      << run.other;
  EXPECT_GE(seconds, 4);
  EXPECT_LE(seconds, 20);
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
  const std::vector<std::string> log = SplitLogLines(ReadFileText(dir / "Skyhaul.log"));
  ASSERT_GE(log.size(), 2U);
  EXPECT_EQ(log.back(), "Program aborted!");
}

}  // namespace

// The same for a report to a named pipe whose server never reads: 25 after
// five seconds, naming the pipe, ship.hst untouched.
TEST(StuckStreams, SlowAReportToANamedPipeThatTakesNothingEndsWith25) {
  ScratchDir dir;
  Prepare(dir);
  const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  const std::string name = "\\\\.\\pipe\\skyhaul-stuck-" + std::to_string(::GetCurrentProcessId());
  HANDLE server =
      ::CreateNamedPipeW(Wide(name).c_str(), PIPE_ACCESS_INBOUND,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 1024, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  RunOptions options = In(dir.path(), {"--report", name});
  options.time_limit_seconds = 40;
  const Clock::time_point start = Clock::now();
  RunResult result = RunSkyhaulBinary(options);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
  ::CloseHandle(server);
  EXPECT_EQ(result.exit_code, 25) << result.errors;
  EXPECT_NE(result.errors.find("skyhaul: cannot write the report: " + name +
                               ": it took nothing for 5 seconds\n"),
            std::string::npos)
      << result.errors;
  EXPECT_GE(seconds, 4);
  EXPECT_LE(seconds, 20);
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
}
