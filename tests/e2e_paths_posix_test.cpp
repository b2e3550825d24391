// How the directories typed on the command line find their game on a file
// system that tells upper from lower case: the path as typed first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tools/fixture_games.h"

namespace {

std::string LastLogLine(const std::string& log_path) {
  std::vector<std::string> lines = SplitLogLines(ReadFileText(log_path));
  return lines.empty() ? "(no log)" : lines.back();
}

std::string Below(const std::string& root, const std::string& name) { return root + "/" + name; }

// The ship.hst of every game below `root`, by directory name.
std::map<std::string, std::vector<uint8_t>> ShipFiles(const std::string& root,
                                                      const std::vector<std::string>& games) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const std::string& game : games)
    files[game] = ReadFileBytes(Below(Below(root, game), "ship.hst"));
  return files;
}

// Only `rewritten` (none when empty) has a new ship.hst and a log.
void ExpectOnlyRewritten(const std::string& root, const std::vector<std::string>& games,
                         const std::map<std::string, std::vector<uint8_t>>& before,
                         const std::string& rewritten) {
  for (const std::string& game : games) {
    SCOPED_TRACE(game);
    const std::string place = Below(root, game);
    if (game == rewritten) {
      EXPECT_NE(ReadFileBytes(place + "/ship.hst"), before.at(game));
      EXPECT_EQ(LastLogLine(place + "/Skyhaul.log"), "Found a tow pair: 10 towing 12.");
    } else {
      EXPECT_EQ(ReadFileBytes(place + "/ship.hst"), before.at(game));
      EXPECT_FALSE(FileExists(place + "/Skyhaul.log"));
    }
  }
}

TEST(Paths, OfTwoGamesWhoseNamesDifferInCaseTheOneTyped) {
  const std::vector<std::string> games = {"Game1", "game1", "GAME2", "Game2"};
  struct Case {
    const char* typed;
    const char* rewritten;
  };
  const Case cases[] = {
      {"Game1", "Game1"},
      {"game1", "game1"},
      {"GAME2", "GAME2"},
      {"Game2", "Game2"},
      // Typed as no game is named: the lower-cased name, else the first in byte order.
      {"GAME1", "game1"},
      {"game2", "GAME2"},
      {"gAME2", "GAME2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScratchDir dir;
    ASSERT_TRUE(MakeDirectory(dir / "x"));
    for (const std::string& game : games) {
      ASSERT_TRUE(MakeDirectory(dir / "x/" + game));
      WriteGameInto(OverviewGame(), dir / "x/" + game);
    }
    auto before = ShipFiles(dir / "x", games);
    RunResult result = RunSkyhaulBinary(In(dir.path(), {dir / "x/" + c.typed}));
    ASSERT_EQ(result.exit_code, 0) << result.screen;
    ExpectOnlyRewritten(dir / "x", games, before, c.rewritten);
  }
}

// Home directories are often 0711: anyone may pass through, only the owner
// may list them. A path typed exactly needs no listing.
TEST(Paths, ThroughADirectoryThatMayBeSearchedButNotListed) {
  if (!UnprivilegedRunsPossible()) {
    GTEST_SKIP() << "needs root, setpriv and the user nobody to run as another user";
  }
  // Typed exactly, from elsewhere and from beside it, and in capitals, which
  // its lower-cased form finds without a listing.
  for (const char* typed : {"/Priv/game", "Priv/game", "Priv/GAME"}) {
    SCOPED_TRACE(typed);
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_TRUE(MakeDirectory(dir / "Priv"));
    ASSERT_TRUE(MakeDirectory(dir / "Priv/game"));
    WriteGameInto(OverviewGame(), dir / "Priv/game");
    // hullspec.dat in the game directory, the unlistable one, found by its name.
    ASSERT_EQ(
        ::rename((dir / "Priv/game/hullspec.dat").c_str(), (dir / "Priv/hullspec.dat").c_str()), 0);
    ASSERT_EQ(::chmod((dir / "Priv").c_str(), 0711), 0);
    ASSERT_EQ(::chmod((dir / "Priv/game").c_str(), 0777), 0);
    for (const char* file : {"Priv/game/ship.hst", "Priv/hullspec.dat"}) {
      ASSERT_EQ(::chmod((dir / file).c_str(), 0666), 0);
    }
    std::vector<uint8_t> before = ReadFileBytes(dir / "Priv/game/ship.hst");
    const std::string path = typed[0] == '/' ? dir.path() + typed : std::string(typed);
    RunOptions options = In(dir.path(), {path});
    options.unprivileged = true;
    RunResult result = RunSkyhaulBinary(options);
    ASSERT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_NE(ReadFileBytes(dir / "Priv/game/ship.hst"), before);
    EXPECT_EQ(LastLogLine(dir / "Priv/game/Skyhaul.log"), "Found a tow pair: 10 towing 12.");
  }
}

TEST(Paths, OnlyALetterAndAColonNameADriveAndAPathThatExistsComesFirst) {
  struct Case {
    std::vector<std::string> games;
    const char* typed;
    int exit_code;
    const char* rewritten;  // "" for none
    const char* file = "";  // a plain file of this name beside the games
  };
  const Case cases[] = {
      {{"x:b", "b"}, "x:b", 0, "x:b"},
      {{"b"}, "x:b", 0, "b", "x:b"},  // a file of that name is no directory
      {{"b"}, "x:b", 0, "b"},         // a drive, dropped, where no such directory exists
      {{"b"}, "X:B", 0, "b"},
      {{"1:b", "b"}, "1:b", 0, "1:b"},
      {{"b"}, "1:b", 15, ""},  // no drive: a directory that does not exist
      {{"b", "%:b"}, "%:b", 0, "%:b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScratchDir dir;
    for (const std::string& game : c.games) {
      ASSERT_TRUE(MakeDirectory(dir / game));
      WriteGameInto(OverviewGame(), dir / game);
    }
    if (*c.file != '\0') {
      ASSERT_TRUE(WriteFileText(dir / c.file, "not a game"));
    }
    auto before = ShipFiles(dir.path(), c.games);
    RunResult result = RunSkyhaulBinary(In(dir.path(), {c.typed}));
    EXPECT_EQ(result.exit_code, c.exit_code) << result.screen;
    ExpectOnlyRewritten(dir.path(), c.games, before, c.rewritten);
    EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
  }
}

}  // namespace
