// A name typed with blanks or dots at its end names what Windows takes it
// for, as "cd" does: they are dropped from its last part, for every file the
// program opens.
#include <gtest/gtest.h>

#include "tests/e2e_support.h"
#include "tests/host_files_win32.h"
#include "tests/run_binary.h"

namespace {

TEST(TrailingBlanksAndDots, AreDroppedFromTheLastPart) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;  // {game} and {match} stand for the directories
    bool dry_run;
  };
  const Case cases[] = {
      {"a blank after the match directory", {"{match} "}, false},
      {"a dot after it", {"{match}."}, false},
      {"dots and blanks after it", {"{match}. . "}, false},
      {"both directories", {"{game} .", "{match}.."}, false},
      {"a dry run", {"--dry-run", "{match} "}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    ASSERT_TRUE(MakeDirectory(dir / "game1"));
    ASSERT_TRUE(MakeDirectory(dir / "elsewhere"));
    const std::vector<uint8_t> ship_file = ReadFileBytes(dir / "ship.hst");
    ASSERT_TRUE(WriteFileBytes(dir / "game1/ship.hst", ship_file));
    std::remove((dir / "ship.hst").c_str());
    // The run starts in a third directory that is empty before it. A file written to the working
    // directory instead of the match directory fails the last check of the loop.
    RunOptions options = In(dir / "elsewhere", {"/no1"});
    for (std::string argument : c.arguments) {
      // Only the placeholder is replaced, 7 or 6 characters, so the blanks and dots after it reach
      // the command line: "{match}. . " becomes the path of game1 followed by ". . ".
      if (argument.starts_with("{match}")) {
        argument.replace(0, 7, WindowsForm(dir / "game1"));
      } else if (argument.starts_with("{game}")) {
        argument.replace(0, 6, WindowsForm(dir.path()));
      }
      options.arguments.push_back(argument);
    }
    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    if (c.dry_run) {
      EXPECT_EQ(ReadFileBytes(dir / "game1/ship.hst"), ship_file);
      EXPECT_FALSE(FileExists(dir / "game1/Skyhaul.log"));
    } else {
      EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "game1/ship.hst"), SampleShipFileAfterRun()));
      EXPECT_EQ(LogWithoutTime(dir / "game1/Skyhaul.log"),
                Join(kOpeningLine, SampleGameDecisions(/*one_engine_tow=*/false)));
    }
    EXPECT_TRUE(EntriesOf(dir / "elsewhere").empty());
  }
}

TEST(TrailingBlanksAndDots, AReportNamedSoIsWrittenWithout) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  RunResult result = RunSkyhaulBinary(In(dir.path(), {"/no1", "--report", "run.jsonl. "}));
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(ReadFileText(dir / "run.jsonl").rfind("{\"record\":\"run\",", 0), 0U);
  // The whole listing is compared, so a second file under the name with its dot and blank fails
  // the test as a missing one does.
  EXPECT_EQ(EntriesOf(dir.path()),
            (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "run.jsonl", "ship.hst"}));
}

}  // namespace
