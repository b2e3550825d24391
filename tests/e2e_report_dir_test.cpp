// --report-dir shared by runs of several games at once, through the built
// program on every platform (on Windows under Wine): each holds only its own
// game's lock, and still no report takes the place of another.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

void GameIn(const std::string& dir) {
  std::filesystem::create_directories(dir);
  WriteGameInto(SampleGame(), dir);
}

// The game a report's first line names as the one it read.
std::string GameOfReport(const std::string& report) {
  const std::string line = report.substr(0, report.find('\n'));
  const bool one = line.find("game1") != std::string::npos;
  const bool two = line.find("game2") != std::string::npos;
  return one == two ? "neither or both" : one ? "game1" : "game2";
}

TEST(ReportDir, RunsOfTwoGamesAtOnceKeepEveryReport) {
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "reports"));
  // The text every report holds after the places it names.
  ScratchDir alone;
  GameIn(alone.path());
  ASSERT_EQ(RunSkyhaulBinary(In(alone.path(), {"--report", "r.jsonl"})).exit_code, 0);
  const std::string expected = ReadFileText(alone / "r.jsonl");
  const std::string tail = expected.substr(expected.find("\"ship_count\""));

  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    GameIn(dir / "game1");
    GameIn(dir / "game2");
    RunResult results[2];
    std::thread second([&] {
      results[1] =
          RunSkyhaulBinary(In(dir.path(), {"--quiet", "--report-dir", "reports", "game2"}));
    });
    results[0] = RunSkyhaulBinary(In(dir.path(), {"--quiet", "--report-dir", "reports", "game1"}));
    second.join();
    ASSERT_EQ(results[0].exit_code, 0) << results[0].errors;
    ASSERT_EQ(results[1].exit_code, 0) << results[1].errors;
    ASSERT_EQ(EntriesOf(dir / "reports").size(), static_cast<size_t>(2 * (round + 1)))
        << "round " << round;
  }
  const std::regex named("skyhaul-(\\d{8})-(\\d{6})(-[1-9]\\d*)?\\.jsonl");
  std::map<std::string, int> reports_of;
  std::set<std::string> seconds;
  for (const std::string& name : EntriesOf(dir / "reports")) {
    EXPECT_TRUE(std::regex_match(name, named)) << name;
    const std::string report = ReadFileText(dir / "reports/" + name);
    ++reports_of[GameOfReport(report)];
    const size_t at = report.find("\"ship_count\"");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_EQ(report.substr(at), tail) << name;
    seconds.insert(name.substr(0, 23));
  }
  EXPECT_EQ(reports_of["game1"], kRounds);
  EXPECT_EQ(reports_of["game2"], kRounds);
  // The runs of a round start together: most rounds fall in one second,
  // whose two names are the run's own and one with a suffix.
  EXPECT_LT(seconds.size(), static_cast<size_t>(2 * kRounds));
}

}  // namespace
