#include "run/abort.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "files/data_files.h"
#include "run/log.h"
#include "run/test_run.h"

namespace {

// A run that has opened its log and loaded the game, as it stands at the
// first position; everything it shows goes to standard error as well.
std::unique_ptr<TestRun> LoadedRun() {
  auto run = std::make_unique<TestRun>();
  run->Write(OverviewGame());
  run->state->settings.TypedMatchDir = run->dir.path() + "/";
  OpenLog(*run->state);
  if (LoadGameFiles(run->platform->files, run->state->settings.Places(), run->state->game).code !=
      kNoFileFailure) {
    ADD_FAILURE() << "the game did not load";
  }
  run->platform->console.echo_to_stderr = true;
  run->platform->speaker.echo_to_stderr = true;
  return run;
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
    run.state->settings.TypedMatchDir = run.dir.path() + "/";
    OpenLog(*run.state);
    EXPECT_TRUE(CloseLog(*run.state));
    EXPECT_EQ(run.LogText(),
              "Skyhaul is a host tool for VGA Planets with thanks to the game's "
              "author.\r\n" +
                  std::string(c.line) + "\r\n");
    EXPECT_EQ(run.platform->console.output,
              "Skyhaul is a host tool for VGA Planets with thanks to the game's author.\n" +
                  std::string(c.line) + "\n");
  }
}

TEST(AbortDeathTest, InternalFailureSavesWhatWasChanged) {
  auto run = LoadedRun();
  SetField(run->state->game.ships[12], ShipField::Warp, 0);
  EXPECT_EXIT(Abort(*run->state, 22), testing::ExitedWithCode(22),
              "\nError: Ship neither tower not being towed. This should not happen now.\n"
              "Program aborted!\nPress any key to continue ...\n<tone 800 Hz>\n$");
  std::vector<std::string> log = run->LogLines();
  ASSERT_EQ(log.size(), 5U);
  EXPECT_EQ(log[2], "");
  EXPECT_EQ(log[3], "Error: Ship neither tower not being towed. This should not happen now.");
  EXPECT_EQ(log[4], "Program aborted!");
  std::vector<uint8_t> saved = ReadFileBytes(run->dir / "ship.hst");
  EXPECT_EQ(saved[2 + 107 * 11 + 7], 0);
  EXPECT_EQ(saved[2 + 107 * 11 + 7 + 1], 0);
}

TEST(AbortDeathTest, InternalFailureOfADryRunSavesNothing) {
  auto run = LoadedRun();
  run->state->settings.DryRun = true;
  SetField(run->state->game.ships[12], ShipField::Warp, 0);
  std::vector<uint8_t> ship_file = ReadFileBytes(run->dir / "ship.hst");
  EXPECT_EXIT(Abort(*run->state, 23), testing::ExitedWithCode(23),
              "\nError: Non-towing ship is towed by less than two towers. This should not happen "
              "now.\nProgram aborted!\nPress any key to continue ...\n<tone 800 Hz>\n$");
  EXPECT_EQ(ReadFileBytes(run->dir / "ship.hst"), ship_file);
}

TEST(AbortDeathTest, InternalFailureWhoseSaveFindsNoShipFile) {
  auto run = LoadedRun();
  ASSERT_EQ(::unlink((run->dir / "ship.hst").c_str()), 0);
  EXPECT_EXIT(Abort(*run->state, 24), testing::ExitedWithCode(10),
              "Error: Just one ship left in tow list.*\nProgram aborted!\n"
              "Press any key to continue ...\n<tone 800 Hz>\n\n"
              "Error opening file 'ship.hst'.\nProgram aborted!\n"
              "Press any key to continue ...\n<tone 800 Hz>\n$");
  std::vector<std::string> log = run->LogLines();
  ASSERT_EQ(log.size(), 8U);
  EXPECT_EQ(log[6], "Error opening file 'ship.hst'.");
  EXPECT_FALSE(FileExists(run->dir / "ship.hst"));
}

TEST(AbortDeathTest, FailuresOfTheLogAreShownOnTheScreenOnly) {
  for (int code : {15, 16, 19}) {
    auto run = LoadedRun();
    std::vector<uint8_t> ship_file = ReadFileBytes(run->dir / "ship.hst");
    EXPECT_EXIT(Abort(*run->state, code), testing::ExitedWithCode(code),
                "\nError .* file 'Skyhaul.log'.\nProgram aborted!\n"
                "Press any key to continue ...\n<tone 800 Hz>\n$");
    EXPECT_EQ(run->LogLines().size(), 2U) << code;
    EXPECT_EQ(ReadFileBytes(run->dir / "ship.hst"), ship_file);
  }
}

TEST(AbortDeathTest, FileFailuresCloseTheLogAndLeaveTheShipFile) {
  auto run = LoadedRun();
  SetField(run->state->game.ships[12], ShipField::Warp, 0);
  std::vector<uint8_t> ship_file = ReadFileBytes(run->dir / "ship.hst");
  EXPECT_EXIT(Abort(*run->state, 14), testing::ExitedWithCode(14),
              "\nError reading file 'hullspec.dat'.\nProgram aborted!\n");
  EXPECT_EQ(run->LogLines().back(), "Program aborted!");
  EXPECT_EQ(ReadFileBytes(run->dir / "ship.hst"), ship_file);
}

TEST(AbortDeathTest, UsageEndHasNoBlockToneOrWait) {
  TestRun run;
  run.platform->console.echo_to_stderr = true;
  run.platform->speaker.echo_to_stderr = true;
  run.platform->keyboard.closed = false;  // a wait would show as fake delays
  EXPECT_EXIT(
      {
        run.platform->console.Write("cursor in mid-line");
        Abort(*run.state, -1);
      },
      testing::ExitedWithCode(255), "^cursor in mid-line\n$");
}

// A line is gathered, not written at once; the write of the lines gathered
// that fails aborts with 16.
TEST(WriteLogLineDeathTest, AFailedWriteAbortsWith16) {
  auto run = LoadedRun();
  const int operations = run->platform->files.operations();
  WriteLogLine(*run->state, "Found a tow pair: 1 towing 2.");
  EXPECT_EQ(run->platform->files.operations(), operations);
  run->platform->files.fail_at = operations + 1;
  EXPECT_EXIT(FlushLog(*run->state), testing::ExitedWithCode(16),
              "Error writing to file 'Skyhaul.log'.");
}

// Enough lines for a large write fill one, however long the run goes on.
TEST(WriteLogLineDeathTest, AFailedLargeWriteAbortsWith16AtOnce) {
  auto run = LoadedRun();
  run->platform->files.fail_at = run->platform->files.operations() + 1;
  EXPECT_EXIT(
      {
        for (int i = 0; i < 100000; ++i) WriteLogLine(*run->state, "Found a tow pair: 1 towing 2.");
        std::fputs("still running\n", stderr);
        std::exit(0);
      },
      testing::ExitedWithCode(16), "Error writing to file 'Skyhaul.log'.");
}

}  // namespace
