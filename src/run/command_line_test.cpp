/*
 * Feeds parameter lists to ParseCommandLine and compares the settings it fills, the action it
 * returns and the words of a refusal with what is expected. Most tests walk a table whose rows are
 * each parsed into a fresh Parsed, so nothing carries over from one row to the next. Directories
 * and switches come first, then requests for the usage screen and refused command lines, then the
 * long options and how they mix with the rest. One test sends the usage screen through Abort, to
 * check the exit code and what reaches the two console streams.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include "run/abort.h"
#include "run/long_options.h"
#include "run/messages.h"
#include "run/run_state.h"
#include "tests/support/fake_platform.h"

namespace {

// What one parse works on, kept together so that a test can still look at the settings, and at the
// console, after the call.
struct Parsed {
  Settings settings;
  // Its `files` is what the parser asks about paths; its console keeps the screen's output and the
  // diagnostics apart.
  FakePlatform platform;
};

// Drops the CommandLine that the parser returns, so it suits parameters that are expected to be
// accepted. Tests that look at the action or the refusal call ParseCommandLine themselves.
std::unique_ptr<Parsed> Parse(const std::vector<std::string>& parameters) {
  auto parsed = std::make_unique<Parsed>();
  ParseCommandLine(parsed->settings, parsed->platform.files, parameters);
  return parsed;
}

// The last directory given is the match directory. Where it is the only one, the game directory is
// derived from it as its parent: the last name is cut off, so "C:\GAMES\GAME1" gives "c:\games\",
// while a bare ".." has no name to cut and becomes "..\..\". A root is its own parent.
TEST(ParseCommandLine, Directories) {
  // The expected paths are in lower case, since the typed ones are lowered before they are
  // compared.
  struct Case {
    std::vector<std::string> parameters;
    const char* match_dir;
    const char* game_dir;
  };
  // A backslash is added unless the directory already ends in a separator or in a drive's colon:
  // "C:" must stay "c:", as "c:\" would be the root and not the drive's current directory. A final
  // "." becomes ".." for the parent, so "X\." gives "x\..\". Parameters that only resemble
  // switches, such as "/bf7", "/bf10" or "/tc", are directories below the root, and their parent
  // is "/".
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
    // The joined parameters label a failing row. The first parameter alone could not serve, as the
    // first row has none.
    std::string name;
    for (const std::string& p : c.parameters) name += p + " ";
    SCOPED_TRACE(name);
    auto parsed = Parse(c.parameters);
    EXPECT_EQ(ToLowerAscii(parsed->settings.typed_match_dir), c.match_dir);
    EXPECT_EQ(ToLowerAscii(parsed->settings.typed_game_dir), c.game_dir);
  }
}

// Checks that the letters' case survives parsing, also in a game directory derived from the match
// directory: "/Games/GAME2/" gives "/Games/", not "/games/".
TEST(ParseCommandLine, DirectoriesAsTypedBesideTheirLowerCasedForms) {
  struct Case {
    std::vector<std::string> parameters;
    const char* match_dir;
    const char* game_dir;
    const char* typed_match_dir;
    const char* typed_game_dir;
  };
  // "/Bf3" is a switch in any case and so takes no directory's place. "/TC" is no switch, so the
  // last row has two directories, with "/TC" as the match directory, and its three parameters are
  // accepted only because "/NO1" is among them.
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
    const Settings& s = parsed->settings;
    EXPECT_EQ(ToLowerAscii(s.typed_match_dir), c.match_dir);
    EXPECT_EQ(ToLowerAscii(s.typed_game_dir), c.game_dir);
    EXPECT_EQ(s.typed_match_dir, c.typed_match_dir);
    EXPECT_EQ(s.typed_game_dir, c.typed_game_dir);
    // Places() has to hand on the typed spelling as well. On a file system that tells upper from
    // lower case, a lowered path would name another directory.
    EXPECT_EQ(s.Places().MatchDir, c.typed_match_dir);
    EXPECT_EQ(s.Places().GameDir, c.typed_game_dir);
  }
}

// Switches are taken with '/' or '-' and in any case. Without them a single engine may tow,
// cloaked ships are not towed and the mode is 0; /no1 turns the first off and /tcs turns the
// second on.
TEST(ParseCommandLine, Switches) {
  struct Case {
    std::vector<std::string> parameters;
    bool one_engine_tow;
    bool tow_cloaked_ships;
    int16_t break_free_mode;
  };
  // A second /bfX is accepted but changes nothing: "/bf2" before "/bf4" leaves 2. The last row has
  // three parameters, which pass because /no1 is one of them.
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
    EXPECT_EQ(parsed->settings.OneEngineTow, c.one_engine_tow);
    EXPECT_EQ(parsed->settings.TowCloakedShips, c.tow_cloaked_ships);
    EXPECT_EQ(parsed->settings.BreakFreeMode, c.break_free_mode);
  }
}

// The limit applies to the directory once it has its final separator, not to what was typed. Here
// 97 letters, a backslash and "c" make 99 characters, and the added backslash brings them to
// exactly 100, which is still taken.
TEST(ParseCommandLine, DirectoriesUpTo100Characters) {
  const std::string ninety_nine = std::string(97, 'b') + "\\c";
  auto parsed = Parse({ninety_nine});
  EXPECT_EQ(ToLowerAscii(parsed->settings.typed_match_dir),
            ninety_nine + "\\");  // now 100 characters
  EXPECT_EQ(ToLowerAscii(parsed->settings.typed_game_dir), std::string(97, 'b') + "\\");
  // Both directories end in a separator already, so nothing is added and each stays at 100.
  auto given = Parse({std::string(99, 'g') + "\\", std::string(99, 'm') + "\\"});
  EXPECT_EQ(ToLowerAscii(given->settings.typed_match_dir).size(), 100U);
  EXPECT_EQ(ToLowerAscii(given->settings.typed_game_dir).size(), 100U);
}

// The usage screen, asked for: nothing is said beside it.
TEST(ParseCommandLine, AQuestionMarkOrDashHAsksForTheUsageScreen) {
  // A '?' counts anywhere within a parameter, as in "game?". The request also comes before
  // --version, before an unknown option and before the count of parameters, each of which would
  // otherwise have decided the outcome.
  const std::vector<std::vector<std::string>> asked = {
      {"/?"},
      {"-?"},
      {"?"},
      {"game?"},
      {"-h"},
      {"--version", "?"},
      {"--bogus", "/?"},
      {"a", "b", "c", "d", "?"},
  };
  for (const auto& parameters : asked) {
    SCOPED_TRACE(parameters.front());
    auto parsed = std::make_unique<Parsed>();
    const CommandLine line = ParseCommandLine(parsed->settings, parsed->platform.files, parameters);
    EXPECT_EQ(line.action, CommandLineAction::kShowUsage);
    // A refused command line has this same code. The empty reason is what tells a screen that was
    // asked for from a refusal.
    EXPECT_EQ(line.refusal.code, kShowedUsage);
    EXPECT_EQ(line.refusal.reason, "");
  }
}

// Repeats a whole sequence of bytes, which the std::string constructor that takes a count cannot
// do, as it repeats a single char. Needed for letters of two and three bytes.
std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// A refused command line shows the usage screen too, and names the rule that
// refused it.
TEST(ParseCommandLine, RefusedCommandLinesNameTheirRule) {
  struct Case {
    std::vector<std::string> parameters;
    // The text after "command line refused: ", compared in full, so a change to the wording of a
    // rule has to be made here too.
    std::string rule;
  };
  // The end shared by the refusals of three parameters. Only a /no1 that acts as a switch admits
  // the third: --no-one-engine does not, nor does a "/no1" after "--", which is a directory.
  const std::string three =
      "; three are taken only when one of them is /no1, and the long forms --no-one-engine, "
      "--tow-cloaked and --break-free=N are not counted";
  // Lengths are those of the finished directory. With 98 letters and "..", the match directory has
  // 100 characters and its backslash makes 101. With 97 letters it just fits at 100, but the
  // parent adds "..\" and has 103, so the game directory is refused instead. The quoted start is
  // cut after 40 characters. In the last of the byte cases no three-byte group forms a valid
  // character, so each byte counts: 99, the "a" and the backslash make 101, and the quote holds 13
  // groups and one byte more.
  const Case cases[] = {
      {{"/no1", "/tcs", "/bf1", "/bf2"},
       "four parameters, and at most three are taken: '/no1' '/tcs' '/bf1' '/bf2'; options that "
       "start with -- are not counted"},
      {{"a", "b", "/tcs"}, "three parameters without /no1: 'a' 'b' '/tcs'" + three},
      {{"/bf4", "/tcs", "game1"}, "three parameters without /no1: '/bf4' '/tcs' 'game1'" + three},
      {{"--no-one-engine", "/tcs", "a", "b"},
       "three parameters without /no1: '/tcs' 'a' 'b'" + three},
      // Directories that do not fit 100 characters, as given or once a
      // backslash or the parent's "..\\" is added.
      {{std::string(101, 'a')},
       "the match directory has 102 characters, more than the 100 taken: '" + std::string(40, 'a') +
           "...'"},
      {{std::string(100, 'a')},
       "the match directory has 101 characters, more than the 100 taken: '" + std::string(40, 'a') +
           "...'"},
      {{std::string(98, 'a') + ".."},
       "the match directory has 101 characters, more than the 100 "
       "taken: '" +
           std::string(40, 'a') + "...'"},
      {{std::string(97, 'a') + ".."},
       "the game directory (the match directory's parent) has 103 characters, more than the 100 "
       "taken: '" +
           std::string(40, 'a') + "...'"},
      {{std::string(100, 'a'), "game"},
       "the game directory has 101 characters, more than the 100 taken: '" + std::string(40, 'a') +
           "...'"},
      // Characters, not bytes: 100 two-byte letters are one too many with
      // the backslash; the quoted start ends between two of them. A byte that
      // starts no character counts as one.
      {{Repeated("\xd0\x98", 100)},
       "the match directory has 101 characters, more than the 100 taken: '" +
           Repeated("\xd0\x98", 40) + "...'"},
      {{"a" + Repeated("\xe6\xb8\xb8", 99) + "\xff"},
       "the match directory has 102 characters, more than the 100 taken: 'a" +
           Repeated("\xe6\xb8\xb8", 39) + "...'"},
      {{Repeated("\xed\xa0\x80", 33) + "a"},
       "the match directory has 101 characters, more than the 100 taken: '" +
           Repeated("\xed\xa0\x80", 13) + "\xed...'"},
      // Long options the program does not have, or a file option without a
      // file.
      {{"--versions"}, "unknown option '--versions'; did you mean --version?"},
      {{"--dryrun", "game1"}, "unknown option '--dryrun'; did you mean --dry-run?"},
      {{"--Dry-Run"}, "unknown option '--Dry-Run'; did you mean --dry-run?"},
      {{"--quite"}, "unknown option '--quite'; did you mean --quiet?"},
      {{"--breakfree=4"}, "unknown option '--breakfree=4'; did you mean --break-free=4?"},
      {{"--bf4"}, "unknown option '--bf4'; did you mean --break-free=4?"},
      {{"--no1"}, "unknown option '--no1'; did you mean --no-one-engine?"},
      {{"--dry-run", "--bogus"}, "unknown option '--bogus'; skyhaul --help lists the options"},
      {{"--stirct"}, "unknown option '--stirct'; did you mean --strict?"},
      {{"--nowait"}, "unknown option '--nowait'; did you mean --no-wait?"},
      {{"--no-wait=1"}, "'--no-wait=1': --no-wait takes no value"},
      {{"--report-dir"}, "--report-dir needs a directory: --report-dir DIR or --report-dir=DIR"},
      {{"--report-dir="}, "--report-dir was given an empty directory name"},
      {{"--report-dir", "d", "--report-dir", "e"}, "--report-dir is given twice"},
      {{"--report-dir", "d", "--report", "a.jsonl"},
       "a run writes one report: --report and --report-dir do not go together"},
      {{"--undo", "r.jsonl", "--report-dir", "d"},
       "--undo writes no report of its own: --undo and --report-dir do not go together"},
      // After "--" a DOS switch is a directory, and counts as ever.
      {{"/bf4", "--", "a", "/no1"}, "three parameters without /no1: '/bf4' 'a' '/no1'" + three},
      {{"--dry-run=yes"}, "'--dry-run=yes': --dry-run takes no value"},
      {{"--report"}, "--report needs a file name: --report FILE or --report=FILE"},
      {{"--undo"}, "--undo needs a file name: --undo FILE or --undo=FILE"},
      {{"--report="}, "--report was given an empty file name"},
      {{"--report", ""}, "--report was given an empty file name"},
      {{"--report", "a.jsonl", "--report", ""}, "--report was given an empty file name"},
      // A report name that is an option, and a second report.
      {{"--report", "--dry-run", "game1"},
       "--report takes '--dry-run' for its file, which is an option; a file of that name is "
       "reached as ./--dry-run"},
      {{"--report=--dry-run"},
       "--report takes '--dry-run' for its file, which is an option; a file of that name is "
       "reached as ./--dry-run"},
      {{"--report", "a.jsonl", "--report", "b.jsonl"}, "--report is given twice"},
      {{"--report=a.jsonl", "--report=a.jsonl"}, "--report is given twice"},
      {{"--undo", "r.jsonl", "--report", "a.jsonl"},
       "--undo writes no report of its own: --undo and --report do not go together"},
      // The mode of --break-free.
      {{"--break-free"}, "--break-free needs its mode: --break-free=N, N from 0 to 6"},
      {{"--break-free", "4"}, "--break-free needs its mode: --break-free=N, N from 0 to 6"},
      {{"--break-free=7"}, "'--break-free=7': --break-free takes a mode from 0 to 6"},
      {{"--break-free="}, "'--break-free=': --break-free takes a mode from 0 to 6"},
      {{"--break-free=44"}, "'--break-free=44': --break-free takes a mode from 0 to 6"},
      // Long options do not count, the rest still does.
      {{"--dry-run", "a", "b", "/tcs"}, "three parameters without /no1: 'a' 'b' '/tcs'" + three},
  };
  for (const Case& c : cases) {
    // The first parameter is enough as a label, and safe to take, since no row of this table is
    // empty.
    SCOPED_TRACE(c.parameters.front());
    auto parsed = std::make_unique<Parsed>();
    const CommandLine line =
        ParseCommandLine(parsed->settings, parsed->platform.files, c.parameters);
    EXPECT_EQ(line.action, CommandLineAction::kShowUsage);
    EXPECT_EQ(line.refusal.code, kShowedUsage);
    EXPECT_EQ(line.refusal.reason, "command line refused: " + c.rule);
  }
  // The counterpart to the refusals: the same number of parameters passes with /no1, even in the
  // last place. The switch is not taken for a directory, so "b" is still the match directory and
  // "a" the game directory.
  auto accepted = Parse({"a", "b", "/no1"});
  EXPECT_EQ(ToLowerAscii(accepted->settings.typed_match_dir), "b\\");
  EXPECT_EQ(ToLowerAscii(accepted->settings.typed_game_dir), "a\\");
}

// Follows a refusal to the end of the run: the exit code is 255, the screen is in the console's
// output, and the rule stands alone in the diagnostics, compared exactly so that a second line
// there would fail the test.
TEST(ParseCommandLine, ShowUsageEndsWith255AfterTheScreen) {
  auto parsed = std::make_unique<Parsed>();
  // Made after `parsed`, whose platform gives it its services, and therefore destroyed before it.
  RunState state(parsed->platform.Services());
  // ShowUsage runs first, as the argument of Abort, and passes on the end that it was given. The
  // two checks below read what this line has written.
  EXPECT_EQ(Abort(state, ShowUsage(parsed->platform.console, CommandLineRefusal("a rule"))), 255);
  EXPECT_NE(parsed->platform.console.output.find("Usage: Skyhaul"), std::string::npos);
  EXPECT_EQ(parsed->platform.console.diagnostics, "skyhaul: command line refused: a rule\n");
}

// The long forms of the switches, taken out before the parameters are
// counted; of a mode given both ways, the leftmost wins.
TEST(ParseCommandLine, LongFormsOfTheSwitches) {
  struct Case {
    std::vector<std::string> parameters;
    bool one_engine_tow;
    bool tow_cloaked_ships;
    int16_t break_free_mode;
    const char* match_dir;
    const char* game_dir;
  };
  // The leftmost mode wins whichever way it is spelled: "/bf2" before "--break-free=4" leaves 2,
  // and the reverse order leaves 4. In the last row the long option is not counted, so /no1, "a"
  // and "b" are three parameters and /no1 admits them. The rows with two directories also show
  // that long options may stand before, between or after them.
  const Case cases[] = {
      {{"--no-one-engine"}, false, false, 0, "", "..\\"},
      {{"--tow-cloaked"}, true, true, 0, "", "..\\"},
      {{"--break-free=4"}, true, false, 4, "", "..\\"},
      {{"--break-free=0"}, true, false, 0, "", "..\\"},
      {{"--break-free=6", "game1"}, true, false, 6, "game1\\", ""},
      {{"--break-free=4", "--tow-cloaked", "/srv/games", "/srv/games/game1"},
       true,
       true,
       4,
       "/srv/games/game1\\",
       "/srv/games\\"},
      {{"/srv/games", "--no-one-engine", "/srv/games/game1", "--break-free=5", "--tow-cloaked"},
       false,
       true,
       5,
       "/srv/games/game1\\",
       "/srv/games\\"},
      {{"--break-free=4", "/bf2"}, true, false, 4, "", "..\\"},
      {{"/bf2", "--break-free=4"}, true, false, 2, "", "..\\"},
      {{"/bf2", "--break-free=4", "/bf3"}, true, false, 2, "", "..\\"},
      {{"game1", "--break-free=4", "/bf3"}, true, false, 4, "game1\\", ""},
      {{"--break-free=1", "--break-free=3"}, true, false, 1, "", "..\\"},
      {{"--no-one-engine", "/no1", "a", "b"}, false, false, 0, "b\\", "a\\"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& p : c.parameters) name += p + " ";
    SCOPED_TRACE(name);
    auto parsed = std::make_unique<Parsed>();
    const CommandLine line =
        ParseCommandLine(parsed->settings, parsed->platform.files, c.parameters);
    // Ends the test at the first row that is refused and prints the rule, as the settings of a
    // refused command line would say nothing about the long forms.
    ASSERT_EQ(line.action, CommandLineAction::kRun) << line.refusal.reason;
    const Settings& s = parsed->settings;
    EXPECT_EQ(s.OneEngineTow, c.one_engine_tow);
    EXPECT_EQ(s.TowCloakedShips, c.tow_cloaked_ships);
    EXPECT_EQ(s.BreakFreeMode, c.break_free_mode);
    EXPECT_EQ(ToLowerAscii(s.typed_match_dir), c.match_dir);
    EXPECT_EQ(ToLowerAscii(s.typed_game_dir), c.game_dir);
  }
}

// A request for help is honoured beside everything that would otherwise refuse the line or ask for
// another screen: an unknown option, too many parameters, '?' and --version. Its place among the
// parameters does not matter.
TEST(ParseCommandLine, HelpWinsOverEverythingElse) {
  for (const std::vector<std::string>& parameters :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"/bf4", "--help", "game1"},
                                             {"--help", "?"},
                                             {"--bogus", "--help"},
                                             {"a", "b", "c", "d", "--help"},
                                             {"--version", "--help"}}) {
    auto parsed = std::make_unique<Parsed>();
    EXPECT_EQ(ParseCommandLine(parsed->settings, parsed->platform.files, parameters).action,
              CommandLineAction::kShowHelp);
  }
}

// The "--" itself is taken out, and what follows it is neither a switch, a long option nor a
// request for help. The count still applies: /no1, "-bf4" and "?" are three parameters, admitted
// by the /no1 that stands before the "--".
TEST(ParseCommandLine, EveryParameterAfterTheEndOfTheOptionsIsADirectory) {
  auto parsed = std::make_unique<Parsed>();
  const CommandLine line = ParseCommandLine(parsed->settings, parsed->platform.files,
                                            {"--no-wait", "/no1", "--strict", "--", "-bf4", "?"});
  ASSERT_EQ(line.action, CommandLineAction::kRun) << line.refusal.reason;
  const Settings& s = parsed->settings;
  EXPECT_TRUE(s.no_wait);
  EXPECT_TRUE(s.strict);
  // Given before the "--", so it still acts as a switch, while the "-bf4" after it leaves the mode
  // at 0.
  EXPECT_FALSE(s.OneEngineTow);
  EXPECT_EQ(s.BreakFreeMode, 0);
  EXPECT_EQ(s.typed_game_dir, "-bf4\\");
  EXPECT_EQ(s.typed_match_dir, "?\\");
  // The count includes the directories after "--", but the list leaves them out, so the two may
  // differ.
  EXPECT_EQ(line.directory_count, 2U);
  EXPECT_TRUE(line.directories.empty());  // meant as directories: no warning for them
  // Parses into the settings that the first call has filled, so only what this command line gives
  // itself is checked below. "--help" is a directory here and brings up no help.
  const CommandLine dir = ParseCommandLine(parsed->settings, parsed->platform.files,
                                           {"--report-dir=r", "--", "--help"});
  ASSERT_EQ(dir.action, CommandLineAction::kRun) << dir.refusal.reason;
  EXPECT_EQ(parsed->settings.report_dir, "r");
  EXPECT_EQ(parsed->settings.typed_match_dir, "--help\\");
}

// "-Bf4x" has a letter too many for a switch, so it is a directory. It is listed with its case
// kept and without an added backslash, while the real switch /no1 is left out of the list.
TEST(ParseCommandLine, QuietAndTheDirectoriesAsTyped) {
  auto quiet = std::make_unique<Parsed>();
  const CommandLine line = ParseCommandLine(quiet->settings, quiet->platform.files,
                                            {"--quiet", "-Bf4x", "/no1", "Game1"});
  ASSERT_EQ(line.action, CommandLineAction::kRun);
  EXPECT_TRUE(quiet->settings.quiet);
  EXPECT_EQ(line.directories, (std::vector<std::string>{"-Bf4x", "Game1"}));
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
  // --report takes the parameter after it as its file, so "Out/R.json" is not counted as a
  // directory and "game1" remains the only one. "./--dry-run" is accepted as a file name and does
  // not turn on the dry run, and "-" is handed on as it is.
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
    const Settings& s = parsed->settings;
    EXPECT_EQ(s.dry_run, c.dry_run);
    // Compared without lowering: the report's name keeps the case in which it was typed.
    EXPECT_EQ(s.report_file, c.report);
    EXPECT_EQ(s.BreakFreeMode, c.mode);
    EXPECT_EQ(ToLowerAscii(s.typed_match_dir), c.match_dir);
    EXPECT_EQ(ToLowerAscii(s.typed_game_dir), c.game_dir);
  }
}

// --version is found among switches and directories alike. It gives way only where a '?' or --help
// is present, as the tests above show.
TEST(ParseCommandLine, VersionIsAskedForAnywhere) {
  for (const std::vector<std::string>& parameters :
       std::vector<std::vector<std::string>>{{"--version"}, {"/bf4", "--version", "game1"}}) {
    auto parsed = std::make_unique<Parsed>();
    EXPECT_EQ(ParseCommandLine(parsed->settings, parsed->platform.files, parameters).action,
              CommandLineAction::kShowVersion);
  }
  // The same directory without --version is parsed as usual.
  EXPECT_EQ(ToLowerAscii(Parse({"game1"})->settings.typed_match_dir), "game1\\");
}

}  // namespace
