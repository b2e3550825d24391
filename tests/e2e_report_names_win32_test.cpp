// Report names that Windows reads its own way: a device's name is written
// through as a stream; a device that cannot be opened, a file's stream and
// a read-only file in place are refused before ship.hst is touched.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "tests/e2e_support.h"
#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

// Runs the built program in scratch folders with device, stream, lock and file names for its
// report, and judges each run by exit code, error text, ship.hst and what is left in the folder.
// Each case starts from a fresh folder holding the sample game, so none sees another's leftovers.
// A report that could be written means exit code 0 and ship.hst as the sample run leaves it; a
// refused one means 25 and ship.hst byte for byte as read beforehand. This set is the folder's
// listing with nothing extra: a lock or a temporary file left behind makes the comparison fail.
const std::set<std::string> kGameFiles = {"Skyhaul.log", "hullspec.dat", "ship.hst"};

TEST(ReportDevice, IsWrittenThrough) {
  // Covers a bare device name, one with an extension, with a colon, with both, and one behind a
  // folder, in mixed case.
  for (const char* name : {"NUL", "nul.txt", "NUL:", "Nul.jsonl:", "sub\\NUL"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    ASSERT_TRUE(MakeDirectory(dir / "sub"));
    RunResult result = RunSkyhaulBinary(In(dir.path(), {"/no1", "--report", name}));
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), SampleShipFileAfterRun()));
    std::set<std::string> entries = EntriesOf(dir.path());
    // The test made this folder itself, so it is taken out before the comparison.
    entries.erase("sub");
    EXPECT_EQ(entries, kGameFiles) << "nothing is left beside the game's files";
    EXPECT_TRUE(EntriesOf(dir / "sub").empty());
  }
}

// A named pipe is a device too: what the run writes through it is the report.
TEST(ReportDevice, ANamedPipeGetsTheWholeReport) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  // The process id keeps two test processes running at once from meeting on one pipe.
  const std::string pipe_name =
      "\\\\.\\pipe\\skyhaul-report-" + std::to_string(::GetCurrentProcessId());
  // Created before the run starts, so that the run finds it. Inbound with a single instance: this
  // end only reads, and only one writer can be connected at a time.
  HANDLE pipe = ::CreateNamedPipeW(Wide(pipe_name).c_str(), PIPE_ACCESS_INBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  std::string report;
  std::thread reader([&report, pipe] {
    // A writer that opens the pipe before this call makes it return zero with
    // ERROR_PIPE_CONNECTED. That connection is good and is read like any other.
    if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
    char buffer[4096];
    DWORD got = 0;
    // A report longer than the buffer comes in several pieces. Once the writer has closed its end
    // and the pipe is drained, ReadFile fails and the loop ends.
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      report.append(buffer, got);
    }
  });
  RunOptions options = In(dir.path(), {"/no1", "--report", pipe_name});
  options.time_limit_seconds = 30;
  RunResult result = RunSkyhaulBinary(options);
  // A run that never opened the pipe leaves the reader waiting for a writer:
  // the test is that writer then, and writes nothing.
  HANDLE nobody =
      ::CreateFileW(Wide(pipe_name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (nobody != INVALID_HANDLE_VALUE) ::CloseHandle(nobody);
  // The reader appends to `report` without a lock and uses the pipe's handle, so it must be
  // finished before either the handle is closed or the text is looked at.
  reader.join();
  ::CloseHandle(pipe);
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  // The first record, an end record on a line of its own and the closing newline together show
  // that the report was not cut short.
  EXPECT_EQ(report.rfind("{\"record\":\"run\",", 0), 0U) << report;
  EXPECT_NE(report.find("\n{\"record\":\"end\",\"decisions\":19,"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("}\n")) << report;
  EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), SampleShipFileAfterRun()));
  EXPECT_EQ(EntriesOf(dir.path()), kGameFiles);
}

// Whether this test, and so a run it starts, has a console to write to.
bool HasConsole() {
  // CONOUT$ reaches the console itself even where standard output is redirected, so a redirected
  // test still gets the right answer.
  HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(console);
  return true;
}

TEST(ReportName, RefusedBeforeTheSave) {
  // Each names the path tried and that path's own reason: {dir} stands for
  // the game's folder.
  struct Case {
    const char* what;
    const char* name;
    // The path as the error message must spell it. A device loses its colon or extension but keeps
    // its case: "lpt9:" gives \\.\lpt9 and "com9.txt" gives \\.\com9.
    std::string path;
    std::string reason;
  };
  const std::string not_there = SystemWords(ERROR_FILE_NOT_FOUND);
  // With a console, CONIN$ is there but takes no output; without one, opening it fails. The
  // expected reason therefore depends on where the test runs.
  const std::string no_console = HasConsole() ? "a device that takes nothing written to it"
                                              : SystemWords(ERROR_INVALID_HANDLE);
  std::vector<Case> cases = {
      {"a printer that is not there", "PRN", "\\\\.\\PRN", not_there},
      {"a parallel port that is not there", "LPT1", "\\\\.\\LPT1", not_there},
      {"one with a colon", "lpt9:", "\\\\.\\lpt9", not_there},
      {"a serial port that is not there, with an extension", "com9.txt", "\\\\.\\com9", not_there},
      {"a named pipe that is not there", "\\\\.\\pipe\\nothing", "\\\\.\\pipe\\nothing", not_there},
      {"the console's input", "CONIN$", "\\\\.\\CONIN$", no_console},
      {"a stream of a file", "report.jsonl:part", "{dir}\\report.jsonl:part",
       SystemWords(ERROR_INVALID_NAME)},
      {"a stream of a file in a folder", "sub\\report.jsonl:part:$DATA",
       "{dir}\\sub\\report.jsonl:part:$DATA", SystemWords(ERROR_INVALID_NAME)},
      {"a read-only file", "report.jsonl", "{dir}\\report.jsonl",
       "present, but no one may write it (it is read-only)"},
      {"the game's lock", "Skyhaul.lock", "{dir}\\Skyhaul.lock",
       "the game's lock, which this run holds"},
  };
  // With a console these two names can be written to, so they are refusals only without one.
  if (!HasConsole()) {
    cases.push_back({"the console, where there is none", "CON", "\\\\.\\CON", no_console});
    cases.push_back(
        {"the console's output, where there is none", "CONOUT$", "\\\\.\\CONOUT$", no_console});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    ASSERT_TRUE(MakeDirectory(dir / "sub"));
    // Matches the whole name, so the "report.jsonl:part" case starts with no report.jsonl. The
    // listing checked below then also shows that trying the stream did not create its base file.
    const bool read_only = std::string(c.name) == "report.jsonl";
    std::set<std::string> expected = kGameFiles;
    expected.insert("sub");
    if (read_only) {
      ASSERT_TRUE(WriteFileText(dir / "report.jsonl", "the last report\n"));
      ASSERT_TRUE(SetAttributes(dir / "report.jsonl", FILE_ATTRIBUTE_READONLY));
      expected.insert("report.jsonl");
    }
    const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
    RunOptions options = In(dir.path(), {"/no1", "--report", c.name});
    options.time_limit_seconds = 30;
    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.exit_code, 25) << result.screen;
    EXPECT_NE(result.screen.find("\nError writing to the report file.\nProgram aborted!\n"),
              std::string::npos)
        << result.screen;
    EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before) << "ship.hst was touched";
    std::string path = c.path;
    // Only paths inside the game's folder carry the five characters "{dir}"; device paths are
    // compared as they stand.
    if (path.starts_with("{dir}")) path.replace(0, 5, WindowsForm(dir.path()));
    EXPECT_EQ(result.errors, "skyhaul: cannot write the report: " + path + ": " + c.reason + "\n");
    EXPECT_EQ(EntriesOf(dir.path()), expected);
    EXPECT_TRUE(EntriesOf(dir / "sub").empty());
    if (read_only) {
      EXPECT_EQ(ReadFileText(dir / "report.jsonl"), "the last report\n");
      // Windows will not delete a read-only file, so the attribute is cleared before the folder
      // goes.
      SetAttributes(dir / "report.jsonl", FILE_ATTRIBUTE_NORMAL);
    }
  }
}

// A report whose earlier file another program holds open, so that it could
// not be moved over, is waited for as a game file in use is, then refused
// before ship.hst is touched; let go within the wait, it is replaced.
TEST(ReportName, HeldByAnotherProgramIsWaitedForBeforeTheSave) {
  for (bool let_go : {false, true}) {
    SCOPED_TRACE(let_go ? "let go within the wait" : "held all along");
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    const std::string report = dir / "report.jsonl";
    ASSERT_TRUE(WriteFileText(report, "the last report\n"));
    const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
    // Reading and writing are shared but deleting is not. That missing share is what stops a
    // rename over the file, although it can still be opened.
    HeldFile held(report, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held.held());
    std::thread release([&held, let_go] {
      if (!let_go) return;
      // Two seconds falls well inside the five the run waits.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      held.Release();
    });
    RunOptions options = In(dir.path(), {"/no1", "--report", "report.jsonl"});
    options.time_limit_seconds = 60;
    const auto start = std::chrono::steady_clock::now();
    RunResult result = RunSkyhaulBinary(options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Joined first, so that the two threads never call Release on `held` at once.
    release.join();
    held.Release();
    if (let_go) {
      EXPECT_EQ(result.exit_code, 0) << result.screen << result.errors;
      // The file is held for about two seconds from just before the clock starts; 1.5 leaves room
      // for that head start and still shows that the run waited.
      EXPECT_GE(seconds, 1.5);
      EXPECT_EQ(ReadFileText(report).rfind("{\"record\":\"run\"", 0), 0U);
      EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), SampleShipFileAfterRun()));
      continue;
    }
    EXPECT_EQ(result.exit_code, 25) << result.screen << result.errors;
    // The whole wait has to pass before the refusal; giving up at the first failed try would end
    // sooner.
    EXPECT_GE(seconds, 5.0);
    EXPECT_EQ(result.errors, "skyhaul: cannot write the report: " + WindowsForm(report) +
                                 ": in use by another program, still after 5 seconds\n");
    EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before) << "ship.hst was touched";
    EXPECT_EQ(ReadFileText(report), "the last report\n");
    EXPECT_EQ(EntriesOf(dir.path()),
              (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "report.jsonl", "ship.hst"}));
  }
}

}  // namespace
