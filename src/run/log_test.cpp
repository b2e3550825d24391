#include "run/log.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "run/abort.h"
#include "run/driver.h"
#include "tests/support/test_run.h"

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

TEST(OpenLog, WritesTheTwoOpeningLines) {
  struct Case {
    LocalDateTime now;
    const char* line;
  };
  const Case cases[] = {
      {{2000, 3, 7, 9, 5, 3}, "Today is March 7, 2000. Time is 9:5:3."},
      {{1999, 12, 25, 23, 59, 0}, "Today is December 25, 1999. Time is 23:59:0."},
      {{2026, 1, 1, 0, 0, 0}, "Today is January 1, 2026. Time is 0:0:0."},
      {{2027, 2, 28, 10, 10, 10}, "Today is February 28, 2027. Time is 10:10:10."},
      {{2028, 4, 30, 1, 2, 59}, "Today is April 30, 2028. Time is 1:2:59."},
      {{2029, 5, 9, 12, 0, 9}, "Today is May 9, 2029. Time is 12:0:9."},
      {{2030, 6, 10, 23, 1, 0}, "Today is June 10, 2030. Time is 23:1:0."},
      {{1999, 7, 31, 7, 59, 1}, "Today is July 31, 1999. Time is 7:59:1."},
      {{2001, 8, 15, 8, 8, 8}, "Today is August 15, 2001. Time is 8:8:8."},
      {{2010, 9, 1, 19, 45, 30}, "Today is September 1, 2010. Time is 19:45:30."},
      {{2020, 10, 20, 20, 20, 20}, "Today is October 20, 2020. Time is 20:20:20."},
      {{1995, 11, 11, 11, 11, 11}, "Today is November 11, 1995. Time is 11:11:11."},
  };
  for (const Case& c : cases) {
    TestRun run;
    run.platform->clock.now = c.now;
    run.state->settings.typed_match_dir = run.dir.path() + "/";
    EXPECT_TRUE(
        run.state->log.Open(run.state->settings.typed_match_dir, false, run.platform->clock).ok());
    EXPECT_TRUE(run.state->log.Close().ok());
    EXPECT_EQ(run.LogText(),
              "Skyhaul is a host tool for VGA Planets with thanks to the game's "
              "author.\r\n" +
                  std::string(c.line) + "\r\n");
    EXPECT_EQ(run.platform->console.output,
              "Skyhaul is a host tool for VGA Planets with thanks to the game's author.\n" +
                  std::string(c.line) + "\n");
  }
}

// A log opened in the scratch directory.
std::unique_ptr<TestRun> OpenedLog() {
  auto run = std::make_unique<TestRun>();
  run->state->settings.typed_match_dir = run->dir.path() + "/";
  if (!run->state->log.Open(run->state->settings.typed_match_dir, false, run->platform->clock).ok())
    ADD_FAILURE() << "the log did not open";
  return run;
}

// A line is gathered, not written at once; the write of the lines gathered
// that fails ends the run with 16.
TEST(WriteLogLine, AFailedWriteEndsTheRunWith16) {
  auto run = OpenedLog();
  const int operations = run->platform->files.operations();
  EXPECT_TRUE(run->state->log.WriteLine("Found a tow pair: 1 towing 2.").ok());
  EXPECT_EQ(run->platform->files.operations(), operations);
  run->platform->files.fail_at = operations + 1;
  Status flushed = run->state->log.Flush();
  EXPECT_EQ(flushed.code, 16);
  EXPECT_EQ(Abort(*run->state, flushed), 16);
  EXPECT_NE(run->platform->console.output.find("Error writing to file 'Skyhaul.log'."),
            std::string::npos);
}

// Enough lines for a large write fill one, however long the run goes on;
// the one that fails says so at once.
TEST(WriteLogLine, AFailedLargeWriteEndsTheRunWith16AtOnce) {
  auto run = OpenedLog();
  const int failing = run->platform->files.operations() + 1;
  run->platform->files.fail_at = failing;
  Status written;
  int lines = 0;
  while (written.ok() && lines < 100000) {
    written = run->state->log.WriteLine("Found a tow pair: 1 towing 2.");
    ++lines;
  }
  EXPECT_EQ(written.code, 16);
  EXPECT_LT(lines, 100000);
  EXPECT_EQ(run->platform->files.operations(), failing);  // the failed write was the last
  EXPECT_EQ(Abort(*run->state, written), 16);
  EXPECT_NE(run->platform->console.output.find("Error writing to file 'Skyhaul.log'."),
            std::string::npos);
}

TEST(Log, LinesAreGatheredAndWrittenInLargeWrites) {
  TestRun run;
  run.state->settings.typed_match_dir = run.dir.path() + "/";
  EXPECT_TRUE(
      run.state->log.Open(run.state->settings.typed_match_dir, false, run.platform->clock).ok());
  std::string expected =
      "Skyhaul is a host tool for VGA Planets with thanks to the game's author.\r\n"
      "Today is March 7, 2000. Time is 9:5:3.\r\n";
  for (int i = 1; i <= 3000; ++i) {
    const std::string line = "Found a tow pair: " + std::to_string(i) + " towing 1.";
    EXPECT_TRUE(run.state->log.WriteLine(line).ok());
    expected += line + "\r\n";
  }
  // Some 100,000 bytes: a few large writes so far, the rest still gathered.
  const size_t written_before_close = LogWrites(run.platform->files).size();
  EXPECT_GE(written_before_close, 2U);
  EXPECT_LE(written_before_close, 4U);
  EXPECT_LT(ReadFileText(run.dir / "Skyhaul.log").size(), expected.size());
  EXPECT_TRUE(run.state->log.Flush().ok());
  EXPECT_EQ(ReadFileText(run.dir / "Skyhaul.log"), expected);
  EXPECT_TRUE(run.state->log.Close().ok());
  EXPECT_EQ(LogWrites(run.platform->files).size(), written_before_close + 1);
  EXPECT_EQ(ReadFileText(run.dir / "Skyhaul.log"), expected);
  EXPECT_GE(run.platform->console.flushes, 1);
}

TEST(Log, ClosingWritesWhatIsLeft) {
  TestRun run;
  run.state->settings.typed_match_dir = run.dir.path() + "/";
  EXPECT_TRUE(
      run.state->log.Open(run.state->settings.typed_match_dir, false, run.platform->clock).ok());
  EXPECT_TRUE(run.state->log.WriteLine("Ship 2 trying to tow itself.").ok());
  EXPECT_TRUE(run.state->log.Close().ok());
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

// 999 ships at two positions, each ordered to tow a ship at the other: as
// many decisions, each a long line, more than one large write holds.
GameFixture EveryShipTowsAcross() {
  GameFixture game;
  game.ship_count = 999;
  game.hulls = {{15, 2}};
  for (int16_t n = 1; n <= 999; ++n) {
    const int16_t at = n % 2 == 0 ? 100 : 200;
    const int16_t target = n % 2 == 0 ? static_cast<int16_t>(n - 1) : static_cast<int16_t>(n + 1);
    //                 n  own  x   y  warp dx dy eng hull mis tow fuel
    game.ships.push_back({n, 1, at, at, 5, 0, 0, 5, 15, 7, target, 100});
  }
  return game;
}

// A write of the log that fails while the positions are resolved ends the
// run with 16 after the decision whose line filled it: no decision after it
// is shown, and ship.hst is left as it was.
TEST(Log, AFailedWriteDuringTheResolutionEndsTheRunAtOnce) {
  size_t first_write = 0;
  size_t decisions = 0;
  {
    TestRun clean;
    clean.Write(EveryShipTowsAcross());
    ASSERT_EQ(RunSkyhaul(*clean.state, clean.Parameters()), 0);
    const std::vector<size_t> writes = LogWrites(clean.platform->files);
    ASSERT_GE(writes.size(), 2U) << "the decisions fill no large write";
    first_write = writes[0];
    decisions = clean.LogLines().size() - 2;
  }
  TestRun run;
  run.Write(EveryShipTowsAcross());
  const std::vector<uint8_t> ship_file = ReadFileBytes(run.dir / "ship.hst");
  run.platform->files.fail_at = static_cast<int>(first_write) + 1;
  EXPECT_EQ(RunSkyhaul(*run.state, run.Parameters()), 16);
  EXPECT_EQ(ReadFileBytes(run.dir / "ship.hst"), ship_file);
  const std::string& screen = run.platform->console.output;
  const std::string block =
      "\n\nError writing to file 'Skyhaul.log'.\nProgram aborted!\nPress any key to continue ...\n";
  ASSERT_GT(screen.size(), block.size());
  EXPECT_EQ(screen.substr(screen.size() - block.size()), block);
  // The two opening lines, the decisions up to the failed write, the block.
  const size_t shown = static_cast<size_t>(std::count(screen.begin(), screen.end(), '\n')) - 2 - 4;
  EXPECT_GT(shown, 0U) << shown << " of " << decisions;
  EXPECT_LT(shown, decisions);
  EXPECT_EQ(run.platform->console.diagnostics.rfind("skyhaul: cannot write Skyhaul.log: ", 0), 0U)
      << run.platform->console.diagnostics;
}

}  // namespace
