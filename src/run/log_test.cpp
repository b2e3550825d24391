#include "run/log.h"

#include <gtest/gtest.h>

#include "run/driver.h"
#include "run/test_run.h"

namespace {

// The operations on the log's file, and their places among all operations.
std::vector<size_t> LogWrites(const FaultyFileSystem& files) {
  std::vector<size_t> writes;
  for (size_t i = 0; i < files.log.size(); ++i) {
    if (files.log[i].file == "Skyhaul.log" && files.log[i].op == FileOp::kWrite) {
      writes.push_back(i);
    }
  }
  return writes;
}

TEST(Log, LinesAreGatheredAndWrittenInLargeWrites) {
  TestRun run;
  run.state->settings.TypedMatchDir = run.dir.path() + "/";
  OpenLog(*run.state);
  std::string expected =
      "Skyhaul is a host tool for VGA Planets with thanks to the game's author.\r\n"
      "Today is March 7, 2000. Time is 9:5:3.\r\n";
  for (int i = 1; i <= 3000; ++i) {
    const std::string line = "Found a tow pair: " + std::to_string(i) + " towing 1.";
    WriteLogLine(*run.state, line);
    expected += line + "\r\n";
  }
  // Some 100,000 bytes: a few large writes so far, the rest still gathered.
  const size_t written_before_close = LogWrites(run.platform->files).size();
  EXPECT_GE(written_before_close, 2U);
  EXPECT_LE(written_before_close, 4U);
  EXPECT_LT(ReadFileText(run.dir / "Skyhaul.log").size(), expected.size());
  FlushLog(*run.state);
  EXPECT_EQ(ReadFileText(run.dir / "Skyhaul.log"), expected);
  EXPECT_TRUE(CloseLog(*run.state));
  EXPECT_EQ(LogWrites(run.platform->files).size(), written_before_close + 1);
  EXPECT_EQ(ReadFileText(run.dir / "Skyhaul.log"), expected);
  EXPECT_GE(run.platform->console.flushes, 1);
}

TEST(Log, ClosingWritesWhatIsLeft) {
  TestRun run;
  run.state->settings.TypedMatchDir = run.dir.path() + "/";
  OpenLog(*run.state);
  WriteLogLine(*run.state, "Ship 2 trying to tow itself.");
  EXPECT_TRUE(CloseLog(*run.state));
  EXPECT_EQ(run.LogLines().back(), "Ship 2 trying to tow itself.");
  EXPECT_EQ(LogWrites(run.platform->files).size(), 1U);
}

// The whole log of a run reaches its file in one write, before ship.hst is
// touched for saving, and the screen is shown by then as well.
TEST(Log, TheWholeLogIsWrittenBeforeTheShipFileIsReplaced) {
  TestRun run;
  run.Write(OverviewGame());
  ASSERT_EQ(RunSkyhaul(*run.state, run.Parameters()), 0);
  const FaultyFileSystem& files = run.platform->files;
  const std::vector<size_t> writes = LogWrites(files);
  ASSERT_EQ(writes.size(), 1U);
  size_t saving = 0;  // the save opens ship.hst for the second time
  int opens = 0;
  for (size_t i = 0; i < files.log.size() && saving == 0; ++i) {
    if (files.log[i].file == "ship.hst" && files.log[i].op == FileOp::kOpen && ++opens == 2) {
      saving = i;
    }
  }
  ASSERT_NE(saving, 0U);
  EXPECT_LT(writes[0], saving);
  EXPECT_EQ(run.LogLines().size(), 4U);  // two opening lines and two decisions
  EXPECT_GE(run.platform->console.flushes, 1);
}

}  // namespace
