// --help, --quiet and the lines on standard error, through the built program
// on every platform (on Windows under Wine).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

// Runs the built program in scratch directories and compares its exit code, screen, standard error
// and the files it leaves with exact expected text. The help tests check one text twice, first by
// its marks and then line by line, so a change to the help has to be made in both. The quiet test
// sets a quiet run against a loud run of the same game, then goes on with a dry run and a failure.
// Every test makes its own directories, so the tests need no order among themselves; within a
// test, later runs may build on what earlier ones left.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character after the last match began, so overlapping matches count too:
  // "aa" is found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// --help: on standard output, a line for each DOS switch and each long
// option, the exit code 0, and no file touched.
TEST(Help, ListsEverySwitchAndOptionAndEndsWithZero) {
  ScratchDir dir;
  const RunResult help = RunSkyhaulBinary(In(dir.path(), {"--help"}));
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.errors, "");
  // Given position 0, rfind can match only at the very start, so 0 means that the screen begins
  // with this text; anything else gives npos.
  EXPECT_EQ(help.screen.rfind("Usage: skyhaul [OPTION]... [/no1] [/tcs] [/bfX]\n", 0), 0U)
      << help.screen;
  for (const char* entry :
       {"/no1 ", "/tcs ", "/bfX ", "?, /?, -h ", "--no-one-engine ", "--tow-cloaked ",
        "--break-free=N ", "--dry-run ", "--report FILE ", "--undo REPORT ", "--picture PAGE ",
        "--player N ", "--from-report REPORT\n", "--quiet ", "--version ", "--help "}) {
    // The newline and two spaces tie an entry to the start of its line, so a name inside another
    // text, such as "with --picture:" or "(--dry for --dry-run)", is not counted.
    EXPECT_EQ(Count(help.screen, "\n  " + std::string(entry)), 1U) << entry;
  }
  // Lines that an 80-column console shows as they are.
  for (const std::string& line : SplitLines(help.screen)) EXPECT_LT(line.size(), 80U) << line;
    // A host's command line in this system's own paths, and where the manual is.
#ifdef _WIN32
  const std::string example =
      "  C:\\Skyhaul\\skyhaul.exe --strict --no-wait --break-free=4 --tow-cloaked\n"
      "          C:\\Games C:\\Games\\Game1\n";
  const std::string manual = "The manual: README.txt, beside skyhaul.exe.\n";
  EXPECT_EQ(help.screen.find("/srv/"), std::string::npos) << help.screen;
#else
  const std::string example =
      "  skyhaul --strict --no-wait --break-free=4 --tow-cloaked \\\n"
      "          /srv/games /srv/games/game1\n";
  const std::string manual = "The manual: man skyhaul.\n";
#endif
  // The example is joined to the text on both sides, so a line added or lost at either end makes
  // the count 0.
  EXPECT_EQ(Count(help.screen, "not counted:\n" + example + "The last directory"), 1U)
      << help.screen;
  EXPECT_TRUE(help.screen.ends_with(manual)) << help.screen;
  // A run that got as far as looking for ship.hst would leave a Skyhaul.log even in this empty
  // directory.
  EXPECT_TRUE(EntriesOf(dir.path()).empty());
  // Wherever it stands, and whatever else the command line holds.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"/bf4", "--help", "game1"}, {"--bogus", "--help"}, {"a", "b", "c", "d", "--help"}}) {
    // Without --help, the unknown option would be refused, so the whole command line has to be
    // looked through before anything in it is judged.
    const RunResult again = RunSkyhaulBinary(In(dir.path(), arguments));
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.screen, help.screen);
  }
  EXPECT_TRUE(EntriesOf(dir.path()).empty());
}

// --help, line by line: every switch and option in its place, each text
// from column 19.
TEST(Help, TheWholeText) {
  ScratchDir dir;
  const RunResult help = RunSkyhaulBinary(In(dir.path(), {"--help"}));
  ASSERT_EQ(help.exit_code, 0);
  // Names of up to 16 characters, such as "--report-dir DIR", fit before the text with two spaces
  // ahead and one behind (2 + 16 + 1 = 19). "--from-report REPORT" has 20, so its text goes on the
  // next line.
  std::vector<std::string> expected = {
      "Usage: skyhaul [OPTION]... [/no1] [/tcs] [/bfX]",
      "               [[game_directory] match_directory]",
      "Settles the tow orders of a VGA Planets game before the host program runs.",
      "",
      "The switches of the DOS program (also with '-', in any case):",
      "  /no1             OneEngineTow off: a ship with a one-engine hull may not tow",
      "  /tcs             TowCloakedShips on: foreign cloaked ships may be towed",
      "  /bfX             break-free mode X, 0 to 6: 1-3 TimHost, 4 PHost 2, 5 PHost 3",
      "  ?, /?, -h        the usage screen of the DOS program (exit code 255)",
      "",
      "Long options, not counted among the three parameters:",
      "  --no-one-engine  as /no1",
      "  --tow-cloaked    as /tcs",
      "  --break-free=N   as /bfN, N from 0 to 6",
      "  --dry-run        show the decisions; write neither ship.hst nor Skyhaul.log",
      "  --report FILE    write the run as JSON Lines to FILE ('-': standard output)",
      "  --report-dir DIR write the report into DIR, named by the run's start",
      "  --undo REPORT    take back the run that wrote REPORT",
      "  --picture PAGE   write a page of the run for a browser to PAGE",
      "  --player N       with --picture: player N's decisions alone, N from 1 to 11",
      "  --from-report REPORT",
      "                   with --picture: the page of REPORT's run, without a run",
      "  --quiet          nothing on the screen unless the run fails",
      "  --no-wait        no key wait after a failure",
      "  --strict         refuse the run where a warning would be given",
      "  --version        print the version and exit",
      "  --help           print this help and exit",
      "  --               the end of the options: each parameter after it names a",
      "                   directory, even one that starts with '-' or '/'",
      "",
      "At most three parameters are taken, three only when one is /no1: on a host's",
      "command line give the switches in their long forms, which are not counted:",
#ifdef _WIN32
      "  C:\\Skyhaul\\skyhaul.exe --strict --no-wait --break-free=4 --tow-cloaked",
      "          C:\\Games C:\\Games\\Game1",
#else
      "  skyhaul --strict --no-wait --break-free=4 --tow-cloaked \\",
      "          /srv/games /srv/games/game1",
#endif
      "The last directory is the match directory, the one before it the game",
      "directory (by default its parent). The files are searched for in the match",
      "directory, the game directory, then the current directory. A failure ends",
      "with an exit code from 10 to 28 and says why on standard error; a command line",
      "refused ends with 255. Long options are taken only as written in full: an",
      "abbreviation (--dry for --dry-run) is refused.",
#ifdef _WIN32
      "The manual: README.txt, beside skyhaul.exe.",
#else
      "The manual: man skyhaul.",
#endif
  };
  // Number and order of the lines count as well: a new option needs its line here at the same
  // place as in the help.
  EXPECT_EQ(ScreenLines(help.screen), expected);
}

// --quiet: nothing on the screen, the log as ever; a failure shows its block.
TEST(Quiet, NothingOnTheScreenUnlessTheRunFails) {
  ScratchDir loud;
  WriteGameInto(OverviewGame(), loud.path());
  const RunResult shown = RunSkyhaulBinary(In(loud.path(), {"--report", "r.jsonl"}));
  ASSERT_EQ(shown.exit_code, 0);
  // A second directory with the same game is needed because a run rewrites ship.hst: the quiet run
  // must start from the same bytes as the loud one.
  ScratchDir dir;
  WriteGameInto(OverviewGame(), dir.path());
  const RunResult quiet = RunSkyhaulBinary(In(dir.path(), {"--quiet", "--report", "r.jsonl"}));
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.screen, "");
  EXPECT_EQ(quiet.errors, "");
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), LogWithoutTime(loud / "Skyhaul.log"));
  // Equal logs could both be wrong in the same way, so the content is checked too.
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), Join(kOpeningLine, kOverviewDecisions));
  EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), ReadFileBytes(loud / "ship.hst"));
  const std::string report = ReadFileText(dir / "r.jsonl");
  EXPECT_EQ(Count(report, "{\"record\":\"decision\""), 2U) << report;
  // Compared from the first decision on, because the report also holds the time its run started.
  // With no decision record, find gives npos and substr throws, which fails the test.
  EXPECT_EQ(report.substr(report.find("{\"record\":\"decision\"")),
            ReadFileText(loud / "r.jsonl").substr(report.find("{\"record\":\"decision\"")));

  // This run starts from the ship.hst that the quiet run has already settled, which is why it
  // counts 1 decision and not the 2 above. Its summary goes to standard error, so --quiet does not
  // hold it back.
  const RunResult dry = RunSkyhaulBinary(In(dir.path(), {"--quiet", "--dry-run"}));
  EXPECT_EQ(dry.exit_code, 0);
  EXPECT_EQ(dry.screen, "");
  EXPECT_EQ(dry.errors,
            "skyhaul: dry run: nothing was written; a real run would make 1 decision\n");

  // Left empty, so that the search for ship.hst fails and the run ends with 10.
  ScratchDir failing;
  const RunResult failed = RunSkyhaulBinary(In(failing.path(), {"--quiet"}));
  EXPECT_EQ(failed.exit_code, 10);
  EXPECT_EQ(failed.screen,
            "\nError opening file 'ship.hst'.\nProgram aborted!\nPress any key to continue ...\n");
  // The log keeps its opening line, which the quiet screen leaves out, and lacks the key prompt
  // that the screen shows.
  EXPECT_EQ(LogWithoutTime(failing / "Skyhaul.log"),
            Join(kOpeningLine, {"", "Error opening file 'ship.hst'.", "Program aborted!"}));
  EXPECT_EQ(failed.errors.rfind("skyhaul: cannot open ship.hst: ", 0), 0U) << failed.errors;
}

// The lines on standard error in this platform's words: one each, naming
// every place searched once: run from the match directory, that is the
// current directory too.
TEST(Reasons, OneLineEachInThisPlatformsWords) {
  ScratchDir dir;
  const RunResult missing = RunSkyhaulBinary(In(dir.path()));
  EXPECT_EQ(missing.exit_code, 10);
  EXPECT_EQ(missing.errors.rfind("skyhaul: cannot open ship.hst: ", 0), 0U) << missing.errors;
  // Three places are searched, but the match directory and the current one are the same here,
  // which leaves two: this directory and its parent, the default game directory.
  EXPECT_EQ(Count(missing.errors, "ship.hst: missing"), 2U) << missing.errors;
  EXPECT_EQ(Count(missing.errors, "\n"), 1U) << missing.errors;
  EXPECT_EQ(missing.errors.back(), '\n');

  // There is still no ship.hst here, so 255 instead of 10 shows that the command line is refused
  // before the files are searched for.
  const RunResult refused = RunSkyhaulBinary(In(dir.path(), {"--dryrun"}));
  EXPECT_EQ(refused.exit_code, 255);
  EXPECT_EQ(refused.errors,
            "skyhaul: command line refused: unknown option '--dryrun'; did you mean --dry-run?\n");

  // Written only now, since the first run needed the file to be missing.
  WriteGameInto(OverviewGame(), dir.path());
  // 7 is beyond the range of /bf, so "/bf7" becomes the game directory and "." the match
  // directory. The game's files are found in ".", and the run still ends with 0.
  const RunResult warned = RunSkyhaulBinary(In(dir.path(), {"/bf7", "."}));
  EXPECT_EQ(warned.exit_code, 0) << warned.screen;
  EXPECT_EQ(warned.errors, "skyhaul: warning: '/bf7' is taken as a directory; /bf takes 0 to 6\n");
}

}  // namespace
