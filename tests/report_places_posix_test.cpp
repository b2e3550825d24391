// Where the report goes as a file: a path that runs on other games share, a
// name as long as the file system takes, another user's report in a sticky
// directory, a report mounted into its place.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/own_mounts_posix.h"
#include "tests/report_support.h"
#include "tests/run_binary.h"
#include "tests/run_binary_posix.h"
#include "tools/fixture_games.h"

namespace {

const std::vector<std::string> kReportFailed = {"", "Error writing to the report file.",
                                                "Program aborted!"};

// A game of `pairs` tow pairs, each at a position of its own, the ships
// numbered from `first` on; and the decisions of its run.
struct PairsGame {
  GameFixture game;
  std::vector<std::string> decisions;
};

PairsGame Pairs(int first, int pairs) {
  PairsGame made;
  made.game.hulls = {{15, 2}};
  for (int i = 0; i < pairs; ++i) {
    const auto tower = static_cast<int16_t>(first + 2 * i);
    const auto towed = static_cast<int16_t>(tower + 1);
    const auto at = static_cast<int16_t>(1000 + 10 * i);
    for (const FixtureShip& ship : StandingTowPair(tower, towed, at)) {
      made.game.ships.push_back(ship);
    }
    made.decisions.push_back("Found a tow pair: " + std::to_string(tower) + " towing " +
                             std::to_string(towed) + ".");
  }
  return made;
}

std::vector<std::string> Decisions(const std::vector<std::string>& log) {
  return log.size() >= 2 ? std::vector<std::string>(log.begin() + 2, log.end()) : log;
}

// Runs on different games that name one report start at once, round after
// round. Each is a run of its own: none takes another's temporary report for
// a killed run's remains, every run ends with 0, and the report in place is
// whole and is one run's, line for line its log.
TEST(ReportPlaces, RunsOnOtherGamesThatShareAReportPath) {
  ScratchDir dir;
  constexpr int kGames = 4;
  std::vector<PairsGame> games;
  std::set<std::string> entries = {"report.jsonl"};
  for (int g = 0; g < kGames; ++g) {
    games.push_back(Pairs(1 + 100 * g, 30 + g));
    const std::string name = "game" + std::to_string(g);
    ASSERT_TRUE(MakeDirectory(dir / name));
    WriteGameInto(games.back().game, dir / name);
    entries.insert(name);
  }
  const std::string report = dir / "report.jsonl";
  struct Rounds {
    int runs;  // at once
    int rounds;
  };
  for (const Rounds r : {Rounds{2, 50}, Rounds{4, 50}}) {
    for (int round = 0; round < r.rounds; ++round) {
      SCOPED_TRACE(std::to_string(r.runs) + " runs, round " + std::to_string(round));
      std::vector<StartedRun> started;
      started.reserve(static_cast<size_t>(r.runs));
      for (int g = 0; g < r.runs; ++g) {
        started.push_back(
            StartSkyhaulBinary(In(dir / ("game" + std::to_string(g)), {"--report", report})));
      }
      for (int g = 0; g < r.runs; ++g) {
        RunResult result = FinishSkyhaulBinary(started[static_cast<size_t>(g)]);
        EXPECT_EQ(result.exit_code, 0) << "game " << g << ":\n" << result.screen;
      }
      const std::vector<std::string> reported = ReportedLines(ReadFileText(report));
      int whose = -1;
      for (int g = 0; g < r.runs; ++g) {
        const std::string log = dir / ("game" + std::to_string(g) + "/Skyhaul.log");
        const std::vector<std::string> decisions = Decisions(SplitLogLines(ReadFileText(log)));
        ASSERT_EQ(decisions, games[static_cast<size_t>(g)].decisions) << log;
        if (reported == decisions) whose = g;
      }
      ASSERT_GE(whose, 0) << "the report is no run's: " << ReadFileText(report);
      ASSERT_EQ(EntriesOf(dir.path()), entries);
    }
  }
}

// The temporary report's name does not grow with the report's: a name as
// long as the file system takes works.
TEST(ReportPlaces, ANameOfAnyLengthTheFileSystemTakes) {
  for (size_t length : {size_t{244}, size_t{245}, size_t{255}}) {
    SCOPED_TRACE(length);
    ScratchDir dir;
    WriteGameInto(SampleGame(), dir.path());
    const std::string name = std::string(length - 6, 'r') + ".jsonl";
    RunResult result = RunSkyhaulBinary(In(dir.path(), {"--report", name}));
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_EQ(ReportedLines(ReadFileText(dir / name)), SampleGameDecisions(true));
    EXPECT_EQ(EntriesOf(dir.path()),
              (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "ship.hst", name}));
  }
}

// In a sticky directory such as /tmp only the owner of an entry, or of the
// directory, may replace it: another user's report there is found before
// ship.hst is touched, and the run ends with 25 leaving both as they were.
TEST(ReportPlaces, AnotherUsersReportInAStickyDirectory) {
  if (!UnprivilegedRunsPossible()) {
    GTEST_SKIP() << "needs root, setpriv and the user nobody to run as another user";
  }
  struct Case {
    const char* whose;
    uid_t owner;  // of the report there
    int exit_code;
  };
  for (const Case& c : {Case{"the user's own", 65534, 0}, Case{"another user's", 1, 25}}) {
    SCOPED_TRACE(c.whose);
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string game = dir / "game";
    const std::string shared = dir / "shared";
    ASSERT_TRUE(MakeDirectory(game));
    ASSERT_TRUE(MakeDirectory(shared));
    ASSERT_EQ(::chmod(game.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    WriteGameInto(SampleGame(), game);
    for (const char* name : {"/ship.hst", "/hullspec.dat"}) {
      ASSERT_EQ(::chmod((game + name).c_str(), 0666), 0);
    }
    const std::string report = shared + "/report.jsonl";
    ASSERT_TRUE(WriteFileText(report, "theirs\n"));
    ASSERT_EQ(::chmod(report.c_str(), 0666), 0);
    ASSERT_EQ(::chown(report.c_str(), c.owner, c.owner), 0);
    const std::vector<uint8_t> ships = ReadFileBytes(game + "/ship.hst");

    RunOptions options = In(game, {"--report", report});
    options.unprivileged = true;
    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.screen;
    EXPECT_EQ(EntriesOf(shared), std::set<std::string>{"report.jsonl"});
    const std::vector<std::string> log = LogWithoutTime(game + "/Skyhaul.log");
    if (c.exit_code == 0) {
      EXPECT_NE(ReadFileBytes(game + "/ship.hst"), ships);
      EXPECT_EQ(ReportedLines(ReadFileText(report)), SampleGameDecisions(true));
      EXPECT_EQ(log, Join(kOpeningLine, SampleGameDecisions(true)));
    } else {
      EXPECT_EQ(ReadFileBytes(game + "/ship.hst"), ships);
      EXPECT_EQ(ReadFileText(report), "theirs\n");
      EXPECT_EQ(log, Join(Join(kOpeningLine, SampleGameDecisions(true)), kReportFailed));
    }
  }
}

// A report mounted into its place takes no rename: it is written into the
// mounted file in place, as long as the new report and no longer.
TEST(ReportPlaces, AReportMountedIntoPlaceIsWrittenInPlace) {
  if (std::string why = OwnMounts(); !why.empty()) GTEST_SKIP() << why;
  ScratchDir dir;
  const std::string game = dir / "game";
  ASSERT_TRUE(MakeDirectory(game));
  WriteGameInto(SampleGame(), game);
  const std::string volume = dir / "volume.jsonl";
  ASSERT_TRUE(WriteFileText(volume, std::string(50000, 'x') + "\n"));  // longer than the report
  ASSERT_TRUE(WriteFileText(game + "/report.jsonl", "under the mount"));
  if (::mount(volume.c_str(), (game + "/report.jsonl").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "mount --bind refused: " << strerror(errno);
  }
  {
    Mount mounted(game + "/report.jsonl");
    RunResult result = RunSkyhaulBinary(In(game, {"--report", "report.jsonl"}));
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_EQ(ReportedLines(ReadFileText(game + "/report.jsonl")), SampleGameDecisions(true));
    EXPECT_EQ(EntriesOf(game),
              (std::set<std::string>{"Skyhaul.log", "hullspec.dat", "report.jsonl", "ship.hst"}));
  }
  EXPECT_EQ(ReportedLines(ReadFileText(volume)), SampleGameDecisions(true));
  EXPECT_EQ(ReadFileText(game + "/report.jsonl"), "under the mount");
}

}  // namespace
