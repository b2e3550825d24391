// The built program, run as a host runs it, with standard input at end of
// input unless a case says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tools/fixture_games.h"

namespace {

// A run without parameters takes the directory it is started in as the match directory. Ship 11's
// order names ship 40, which is not there, so the order is cancelled; ship 10's order is good, so
// it stays and stops ship 12.
TEST(EndToEnd, OverviewExample) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  RunResult result = RunSkyhaulBinary(In(dir.path()));
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  const std::vector<std::string> decisions = {"Ship 11 trying to tow non-present ship 40.",
                                              "Found a tow pair: 10 towing 12."};
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), Join(kOpeningLine, decisions));
  // A search rather than a comparison, because the screen also carries the opening text. Both
  // lines stand in one string, so they must follow each other directly, in the order of the log.
  EXPECT_NE(result.screen.find("Ship 11 trying to tow non-present ship 40.\n"
                               "Found a tow pair: 10 towing 12.\n"),
            std::string::npos);
  std::vector<uint8_t> after = ReadFileBytes(dir / "ship.hst");
  EXPECT_EQ(ShipFieldOf(after, 10, ShipField::Mission), 7);
  EXPECT_EQ(ShipFieldOf(after, 10, ShipField::TowTarget), 12);
  EXPECT_EQ(ShipFieldOf(after, 11, ShipField::Mission), 0);
  EXPECT_EQ(ShipFieldOf(after, 11, ShipField::TowTarget), 0);
  EXPECT_EQ(ShipFieldOf(after, 12, ShipField::Warp), 0);
  EXPECT_EQ(ShipFieldOf(after, 12, ShipField::WaypointDX), 0);
  EXPECT_EQ(ShipFieldOf(after, 12, ShipField::WaypointDY), 0);
  // Every byte of the old file is compared, so a stray write in any record or in the file's head
  // would raise the count. The five are Mission and TowTarget of ship 11 and the three movement
  // fields of ship 12; a target going from 40 to 0 changes only its low byte.
  size_t changed = 0;
  for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
  EXPECT_EQ(changed, 5U);  // the low bytes of these five fields
}

TEST(EndToEnd, SampleGameShowsEveryKindOfDecision) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  RunResult result = RunSkyhaulBinary(In("", {"/no1", dir.path()}));
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  // Has to agree with the /no1 given above: the expected list is made with OneEngineTow off, as
  // the run was.
  const std::vector<std::string> decisions = SampleGameDecisions(/*one_engine_tow=*/false);
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), Join(kOpeningLine, decisions));
  // The same bytes on every platform the program is built for.
  EXPECT_TRUE(SameShipFile(ReadFileBytes(dir / "ship.hst"), SampleShipFileAfterRun()));
}

// ship.hst is replaced whole: its head and what follows its records stay, and
// nothing is left beside it.
TEST(EndToEnd, AtomicSave) {
  ScratchDir dir;
  WriteGameInto(SampleGame(), dir.path());
  std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
  // Four bytes behind the last record, which a save that wrote only the head and the records would
  // lose.
  before.insert(before.end(), {'t', 'a', 'i', 'l'});
  ASSERT_TRUE(WriteFileBytes(dir / "ship.hst", before));
  RunResult result = RunSkyhaulBinary(In(dir.path(), {"/no1", "."}));
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  std::vector<uint8_t> after = ReadFileBytes(dir / "ship.hst");
  // Has to hold before the slices below: they count from both ends, and only with equal sizes do
  // the last four bytes of each file stand at the same place.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 2),
            std::vector<uint8_t>(before.begin(), before.begin() + 2));
  EXPECT_EQ(std::vector<uint8_t>(after.end() - 4, after.end()),
            std::vector<uint8_t>(before.end() - 4, before.end()));
  // The expected file has no tail, so the four added bytes are cut off before the two are
  // compared.
  std::vector<uint8_t> records(after.begin(), after.end() - 4);
  EXPECT_TRUE(SameShipFile(records, SampleShipFileAfterRun()));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order. Sorted by bytes, capitals come before small letters,
  // which puts Skyhaul.log first; a leftover temporary file would show up as a fourth name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Skyhaul.log", "hullspec.dat", "ship.hst"}));
}

TEST(EndToEnd, UsageScreen) {
  ScratchDir dir;
  // A log from before, so that a run which opened the log for writing ahead of its look at the
  // parameters would show: the text would be gone or have grown.
  ASSERT_TRUE(WriteFileText(dir / "Skyhaul.log", "an earlier run\r\n"));
  const std::string usage =
      "\n"
      "Skyhaul is a host tool for VGA Planets with thanks to the game's author.\n"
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
  for (const char* help : {"?", "/?", "-h"}) {
    RunResult result = RunSkyhaulBinary(In(dir.path(), {help}));
    EXPECT_EQ(result.exit_code, 255) << help;
    // The whole screen is compared, so neither an opening line nor a key prompt may come with the
    // usage text.
    EXPECT_EQ(result.screen, usage) << help;
  }
  EXPECT_EQ(ReadFileText(dir / "Skyhaul.log"), "an earlier run\r\n");
}

// Each failure: its exit code, the block on the screen, the log's contents.
TEST(EndToEnd, FileFailures) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    // It gets the scratch directory, not the match directory in it, hence the "match/" in their
    // paths.
    void (*prepare)(const ScratchDir&);
    int exit_code;
    const char* message;
  };
  // Each case spoils one file of a good game. A whole ship.hst here has 53,502 bytes, so cutting
  // it to 53,501 lets it be opened but not read to its end, which has an exit code of its own.
  const Case cases[] = {
      {"no ship.hst anywhere", [](const ScratchDir& d) { fs::remove(d / "match/ship.hst"); }, 10,
       "Error opening file 'ship.hst'."},
      {"ship.hst one byte short",
       [](const ScratchDir& d) { fs::resize_file(d / "match/ship.hst", 53501); }, 11,
       "Error reading file 'ship.hst'."},
      {"no hullspec.dat", [](const ScratchDir& d) { fs::remove(d / "match/hullspec.dat"); }, 13,
       "Error opening file 'hullspec.dat'."},
      {"hullspec.dat of 6,299 bytes",
       [](const ScratchDir& d) { fs::resize_file(d / "match/hullspec.dat", 6299); }, 14,
       "Error reading file 'hullspec.dat'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // The game lies one level down, so the directory above it serves as both game directory and
    // current directory. Both are searched after the match directory; as they hold no game files,
    // removing a file from "match" makes it missing everywhere.
    ASSERT_TRUE(MakeDirectory(dir / "match"));
    WriteGameInto(OverviewGame(), dir / "match");
    c.prepare(dir);
    // Read after the damage is done, so the check after the run asks that even a shortened
    // ship.hst is left as it was found.
    std::vector<uint8_t> ship_file = ReadFileBytes(dir / "match/ship.hst");
    RunResult result = RunSkyhaulBinary(In(dir.path(), {dir / "match"}));
    EXPECT_EQ(result.exit_code, c.exit_code);
    const std::string block =
        "\n" + std::string(c.message) + "\nProgram aborted!\nPress any key to continue ...\n";
    // Only the end of the screen counts here, since the opening text comes first. The min keeps
    // substr in range: a screen of 40 characters against a longer block starts at 40 - 40 = 0 and
    // fails as a plain mismatch instead of throwing.
    EXPECT_EQ(
        result.screen.substr(result.screen.size() - std::min(result.screen.size(), block.size())),
        block);
    EXPECT_EQ(ReadFileBytes(dir / "match/ship.hst"), ship_file);
    EXPECT_FALSE(FileExists(dir / "ship.hst"));
    // The log gets the empty line, the message and the abort line, but not the request for a key,
    // which belongs to the screen alone.
    EXPECT_EQ(LogWithoutTime(dir / "match/Skyhaul.log"),
              Join(kOpeningLine, {"", c.message, "Program aborted!"}));
  }
}

TEST(EndToEnd, MatchDirectoryThatDoesNotExist) {
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  std::vector<uint8_t> ship_file = ReadFileBytes(dir / "ship.hst");
  RunResult result = RunSkyhaulBinary(In(dir.path(), {"nowhere"}));
  EXPECT_EQ(result.exit_code, 15);
  // The whole screen this time: with no log to open, the run ends before it prints its opening
  // line.
  EXPECT_EQ(
      result.screen,
      "\nError opening file 'Skyhaul.log'.\nProgram aborted!\nPress any key to continue ...\n");
  // The missing directory is not created, and the log does not fall back to the current directory.
  EXPECT_FALSE(FileExists(dir / "nowhere"));
  EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ship_file);
}

TEST(EndToEnd, NoTowOrderLeavesShipFileByteForByte) {
  ScratchDir dir;
  GameFixture game = OverviewGame();
  // Only the missions are cleared. The tow targets stay in the records, and a target without the
  // tow mission is no order.
  for (FixtureShip& ship : game.ships) ship.mission = 0;
  WriteGameInto(game, dir.path());
  std::vector<uint8_t> ship_file = ReadFileBytes(dir / "ship.hst");
  ship_file.insert(ship_file.end(), {1, 2, 3});
  ASSERT_TRUE(WriteFileBytes(dir / "ship.hst", ship_file));
  RunOptions options = In(dir.path());
  // Standard input is closed altogether here, not just at its end; a run without an error waits
  // for no key and must still return 0.
  options.input = Input::kClosed;
  RunResult result = RunSkyhaulBinary(options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ship_file);
  // No order means no decision, so the log ends after its opening.
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), kOpeningLine);
}

TEST(EndToEnd, AfterAnErrorOneKeyIsTakenAndTheRestStays) {
  ScratchDir dir;
  RunOptions options = In(dir.path());
  options.input = Input::kPipe;
  // The directory is empty, so the run fails on ship.hst and waits for a key. Two are on offer:
  // "x" ends the wait, and "y" would be gone too if the program read its input ahead through a
  // buffer.
  options.piped = "xy";
  RunResult result = RunSkyhaulBinary(options);
  EXPECT_EQ(result.exit_code, 10);
  EXPECT_EQ(result.left_in_pipe, "y");
}

}  // namespace
