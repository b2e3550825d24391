// Report names that Windows reads its own way: a device's name is written
// through as a stream; a device that cannot be opened, a file's stream and
// a read-only file in place are refused before ship.hst is touched.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "tests/e2e_support.h"
#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

// Runs the built program with report names that Windows does not treat as plain files, and checks
// the exit code, ship.hst and what is left in the directory. Each run gets a fresh scratch
// directory holding the sample game, so no case sees the remains of another. Names that open as a
// device must end with 0 and the new ship.hst; refused names must end with 25 and the old bytes.
// The set below is what a game directory holds after either outcome, since Skyhaul.log is expected
// even where the report is refused.
const std::set<std::string> kGameFiles = {"Skyhaul.log", "hullspec.dat", "ship.hst"};

TEST(ReportDevice, IsWrittenThrough) {
  for (const char* name : {"NUL", "nul.txt", "NUL:", "Nul.jsonl:", "sub\\NUL"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    ASSERT_TRUE(MakeDirectory(dir / "sub"));
    RunResult result = RunSkyhaulBinary(In(dir.path(), {"/no1", "--report", name}));
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), SampleShipFileAfterRun()));
    std::set<std::string> entries = EntriesOf(dir.path());
    // The test made this folder itself, so it is taken out before the comparison and checked for
    // emptiness on its own: "sub\NUL" must not leave a file there.
    entries.erase("sub");
    EXPECT_EQ(entries, kGameFiles) << "nothing is left beside the game's files";
    EXPECT_TRUE(EntriesOf(dir / "sub").empty());
  }
}

// A named pipe is a device too: what the run writes through it is the report.
TEST(ReportDevice, ANamedPipeGetsTheWholeReport) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  // The process id keeps the names of tests running at the same time apart.
  const std::string pipe_name =
      "\\\\.\\pipe\\skyhaul-report-" + std::to_string(::GetCurrentProcessId());
  // The pipe must exist before the run starts, and it allows a single instance, so one writer at
  // most is connected at a time.
  HANDLE pipe = ::CreateNamedPipeW(Wide(pipe_name).c_str(), PIPE_ACCESS_INBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  std::string report;
  // Reads while the run is still going, since a writer blocks once the pipe's buffer is full.
  std::thread reader([&report, pipe] {
    // A writer may connect between the pipe's creation and this call; that error then means
    // success.
    if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
    char buffer[4096];
    DWORD got = 0;
    // Ends when the writer closes its end, because ReadFile then fails.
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
  // The report is shared without a lock, so it may be read only after this join.
  reader.join();
  ::CloseHandle(pipe);
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(report.rfind("{\"record\":\"run\",", 0), 0U) << report;
  EXPECT_NE(report.find("\n{\"record\":\"end\",\"decisions\":19,"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("}\n")) << report;
  EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), SampleShipFileAfterRun()));
  EXPECT_EQ(EntriesOf(dir.path()), kGameFiles);
}

// Whether this test, and so a run it starts, has a console to write to.
bool HasConsole() {
  // CONOUT$ names the console itself, so this works even where standard output is redirected.
  HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(console);
  return true;
}

TEST(ReportName, RefusedBeforeTheSave) {
  struct Case {
    const char* what;
    const char* name;
  };
  std::vector<Case> cases = {
      {"a printer that is not there", "PRN"},
      {"a parallel port that is not there", "LPT1"},
      {"one with a colon", "lpt9:"},
      {"a serial port that is not there, with an extension", "com9.txt"},
      {"the console's input", "CONIN$"},
      {"a stream of a file", "report.jsonl:part"},
      {"a stream of a file in a folder", "sub\\report.jsonl:part:$DATA"},
      {"a read-only file", "report.jsonl"},
  };
  // With a console these two names can be opened, so they count as refused only without one.
  if (!HasConsole()) {
    cases.push_back({"the console, where there is none", "CON"});
    cases.push_back({"the console's output, where there is none", "CONOUT$"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    ASSERT_TRUE(MakeDirectory(dir / "sub"));
    // Matches the plain name alone: for "report.jsonl:part" no file is made beforehand, so the
    // entries compared below also show that the run created no report.jsonl to carry the stream.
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
    EXPECT_EQ(EntriesOf(dir.path()), expected);
    EXPECT_TRUE(EntriesOf(dir / "sub").empty());
    if (read_only) {
      EXPECT_EQ(ReadFileText(dir / "report.jsonl"), "the last report\n");
      // Windows does not delete a read-only file through DeleteFile, so the attribute is cleared
      // before the scratch directory goes.
      SetAttributes(dir / "report.jsonl", FILE_ATTRIBUTE_NORMAL);
    }
  }
}

}  // namespace
