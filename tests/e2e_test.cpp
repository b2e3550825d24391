// The built program, run as a host runs it, with standard input at end of
// input unless a case says otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/run_binary.h"
#include "tools/fixture_games.h"
#include "tools/game_writer.h"
#include "tools/test_files.h"

namespace {

const std::vector<std::string> kOpeningLine = {
    "Skyhaul is a host tool for VGA Planets, with thanks to the game's author."};

GameFixture SampleGame() {
  std::ifstream in(SKYHAUL_SAMPLE_GAME);
  std::stringstream text;
  text << in.rdbuf();
  GameFixture game;
  std::string error;
  EXPECT_TRUE(ParseGameTable(text.str(), game, error)) << error;
  return game;
}

void WriteGameInto(const GameFixture& game, const std::string& dir) {
  std::string error;
  ASSERT_TRUE(WriteGame(game, dir, error)) << error;
}

int16_t FieldOf(const std::vector<uint8_t>& ship_file, int ship, int offset) {
  size_t at = 2 + 107 * static_cast<size_t>(ship - 1) + static_cast<size_t>(offset);
  return static_cast<int16_t>(ship_file.at(at) | (ship_file.at(at + 1) << 8));
}

// The log without its second line, which holds the time of the run.
std::vector<std::string> LogWithoutTime(const std::string& path) {
  std::vector<std::string> lines = SplitLogLines(ReadFileText(path));
  if (lines.size() >= 2) {
    EXPECT_EQ(lines[1].rfind("Today is ", 0), 0U) << lines[1];
    lines.erase(lines.begin() + 1);
  }
  return lines;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(EndToEnd, OverviewExample) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  RunResult result = RunSkyhaulBinary(In(dir.path()));
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  const std::vector<std::string> decisions = {"Ship 11 trying to tow non-present ship 40.",
                                              "Found a tow pair: 10 towing 12."};
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), Join(kOpeningLine, decisions));
  EXPECT_NE(result.screen.find("Ship 11 trying to tow non-present ship 40.\n"
                               "Found a tow pair: 10 towing 12.\n"),
            std::string::npos);
  std::vector<uint8_t> after = ReadFileBytes(dir / "ship.hst");
  EXPECT_EQ(FieldOf(after, 10, 33), 7);
  EXPECT_EQ(FieldOf(after, 10, 37), 12);
  EXPECT_EQ(FieldOf(after, 11, 33), 0);
  EXPECT_EQ(FieldOf(after, 11, 37), 0);
  EXPECT_EQ(FieldOf(after, 12, 7), 0);
  EXPECT_EQ(FieldOf(after, 12, 9), 0);
  EXPECT_EQ(FieldOf(after, 12, 11), 0);
  size_t changed = 0;
  for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
  EXPECT_EQ(changed, 5U);  // the low bytes of these five fields
}

TEST(EndToEnd, SampleGameShowsEveryKindOfDecision) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  RunResult result = RunSkyhaulBinary(In("", {"/no1", dir.path()}));
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  const std::vector<std::string> decisions = {
      "Found a tow pair: 1 towing 2.",
      "Breaking tow chain from 4 to 5.",
      "Found a tow pair: 3 towing 4.",
      "Ship 6 losing a multiple tow.",
      "Ship 8 losing a multiple tow.",
      "Resulting tow pair: 7 towing 9.",
      "Strongest ship of a tow ring: 11.",
      "Breaking tow chain from 10 to 11.",
      "Found a pair from a tow ring: 11 towing 12.",
      "Breaking tow chain from 12 to 10.",
      "Remaining ship of tow ring: 10.",
      "Ship 13 trying to tow non-present ship 14.",
      "Ship 15 trying to tow without fuel.",
      "Ship 17 trying to tow itself.",
      "Ship 18 trying to tow foreign cloaked ship 19.",
      "Ship 20 trying to tow with only one engine.",
      "Strongest ship of a tow ring: 23.",
      "Breaking tow chain from 22 to 23.",
      "Found a pair from a tow ring: 23 towing 22.",
  };
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), Join(kOpeningLine, decisions));
}

TEST(EndToEnd, UsageScreen) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileText(dir / "Skyhaul.log", "an earlier run\r\n"));
  const std::string usage =
      "\n"
      "Skyhaul is a host tool for VGA Planets, with thanks to the game's author.\n"
      "Skyhaul provides a new tow model that sums up the advages of existing models.\n"
      "\n"
      "Usage: Skyhaul [/no1] [/tcs] [/bfX] [[game_directory] match_directory]\n"
      "\n"
      "Skyhaul can be operated from any directory.\n"
      "- If no directory is supplied in the command line, the present directory \n"
      "is supposed to be the match directory.\n"
      "- If the game directory is not supplied, it is supposed to be the parent \n"
      "directory of the match directory. Use '.' to point to the current directory.\n"
      "All files will be searched for in the match directory first, then in the game\n"
      "directory, finally in the current directory.\n"
      "'/no1' (or '-no1' or '/NO1' etc.) switches OneEngineTow off.\n"
      "'/tcs' switches TowCloakedShips on.\n"
      "'/bfX' allows towed ships to break free. Set X = 1, 2 or 3 for use with TimHost,\n"
      "X = 4 for use with PHost 2 and X = 5 for PHost 3. See the doc file for details.\n"
      "\n"
      "Examples:\n"
      "1. If you are currently in the game directory, type Skyhaul <match directory>.\n"
      "2. If you are currently in the match directory and the game directory with the \n"
      "   remaining files is its parent directory, just type Skyhaul, no parameters.\n"
      "\n";
  for (const char* help : {"?", "/?", "--help", "-h"}) {
    RunResult result = RunSkyhaulBinary(In(dir.path(), {help}));
    EXPECT_EQ(result.exit_code, 255) << help;
    EXPECT_EQ(result.screen, usage) << help;
  }
  EXPECT_EQ(ReadFileText(dir / "Skyhaul.log"), "an earlier run\r\n");
}

// Each failure: its exit code, the block on the screen, the log's contents.
TEST(EndToEnd, FileFailures) {
  struct Case {
    const char* name;
    void (*prepare)(const ScratchDir&);
    int exit_code;
    const char* message;
    bool logged;  // the block is in the log as well
  };
  const Case cases[] = {
      {"no ship.hst anywhere",
       [](const ScratchDir& d) { ::unlink((d / "match/ship.hst").c_str()); }, 10,
       "Error opening file 'ship.hst'.", true},
      {"ship.hst one byte short",
       [](const ScratchDir& d) { ASSERT_EQ(::truncate((d / "match/ship.hst").c_str(), 53501), 0); },
       11, "Error reading file 'ship.hst'.", true},
      {"no hullspec.dat", [](const ScratchDir& d) { ::unlink((d / "match/hullspec.dat").c_str()); },
       13, "Error opening file 'hullspec.dat'.", true},
      {"hullspec.dat of 6,299 bytes",
       [](const ScratchDir& d) {
         ASSERT_EQ(::truncate((d / "match/hullspec.dat").c_str(), 6299), 0);
       },
       14, "Error reading file 'hullspec.dat'.", true},
      {"log on a full disk",
       [](const ScratchDir& d) {
         ASSERT_EQ(::symlink("/dev/full", (d / "match/Skyhaul.log").c_str()), 0);
       },
       16, "Error writing to file 'Skyhaul.log'.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(MakeDirectory(dir / "match"));
    WriteGameInto(OverviewGame(), dir / "match");
    c.prepare(dir);
    std::vector<uint8_t> ship_file = ReadFileBytes(dir / "match/ship.hst");
    RunResult result = RunSkyhaulBinary(In(dir.path(), {dir / "match"}));
    EXPECT_EQ(result.exit_code, c.exit_code);
    const std::string block =
        "\n" + std::string(c.message) + "\nProgram aborted!\nPress any key to continue ...\n";
    EXPECT_EQ(
        result.screen.substr(result.screen.size() - std::min(result.screen.size(), block.size())),
        block);
    EXPECT_EQ(ReadFileBytes(dir / "match/ship.hst"), ship_file);
    EXPECT_FALSE(FileExists(dir / "ship.hst"));
    if (c.logged) {
      EXPECT_EQ(LogWithoutTime(dir / "match/Skyhaul.log"),
                Join(kOpeningLine, {"", c.message, "Program aborted!"}));
    }
  }
}

TEST(EndToEnd, MatchDirectoryThatDoesNotExist) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  std::vector<uint8_t> ship_file = ReadFileBytes(dir / "ship.hst");
  RunResult result = RunSkyhaulBinary(In(dir.path(), {"nowhere"}));
  EXPECT_EQ(result.exit_code, 15);
  EXPECT_EQ(
      result.screen,
      "\nError opening file 'Skyhaul.log'.\nProgram aborted!\nPress any key to continue ...\n");
  EXPECT_FALSE(FileExists(dir / "nowhere"));
  EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ship_file);
}

TEST(EndToEnd, NoTowOrderLeavesShipFileByteForByte) {
  ScratchDir dir;
  GameFixture game = OverviewGame();
  for (FixtureShip& ship : game.ships) ship.mission = 0;
  WriteGameInto(game, dir.path());
  std::vector<uint8_t> ship_file = ReadFileBytes(dir / "ship.hst");
  ship_file.insert(ship_file.end(), {1, 2, 3});
  ASSERT_TRUE(WriteFileBytes(dir / "ship.hst", ship_file));
  RunOptions options = In(dir.path());
  options.input = Input::kClosed;
  RunResult result = RunSkyhaulBinary(options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ship_file);
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), kOpeningLine);
}

TEST(EndToEnd, ReadOnlyShipFileInMatchDirectoryCountsAsAbsent) {
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_TRUE(MakeDirectory(dir / "game"));
  ASSERT_TRUE(MakeDirectory(dir / "game/match"));
  WriteGameInto(OverviewGame(), dir / "game");
  WriteGameInto(OverviewGame(), dir / "game/match");
  ::unlink((dir / "game/match/hullspec.dat").c_str());
  for (const char* path : {"game", "game/match"}) ASSERT_EQ(::chmod((dir / path).c_str(), 0777), 0);
  for (const char* path : {"game/ship.hst", "game/hullspec.dat"}) {
    ASSERT_EQ(::chmod((dir / path).c_str(), 0666), 0);
  }
  ASSERT_EQ(::chmod((dir / "game/match/ship.hst").c_str(), 0444), 0);
  std::vector<uint8_t> read_only = ReadFileBytes(dir / "game/match/ship.hst");
  std::vector<uint8_t> writable = ReadFileBytes(dir / "game/ship.hst");

  RunOptions options = In(dir.path(), {dir / "game/match"});
  options.unprivileged = true;
  RunResult result = RunSkyhaulBinary(options);
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(ReadFileBytes(dir / "game/match/ship.hst"), read_only);
  EXPECT_NE(ReadFileBytes(dir / "game/ship.hst"), writable);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "game/ship.hst").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666U);
}

TEST(EndToEnd, AfterAnErrorOneKeyIsTakenAndTheRestStays) {
  ScratchDir dir;
  RunOptions options = In(dir.path());
  options.input = Input::kPipe;
  options.piped = "xy";
  RunResult result = RunSkyhaulBinary(options);
  EXPECT_EQ(result.exit_code, 10);
  EXPECT_EQ(result.left_in_pipe, "y");
}

TEST(EndToEnd, DirectoriesWhateverTheirCaseBlanksAndBytes) {
  ScratchDir dir;
  const std::string game = dir / "Games With Blanks";
  const std::string match = game + "/Match\xC3\xBC";
  ASSERT_TRUE(MakeDirectory(game));
  ASSERT_TRUE(MakeDirectory(match));
  WriteGameInto(OverviewGame(), match);
  ASSERT_EQ(::rename((match + "/ship.hst").c_str(), (match + "/SHIP.HST").c_str()), 0);
  ASSERT_EQ(::rename((match + "/hullspec.dat").c_str(), (game + "/HullSpec.Dat").c_str()), 0);
  std::vector<uint8_t> before = ReadFileBytes(match + "/SHIP.HST");
  // The command line lower-cases every parameter; the files are still found.
  RunResult result = RunSkyhaulBinary(In(dir.path(), {"/bf6", "GAMES WITH BLANKS/MATCH\xC3\xBC"}));
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(FileExists(match + "/Skyhaul.log"));
  std::vector<uint8_t> after = ReadFileBytes(match + "/SHIP.HST");
  EXPECT_NE(after, before);
  EXPECT_EQ(FieldOf(after, 12, 7), 8);  // mode 6 leaves the towed ship's warp
  EXPECT_EQ(FieldOf(after, 11, 33), 0);
}

}  // namespace
