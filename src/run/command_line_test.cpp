#include "run/command_line.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace {

struct Parsed {
  RunState state;
  FakePlatform platform;
};

std::unique_ptr<Parsed> Parse(const std::vector<std::string>& parameters) {
  auto parsed = std::make_unique<Parsed>();
  parsed->state.platform = parsed->platform.Services();
  ParseCommandLine(parsed->state, parameters);
  return parsed;
}

TEST(ParseCommandLine, Directories) {
  struct Case {
    std::vector<std::string> parameters;
    const char* match_dir;
    const char* game_dir;
  };
  const Case cases[] = {
      {{}, "", "..\\"},
      {{"."}, ".\\", "..\\"},
      {{".."}, "..\\", "..\\..\\"},
      {{"C:"}, "c:", "c:..\\"},
      {{"C:\\"}, "c:\\", "c:\\"},
      {{"\\"}, "\\", "\\"},
      {{"C:\\GAMES\\"}, "c:\\games\\", "c:\\"},
      {{"C:\\GAMES\\GAME1"}, "c:\\games\\game1\\", "c:\\games\\"},
      {{"GAME1"}, "game1\\", ""},
      {{"..\\X"}, "..\\x\\", "..\\"},
      {{"C:GAMES"}, "c:games\\", "c:"},
      {{"X\\."}, "x\\.\\", "x\\..\\"},
      {{"C:\\GAMES", "GAME1"}, "game1\\", "c:\\games\\"},
      {{".", "GAME1"}, "game1\\", ".\\"},
      {{"/NO1", "C:\\GAMES", "GAME1"}, "game1\\", "c:\\games\\"},
      {{"/bf3", "/BF5"}, "", "..\\"},
      {{"/bf7"}, "/bf7\\", "/"},  // '/' separates directories here
      // '/' counts as '\' does.
      {{"/home/host/game1"}, "/home/host/game1\\", "/home/host/"},
      {{"/home/host/game1/"}, "/home/host/game1/", "/home/host/"},
      {{"/"}, "/", "/"},
      {{"c:/"}, "c:/", "c:/"},
      {{"../x"}, "../x\\", "../"},
      {{"./.."}, "./..\\", "./..\\..\\"},
      {{"x/."}, "x/.\\", "x/..\\"},
      {{"/bf"}, "/bf\\", "/"},
      {{"/tc"}, "/tc\\", "/"},
      {{"/bf10"}, "/bf10\\", "/"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& p : c.parameters) name += p + " ";
    SCOPED_TRACE(name);
    auto parsed = Parse(c.parameters);
    EXPECT_EQ(parsed->state.settings.MatchDir, c.match_dir);
    EXPECT_EQ(parsed->state.settings.GameDir, c.game_dir);
  }
}

TEST(ParseCommandLine, DirectoriesAsTypedBesideTheirLowerCasedForms) {
  struct Case {
    std::vector<std::string> parameters;
    const char* match_dir;
    const char* game_dir;
    const char* typed_match_dir;
    const char* typed_game_dir;
  };
  const Case cases[] = {
      {{}, "", "..\\", "", "..\\"},
      {{"/x/Game1"}, "/x/game1\\", "/x/", "/x/Game1\\", "/x/"},
      {{"/Games/GAME2/"}, "/games/game2/", "/games/", "/Games/GAME2/", "/Games/"},
      {{"/Bf3", "Srv/Game"}, "srv/game\\", "srv/", "Srv/Game\\", "Srv/"},
      {{"Srv/Game", "Match"}, "match\\", "srv/game\\", "Match\\", "Srv/Game\\"},
      {{"X:B"}, "x:b\\", "x:", "X:B\\", "X:"},
      {{"C:"}, "c:", "c:..\\", "C:", "C:..\\"},
      {{"A\\."}, "a\\.\\", "a\\..\\", "A\\.\\", "A\\..\\"},
      {{"/NO1", "GAME", "/TC"}, "/tc\\", "game\\", "/TC\\", "GAME\\"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& p : c.parameters) name += p + " ";
    SCOPED_TRACE(name);
    auto parsed = Parse(c.parameters);
    const Settings& s = parsed->state.settings;
    EXPECT_EQ(s.MatchDir, c.match_dir);
    EXPECT_EQ(s.GameDir, c.game_dir);
    EXPECT_EQ(s.TypedMatchDir, c.typed_match_dir);
    EXPECT_EQ(s.TypedGameDir, c.typed_game_dir);
    EXPECT_EQ(s.Places().MatchDir, c.typed_match_dir);
    EXPECT_EQ(s.Places().GameDir, c.typed_game_dir);
  }
}

TEST(ParseCommandLine, Switches) {
  struct Case {
    std::vector<std::string> parameters;
    bool one_engine_tow;
    bool tow_cloaked_ships;
    int16_t break_free_mode;
  };
  const Case cases[] = {
      {{}, true, false, 0},
      {{"/no1"}, false, false, 0},
      {{"-NO1"}, false, false, 0},
      {{"/No1"}, false, false, 0},
      {{"/tcs"}, true, true, 0},
      {{"-TCS"}, true, true, 0},
      {{"/BF3"}, true, false, 3},
      {{"/bf0"}, true, false, 0},
      {{"-bf6"}, true, false, 6},
      {{"/bf2", "/bf4"}, true, false, 2},  // the leftmost wins
      {{"/no1", "/tcs", "/bf5"}, false, true, 5},
  };
  for (const Case& c : cases) {
    auto parsed = Parse(c.parameters);
    EXPECT_EQ(parsed->state.settings.OneEngineTow, c.one_engine_tow);
    EXPECT_EQ(parsed->state.settings.TowCloakedShips, c.tow_cloaked_ships);
    EXPECT_EQ(parsed->state.settings.BreakFreeMode, c.break_free_mode);
  }
}

TEST(ParseCommandLine, DirectoriesUpTo100Characters) {
  const std::string ninety_nine = std::string(97, 'b') + "\\c";
  auto parsed = Parse({ninety_nine});
  EXPECT_EQ(parsed->state.settings.MatchDir, ninety_nine + "\\");  // now 100 characters
  EXPECT_EQ(parsed->state.settings.GameDir, std::string(97, 'b') + "\\");
  auto given = Parse({std::string(99, 'g') + "\\", std::string(99, 'm') + "\\"});
  EXPECT_EQ(given->state.settings.MatchDir.size(), 100U);
  EXPECT_EQ(given->state.settings.GameDir.size(), 100U);
}

TEST(ParseCommandLineDeathTest, RefusedCommandLinesShowTheUsageScreen) {
  const std::vector<std::vector<std::string>> refused = {
      {"/?"},
      {"-?"},
      {"?"},
      {"game?"},
      {"-h"},
      {"--help"},
      {"/no1", "/tcs", "/bf1", "/bf2"},  // four parameters
      {"a", "b", "/tcs"},                // three without the one-engine switch
      // Directories that do not fit 100 characters, as given or once a
      // backslash or the parent's "..\\" is added.
      {std::string(101, 'a')},
      {std::string(100, 'a')},
      {std::string(98, 'a') + ".."},
      {"game", std::string(100, 'a')},
      // Long options the program does not have, or --report without a file.
      {"--versions"},
      {"--dry-run", "--bogus"},
      {"--report"},
      {"--report="},
      {"--report", ""},
      {"--report", "a.jsonl", "--report", ""},
      // A report name that is an option, and a second report.
      {"--report", "--dry-run", "game1"},
      {"--report=--dry-run"},
      {"--report", "a.jsonl", "--report", "b.jsonl"},
      {"--report=a.jsonl", "--report=a.jsonl"},
      {"--"},
      // Long options do not count, the rest still does.
      {"--dry-run", "a", "b", "/tcs"},
      {"--version", "?"},
  };
  for (const auto& parameters : refused) {
    EXPECT_EXIT(
        {
          auto parsed = std::make_unique<Parsed>();
          parsed->platform.console.echo_to_stderr = true;
          parsed->state.platform = parsed->platform.Services();
          ParseCommandLine(parsed->state, parameters);
        },
        testing::ExitedWithCode(255), "Usage: Skyhaul")
        << parameters.front();
  }
  auto accepted = Parse({"a", "b", "/no1"});
  EXPECT_EQ(accepted->state.settings.MatchDir, "b\\");
  EXPECT_EQ(accepted->state.settings.GameDir, "a\\");
}

TEST(ParseCommandLine, LongOptionsMixWithSwitchesAndDirectories) {
  struct Case {
    std::vector<std::string> parameters;
    bool dry_run;
    const char* report;
    int16_t mode;
    const char* match_dir;
    const char* game_dir;
  };
  const Case cases[] = {
      {{"--dry-run", "/bf4", "game1"}, true, "", 4, "game1\\", ""},
      {{"/bf4", "--report", "Out/R.json", "game1"}, false, "Out/R.json", 4, "game1\\", ""},
      {{"--report=R.jsonl", "a", "b", "/no1", "--dry-run"}, true, "R.jsonl", 0, "b\\", "a\\"},
      {{"--report", "./--dry-run"}, false, "./--dry-run", 0, "", "..\\"},  // the file named so
      {{"--report", "-"}, false, "-", 0, "", "..\\"},
      {{"/BF2", "--dry-run"}, true, "", 2, "", "..\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters.front());
    auto parsed = Parse(c.parameters);
    const Settings& s = parsed->state.settings;
    EXPECT_EQ(s.DryRun, c.dry_run);
    EXPECT_EQ(s.ReportFile, c.report);
    EXPECT_EQ(s.BreakFreeMode, c.mode);
    EXPECT_EQ(s.MatchDir, c.match_dir);
    EXPECT_EQ(s.GameDir, c.game_dir);
  }
}

TEST(ParseCommandLine, VersionIsAskedForAnywhere) {
  for (const std::vector<std::string>& parameters :
       std::vector<std::vector<std::string>>{{"--version"}, {"/bf4", "--version", "game1"}}) {
    auto parsed = std::make_unique<Parsed>();
    parsed->state.platform = parsed->platform.Services();
    EXPECT_EQ(ParseCommandLine(parsed->state, parameters), CommandLineAction::kShowVersion);
  }
  EXPECT_EQ(Parse({"game1"})->state.settings.MatchDir, "game1\\");
}

}  // namespace
