// Texts of the built program that depend on its run: the date line against
// the clock, and a "?" in each place of a command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tools/fixture_games.h"

namespace {

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// The second line of the log at time `t`, as this test writes it.
std::string DateLine(std::time_t t) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return "Today is " + std::string(kMonths[local.tm_mon]) + " " + std::to_string(local.tm_mday) +
         ", " + std::to_string(local.tm_year + 1900) + ". Time is " +
         std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min) + ":" +
         std::to_string(local.tm_sec) + ".";
}

TEST(DateLine, IsTheLocalTimeOfTheRun) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  const std::time_t before = std::time(nullptr);
  RunResult result = RunSkyhaulBinary(In(dir.path()));
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  std::vector<std::string> log = SplitLogLines(ReadFileText(dir / "Skyhaul.log"));
  ASSERT_GE(log.size(), 2U);
  std::vector<std::string> possible;
  for (std::time_t t = before; t <= after; ++t) possible.push_back(DateLine(t));
  EXPECT_NE(std::find(possible.begin(), possible.end(), log[1]), possible.end())
      << log[1] << " is not " << possible.front();
  EXPECT_NE(result.screen.find("\n" + log[1] + "\n"), std::string::npos) << result.screen;
}

// A "?" anywhere in any parameter shows the usage screen before anything is
// touched, in each place of a command line that is accepted without it.
TEST(QuestionMark, InEachPlaceOfOneTwoAndThreeParameters) {
  for (const char* question : {"?", "/?", "-?", "game?", "?x"}) {
    for (size_t count = 1; count <= 3; ++count) {
      for (size_t place = 0; place < count; ++place) {
        ScratchDir dir;
        WriteGameInto(OverviewGame(), dir.path());
        const std::vector<uint8_t> ship_file = ReadFileBytes(dir / "ship.hst");
        // One parameter fewer, accepted as it stands: nothing, the match
        // directory, /no1 and the match directory.
        std::vector<std::string> parameters;
        if (count >= 2) parameters.push_back(dir.path());
        if (count == 3) parameters.insert(parameters.begin(), "/no1");
        parameters.insert(parameters.begin() + static_cast<std::ptrdiff_t>(place), question);
        std::string line;
        for (const std::string& p : parameters) line += " " + p;
        SCOPED_TRACE(line);
        RunResult result = RunSkyhaulBinary(In(dir.path(), parameters));
        EXPECT_EQ(result.exit_code, 255);
        EXPECT_EQ(result.screen.rfind("\nSkyhaul is a host tool for VGA Planets with thanks to the "
                                      "game's author.\n",
                                      0),
                  0U)
            << result.screen;
        EXPECT_NE(result.screen.find("\nUsage: Skyhaul [/no1] [/tcs] [/bfX] "
                                     "[[game_directory] match_directory]\n"),
                  std::string::npos);
        EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
        EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ship_file);
      }
    }
  }
}

}  // namespace
