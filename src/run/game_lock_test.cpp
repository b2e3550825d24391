/*
 * Drives whole runs against a lock that reports busy for a set number of tries, and checks the
 * delays asked for, the screen, the exit code and the log. Together the cases fix the edge of the
 * wait: 600 busy tries still succeed, 601 do not.
 */
#include "run/game_lock.h"

#include <gtest/gtest.h>

#include <numeric>

#include "run/driver.h"
#include "tests/support/test_run.h"

namespace {

const std::string kWaiting =
    "Another run of Skyhaul is at work on this game; waiting up to 60 seconds for it to end.\n";

TEST(TakeGameLock, WaitsUpToSixtySecondsForAnotherRun) {
  struct Case {
    int busy_tries;  // how many tries find another run holding the game
    bool waits;
  };
  // 1 try at once, then one every 100 ms: the 601st comes at 60 seconds.
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{600, true}}) {
    // Names the case by its busy tries when a check in this round fails.
    SCOPED_TRACE(c.busy_tries);
    TestRun run;
    run.Write(OverviewGame());
    run.platform->files.lock_busy_tries = c.busy_tries;
    EXPECT_EQ(RunSkyhaul(*run.state, run.Parameters()), 0);
    const std::vector<int>& delays = run.platform->speaker.delays;
    // Each busy try is followed by one delay of 100 ms, so 600 of them add up to 60,000 ms and no
    // delay follows the try that succeeds.
    EXPECT_EQ(delays.size(), static_cast<size_t>(c.busy_tries));
    EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0), c.busy_tries * 100);
    // rfind from position 0 can match only at the start, so this asks whether the output begins
    // with the waiting line.
    EXPECT_EQ(run.platform->console.output.rfind(kWaiting, 0) == 0, c.waits);
    // The log is complete after a wait too: once the lock is had, the run goes on as usual.
    EXPECT_EQ(run.LogLines().size(), 4U);
  }
}

TEST(TakeGameLock, AQuietRunWaitsWithoutAWord) {
  TestRun run;
  run.Write(OverviewGame());
  run.platform->files.lock_busy_tries = 3;
  EXPECT_EQ(RunSkyhaul(*run.state, {"--quiet", run.dir.path()}), 0);
  EXPECT_EQ(run.platform->speaker.delays.size(), 3U);
  EXPECT_EQ(run.platform->console.output, "");
  EXPECT_EQ(run.platform->console.diagnostics, "");
  EXPECT_EQ(run.LogLines().size(), 4U);
}

TEST(TakeGameLock, GivesUpWithFifteen) {
  TestRun run;
  run.Write(OverviewGame());
  run.platform->files.lock_busy_tries = 601;
  // With 601 busy tries even the last one, at 60 seconds, finds the game held.
  EXPECT_EQ(RunSkyhaul(*run.state, run.Parameters()), 15);
  EXPECT_EQ(run.platform->console.output,
            kWaiting +
                "The other run did not end within 60 seconds.\n\n"
                "Error opening file 'Skyhaul.log'.\nProgram aborted!\n"
                "Press any key to continue ...\n");
  // The lock is taken before the log is opened, so a run that gives up leaves no log behind, even
  // though the screen names that file.
  EXPECT_FALSE(FileExists(run.dir / "Skyhaul.log"));
}

}  // namespace
