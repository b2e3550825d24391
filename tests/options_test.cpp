// The options beyond the DOS command line, through the built program.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

const std::vector<std::string> kSampleDecisions = SampleGameDecisions(/*one_engine_tow=*/true);

// The screen's lines from the first decision on.
std::vector<std::string> ScreenDecisions(const std::string& screen) {
  std::vector<std::string> lines = ScreenLines(screen);
  if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);  // the opening lines
  return lines;
}

TEST(Options, VersionTouchesNoFile) {
  ScratchDir dir;
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--version"}, {"/bf4", "--version", "game1"}}) {
    RunResult result = RunSkyhaulBinary(In(dir.path(), arguments));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.screen.substr(0, result.screen.find('\n') + 1), "Skyhaul 1.0.0\n");
    EXPECT_NE(result.screen.find("\nThere is NO WARRANTY, to the extent permitted by law.\n"),
              std::string::npos);
  }
  EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
}

TEST(Options, UnknownLongOptionShowsTheUsageScreen) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  const std::vector<std::vector<std::string>> refused = {
      {"--bogus"},
      {"--dry-run=yes"},
      {"--report"},
      // An option taken for the report's name would make this a real run.
      {"--report", "--dry-run"},
      {"--report=--dry-run"},
      {"--report", "a.jsonl", "--report", "b.jsonl"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    RunResult result = RunSkyhaulBinary(In(dir.path(), arguments));
    EXPECT_EQ(result.exit_code, 255) << arguments.back();
    EXPECT_NE(result.screen.find("Usage: Skyhaul [/no1]"), std::string::npos) << arguments.back();
  }
  EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
  for (const char* name : {"--dry-run", "a.jsonl", "b.jsonl"}) EXPECT_FALSE(FileExists(dir / name));
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
}

TEST(Options, DryRunShowsTheDecisionsAndWritesNothing) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  ASSERT_TRUE(WriteFileText(dir / "Skyhaul.log", "the last turn's log\r\n"));
  const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");

  RunResult dry = RunSkyhaulBinary(In(dir.path(), {"--dry-run"}));
  ASSERT_EQ(dry.exit_code, 0) << dry.screen;
  EXPECT_EQ(ScreenDecisions(dry.screen), kSampleDecisions);
  EXPECT_EQ(dry.screen.rfind(kOpeningLine[0] + "\n", 0), 0U);
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
  EXPECT_EQ(ReadFileText(dir / "Skyhaul.log"), "the last turn's log\r\n");

  RunResult real = RunSkyhaulBinary(In(dir.path()));
  ASSERT_EQ(real.exit_code, 0) << real.screen;
  EXPECT_EQ(ScreenDecisions(real.screen), kSampleDecisions);
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), Join(kOpeningLine, kSampleDecisions));
  EXPECT_NE(ReadFileBytes(dir / "ship.hst"), before);
}

TEST(Options, DryRunEndsWithTheCodeOfAFailureToLoad) {
  ScratchDir dir;
  RunResult result = RunSkyhaulBinary(In(dir.path(), {"--dry-run"}));
  EXPECT_EQ(result.exit_code, 10);
  EXPECT_NE(result.screen.find("\nError opening file 'ship.hst'.\nProgram aborted!\n"),
            std::string::npos);
  EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
  EXPECT_FALSE(FileExists(dir / "ship.hst"));
}

TEST(Options, ReportOnlyWhenTheRunSucceeds) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  ASSERT_TRUE(WriteFileText(dir / "report.jsonl", "old\n"));
  ASSERT_EQ(std::remove((dir / "hullspec.dat").c_str()), 0);
  RunResult failed = RunSkyhaulBinary(In(dir.path(), {"--report", "report.jsonl"}));
  EXPECT_EQ(failed.exit_code, 13);
  EXPECT_EQ(ReadFileText(dir / "report.jsonl"), "old\n");
}

// "--report -" puts the report on standard output, one record a line, and
// nothing else there: the screen goes to standard error.
TEST(Options, AReportOnStandardOutput) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  RunResult result = RunSkyhaulBinary(In(dir.path(), {"--report", "-"}));
  EXPECT_EQ(result.exit_code, 0);
  const std::vector<std::string> lines = SplitLines(result.screen);
  EXPECT_TRUE(result.screen.empty() || result.screen.back() == '\n')
      << "a last line without its line end";
  // The run's record, the decisions, the end's record.
  ASSERT_EQ(lines.size(), kSampleDecisions.size() + 2) << result.screen;
  EXPECT_EQ(lines.front().rfind("{\"record\":\"run\",", 0), 0U) << lines.front();
  EXPECT_EQ(lines.back().rfind("{\"record\":\"end\",\"decisions\":19,", 0), 0U) << lines.back();
  for (size_t i = 0; i < kSampleDecisions.size(); ++i) {
    EXPECT_EQ(lines[i + 1].rfind(
                  "{\"record\":\"decision\",\"line\":\"" + kSampleDecisions[i] + "\",\"kind\":", 0),
              0U)
        << lines[i + 1];
  }
  EXPECT_EQ(EntriesOf(dir.path()),
            (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "ship.hst"}));
}

TEST(Options, AReportThatCannotBeWrittenLeavesTheShipFile) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  RunResult result = RunSkyhaulBinary(In(dir.path(), {"--report=no-such-folder/r.jsonl"}));
  EXPECT_EQ(result.exit_code, 25);
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);
  std::vector<std::string> log = LogWithoutTime(dir / "Skyhaul.log");
  ASSERT_GE(log.size(), 3U);
  EXPECT_EQ(
      std::vector<std::string>(log.end() - 3, log.end()),
      (std::vector<std::string>{"", "Error writing to the report file.", "Program aborted!"}));
}

// A report is never put where a file of the game lies, nor where the next
// run would take it for one or for a killed run's temporary file, nor over a
// folder: the run ends with 25 and the game's files stay as they were.
TEST(Options, AReportNeverTakesTheNameOfAGameFile) {
  const char* const kPaths[] = {
      "ship.hst",               // the ship file itself
      "../HULLSPEC.DAT",        // the hull file, in another case
      "hullspec.dat",           // a new hull file in the match folder, found before the game's
      "Skyhaul.log",            // the log this run writes
      "sub/../ship.hst.",       // a trailing dot, which Windows drops
      "c:Skyhaul.LOG",          // after a drive
      "ship.hst::$DATA",        // a stream of the file, on Windows
      "sub",                    // a folder
      ".ship.hst.skyhaul-1",    // the temporary name of ship.hst
      "sub/.REPORT.SKYHAUL-3",  // a report's temporary name, in capitals
      "sub/.out.jsonl.skyhaul-12. ",  // any such name, as Windows takes it
  };
  for (const char* path : kPaths) {
    SCOPED_TRACE(path);
    ScratchDir dir;
    const std::string match = dir / "game1";
    ASSERT_TRUE(MakeDirectory(match));
    ASSERT_TRUE(MakeDirectory(match + "/sub"));
    WriteGameInto(SampleGame(), match);
    ASSERT_EQ(std::rename((match + "/hullspec.dat").c_str(), (dir / "hullspec.dat").c_str()), 0);
    const std::vector<uint8_t> ships = ReadFileBytes(match + "/ship.hst");
    const std::vector<uint8_t> hulls = ReadFileBytes(dir / "hullspec.dat");

    RunResult result = RunSkyhaulBinary(In(match, {"--report", path}));
    EXPECT_EQ(result.exit_code, 25);
    EXPECT_EQ(ReadFileBytes(match + "/ship.hst"), ships);
    EXPECT_EQ(ReadFileBytes(dir / "hullspec.dat"), hulls);
    EXPECT_EQ(EntriesOf(match), (std::set<std::string>{"Skyhaul.log", "ship.hst", "sub"}));
    EXPECT_EQ(EntriesOf(match + "/sub"), std::set<std::string>{});
    std::vector<std::string> log = LogWithoutTime(match + "/Skyhaul.log");
    ASSERT_GE(log.size(), 3U);
    EXPECT_EQ(log[0], kOpeningLine[0]);
    EXPECT_EQ(
        std::vector<std::string>(log.end() - 3, log.end()),
        (std::vector<std::string>{"", "Error writing to the report file.", "Program aborted!"}));
  }
}

}  // namespace
