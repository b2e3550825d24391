// The warnings of the traps a host does not see, in full, through the built
// program: a game file passed over for another, and directories that look
// swapped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

// The game in `dir`, made with its parents.
void GameIn(const std::string& dir) {
  std::filesystem::create_directories(dir);
  WriteGameInto(SampleGame(), dir);
}

// The host's case: game1/ship.hst read-only and a copy in the game
// directory. The run settles the copy, and says so.
TEST(ConventionsPosix, AReadOnlyShipFilePassedOverIsNamedWithTheFileTaken) {
  ScratchDir dir;
  GameIn(dir / "games/game1");
  GameIn(dir / "games");
  ASSERT_EQ(::chmod((dir / "games/game1/ship.hst").c_str(), 0444), 0);
  const std::vector<uint8_t> kept = ReadFileBytes(dir / "games/game1/ship.hst");
  const std::string game1 = dir / "games/game1";
  const RunResult warned = RunSkyhaulBinary(In(dir.path(), {"--quiet", "/bf4", game1}));
  EXPECT_EQ(warned.exit_code, 0);
  EXPECT_EQ(warned.errors, "skyhaul: warning: ship.hst passed over: " + game1 +
                               "/ship.hst: present, but no one may write it (it is read-only); "
                               "the run takes " +
                               dir.path() + "/games/ship.hst\n");
  EXPECT_EQ(ReadFileBytes(dir / "games/game1/ship.hst"), kept);
  EXPECT_NE(ReadFileBytes(dir / "games/ship.hst"), kept);

  GameIn(dir / "games");
  const std::vector<uint8_t> copy = ReadFileBytes(dir / "games/ship.hst");
  const RunResult refused =
      RunSkyhaulBinary(In(dir.path(), {"--quiet", "--strict", "/bf4", game1}));
  EXPECT_EQ(refused.exit_code, 10);
  EXPECT_EQ(refused.errors, "skyhaul: cannot open ship.hst: " + game1 +
                                "/ship.hst: present, but no one may write it (it is read-only); "
                                "--strict refuses to take the next one found, " +
                                dir.path() + "/games/ship.hst\n");
  EXPECT_EQ(refused.screen,
            "\nError opening file 'ship.hst'.\nProgram aborted!\nPress any key to continue ...\n");
  EXPECT_EQ(ReadFileBytes(dir / "games/ship.hst"), copy);
  // The log of the first run is as it was: the refused run wrote none.
  EXPECT_EQ(LogWithoutTime(game1 + "/Skyhaul.log").back(),
            "Found a pair from a tow ring: 23 towing 22.");
}

// The directories given in the wrong order, in any form that names them.
TEST(ConventionsPosix, SwappedDirectoriesAreNamed) {
  ScratchDir dir;
  GameIn(dir / "games/game1");
  const std::string games = dir / "games";
  const std::string warning = "skyhaul: warning: the match directory " + games +
                              " holds the game directory " + games +
                              "/game1: the two look swapped (the match directory is named last)\n";
  struct Case {
    std::string where;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {dir.path(), {games + "/game1", games}},
      {games, {"game1", "."}},
      {games + "/game1", {".", ".."}},
      {dir.path(), {"games/game1/", "games/"}},
  };
  for (const Case& c : cases) {
    const RunResult result = RunSkyhaulBinary(In(c.where, Join({"--dry-run"}, c.arguments)));
    EXPECT_EQ(result.exit_code, 0) << c.arguments[0];
    EXPECT_EQ(result.errors.substr(0, result.errors.find('\n') + 1), warning) << c.arguments[0];
  }
  // In the right order, or one inside the other further down: no word.
  GameIn(dir / "games/game1/deep/er");
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{games, games + "/game1"},
                                             {games + "/game1", games + "/game1"},
                                             {games + "/game1/deep/er", games}}) {
    const RunResult result = RunSkyhaulBinary(In(dir.path(), Join({"--dry-run"}, arguments)));
    EXPECT_EQ(result.exit_code, 0) << arguments[0];
    EXPECT_EQ(result.errors.find("warning"), std::string::npos) << result.errors;
  }
}

}  // namespace
