// What the built program says on standard error, read apart from its
// screen: for every failure with an exit code, what failed, where (the path
// as tried, absolute) and why; the rule that refused a command line; a
// warning for a switch taken as a directory; and the last line of a dry
// run. The screen keeps its exact text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <regex>
#include <set>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#include "tests/support/entries_posix.h"

namespace {

// The sample game as a host lays it out: ship.hst in the match directory
// games/game1, hullspec.dat in the game directory games, and the run
// started from a third directory, elsewhere.
struct Layout {
  // The checks are EXPECT because gtest's ASSERT macros return from the function and cannot stand
  // in a constructor; a failed step is reported and the test runs on. The game is written whole
  // into games/game1 and hullspec.dat then moved up, so a run on this layout has to look beyond
  // the match directory to find it.
  Layout() {
    EXPECT_TRUE(MakeDirectory(dir / "games"));
    EXPECT_TRUE(MakeDirectory(dir / "games/game1"));
    EXPECT_TRUE(MakeDirectory(dir / "elsewhere"));
    WriteGameInto(SampleGame(), dir / "games/game1");
    EXPECT_EQ(
        ::rename((dir / "games/game1/hullspec.dat").c_str(), (dir / "games/hullspec.dat").c_str()),
        0);
  }
  std::string match() const { return dir / "games/game1"; }
  // Starts the program in elsewhere, so relative names such as r.jsonl land there and not beside
  // the game. The match directory is not added: callers pass it themselves. The method is const
  // although a run may rewrite the files below dir.
  RunResult Run(std::vector<std::string> arguments) const {
    return RunSkyhaulBinary(In(dir / "elsewhere", std::move(arguments)));
  }

  ScratchDir dir;
};

// Fills in the scratch directory, which differs from run to run, so that whole lines can be
// compared exactly. With dir "/t", "{dir}/a; {dir}/b" becomes "/t/a; /t/b".
std::string WithDir(std::string text, const std::string& dir) {
  for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
    text.replace(at, 5, dir);
    // Goes on behind the inserted path, so its own text is not searched again; a path that held
    // "{dir}" would otherwise be expanded without end.
    at += dir.size();
  }
  return text;
}

// Run from the match directory, which is also the current directory: each
// place once, the game directory by its own name rather than as "..".
TEST(Reasons, EachPlaceSearchedOnceByItsTidyPath) {
  // Three places are searched for a game file: the match directory, the game directory and the
  // current directory. Here the first and the last are the same, so the expected line names two
  // places, and the exact comparison fails if a third or a ".." turns up.
  Layout layout;
  ASSERT_EQ(::unlink((layout.match() + "/ship.hst").c_str()), 0);
  RunResult result = RunSkyhaulBinary(In(layout.match()));
  EXPECT_EQ(result.exit_code, 10);
  EXPECT_EQ(result.errors, WithDir("skyhaul: cannot open ship.hst: {dir}/games/game1/ship.hst: "
                                   "missing; {dir}/games/ship.hst: missing\n",
                                   layout.dir.path()));
}

// Only the beginning of the usage screen, for prefix checks: rfind(kUsageStart, 0) can match at
// position 0 alone.
const std::string kUsageStart =
    "\nSkyhaul is a host tool for VGA Planets with thanks to the game's author.\n";

// A failed ASSERT leaves only this function, not the lambda that called it, so the case goes on
// with the failure recorded.
void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }

// Every failure of the game's files, the log and the report that a host
// meets: one line each, and the screen and the log as they always were.
TEST(Reasons, EachFailureSaysWhatFailedWhereAndWhy) {
  // One row of the failure table. prepare damages a fresh Layout before the program starts, and
  // line is the whole of standard error but for its newline.
  struct Case {
    const char* name;
    std::function<void(const Layout&)> prepare;
    std::vector<std::string> arguments;  // after these, the match directory
    long file_size_limit;
    int exit_code;
    const char* line;  // on standard error; {dir} is the scratch directory
  };
  // Makes a prepare step that deletes one file. The returned lambda keeps only the pointer, which
  // stays valid because the rows pass string literals.
  const auto remove = [](const char* place) {
    return [place](const Layout& l) { ASSERT_EQ(::unlink((l.dir / place).c_str()), 0); };
  };
  const Case cases[] = {
      {"no ship.hst anywhere",
       remove("games/game1/ship.hst"),
       {},
       0,
       10,
       "skyhaul: cannot open ship.hst: {dir}/games/game1/ship.hst: missing; "
       "{dir}/games/ship.hst: missing; {dir}/elsewhere/ship.hst: missing"},
      {"ship.hst read-only, a directory, a FIFO",
       [](const Layout& l) {
         // Each of the three places gets an obstacle of its own, so the expected line shows a
         // separate reason for each, in the order searched: match, game and current directory.
         ASSERT_EQ(::chmod((l.dir / "games/game1/ship.hst").c_str(), 0444), 0);
         ASSERT_TRUE(MakeDirectory(l.dir / "games/ship.hst"));
         MakeFifo(l.dir / "elsewhere/ship.hst");
       },
       {},
       0,
       10,
       "skyhaul: cannot open ship.hst: {dir}/games/game1/ship.hst: present, but no one may write "
       "it (it is read-only); {dir}/games/ship.hst: present, but not a regular file; "
       "{dir}/elsewhere/ship.hst: present, but not a regular file"},
      {"ship.hst one byte short",
       [](const Layout& l) {
         // One byte below the 53502 that the expected line names. The file is found and opened, so
         // the code is 11 for reading and not 10 for opening.
         ASSERT_EQ(::truncate((l.dir / "games/game1/ship.hst").c_str(), 53501), 0);
       },
       {},
       0,
       11,
       "skyhaul: cannot read ship.hst: {dir}/games/game1/ship.hst: it holds 53501 bytes, fewer "
       "than the 53502 it must hold"},
      {"no hullspec.dat anywhere",
       remove("games/hullspec.dat"),
       {},
       0,
       13,
       "skyhaul: cannot open hullspec.dat: {dir}/games/game1/hullspec.dat: missing; "
       "{dir}/games/hullspec.dat: missing; {dir}/elsewhere/hullspec.dat: missing"},
      {"hullspec.dat short",
       [](const Layout& l) {
         // Again one byte too few, 6299 of 6300. As with ship.hst, a short file has another code
         // than a missing one: 14 and not 13.
         ASSERT_EQ(::truncate((l.dir / "games/hullspec.dat").c_str(), 6299), 0);
       },
       {},
       0,
       14,
       "skyhaul: cannot read hullspec.dat: {dir}/games/hullspec.dat: it holds 6299 bytes, fewer "
       "than the 6300 it must hold"},
      {"a directory in the log's place",
       [](const Layout& l) { ASSERT_TRUE(MakeDirectory(l.dir / "games/game1/Skyhaul.log")); },
       {},
       0,
       15,
       "skyhaul: cannot create Skyhaul.log: {dir}/games/game1/Skyhaul.log: present, but not a "
       "regular file"},
      {"the same in a dry run",
       [](const Layout& l) { ASSERT_TRUE(MakeDirectory(l.dir / "games/game1/Skyhaul.log")); },
       {"--dry-run"},
       0,
       15,
       "skyhaul: a real run could not create Skyhaul.log: {dir}/games/game1/Skyhaul.log: "
       "present, but not a regular file"},
      {"the log beyond the file-size limit",
       [](const Layout&) {},
       {},
       100,
       16,
       "skyhaul: cannot write Skyhaul.log: {dir}/games/game1/Skyhaul.log: File too large"},
      {"ship.hst beyond the file-size limit",
       [](const Layout&) {},
       {},
       20000,
       12,
       "skyhaul: cannot write ship.hst: {dir}/games/game1/ship.hst: the file-size limit of this "
       "process is below its 53502 bytes"},
      {"a report in a directory that is missing",
       [](const Layout&) {},
       {"--report", "nowhere/r.jsonl"},
       0,
       25,
       "skyhaul: cannot write the report: {dir}/elsewhere/nowhere/.report.skyhaul-1: its "
       "directory is missing"},
      {"a report where a directory is",
       [](const Layout& l) { ASSERT_TRUE(MakeDirectory(l.dir / "elsewhere/r.jsonl")); },
       {"--report", "r.jsonl"},
       0,
       25,
       "skyhaul: cannot write the report: {dir}/elsewhere/r.jsonl: present, but not a regular "
       "file"},
      {"a report to a FIFO that nobody reads",
       [](const Layout& l) { MakeFifo(l.dir / "elsewhere/r.fifo"); },
       {"--report", "r.fifo"},
       0,
       25,
       "skyhaul: cannot write the report: {dir}/elsewhere/r.fifo: nobody reads it"},
      {"a report to a socket that nobody listens on",
       [](const Layout& l) { ASSERT_TRUE(MakeUnheardSocket(l.dir / "elsewhere/r.sock")); },
       {"--report", "r.sock"},
       0,
       25,
       "skyhaul: cannot write the report: {dir}/elsewhere/r.sock: nobody reads it"},
      {"a report to a descriptor the run was not started with",
       [](const Layout&) {},
       {"--report", "/dev/fd/9"},
       0,
       25,
       "skyhaul: cannot write the report: /dev/fd/9: no descriptor that Skyhaul was started "
       "with, open for writing"},
      {"a report named through . and ..",
       [](const Layout&) {},
       {"--report", "../elsewhere/./nowhere/../nowhere//r.jsonl"},
       0,
       25,
       "skyhaul: cannot write the report: {dir}/elsewhere/nowhere/.report.skyhaul-1: its "
       "directory is missing"},
      {"no ship.hst, the game directory named through . and ..",
       [](const Layout& l) {
         // With ship.hst gone the error has to list the places searched, which shows how the typed
         // game directory is printed. From elsewhere, "../games/./empty/.." leads to games, so the
         // line equals that of the first row.
         ASSERT_EQ(::unlink((l.dir / "games/game1/ship.hst").c_str()), 0);
         // The directory must exist, since the system follows "empty/.." only through a real
         // directory.
         ASSERT_TRUE(MakeDirectory(l.dir / "games/empty"));
       },
       {"../games/./empty/.."},
       0,
       10,
       "skyhaul: cannot open ship.hst: {dir}/games/game1/ship.hst: missing; "
       "{dir}/games/ship.hst: missing; {dir}/elsewhere/ship.hst: missing"},
      {"a report named as a game file",
       [](const Layout&) {},
       {"--report", "x/SHIP.HST"},
       0,
       25,
       "skyhaul: cannot write the report: {dir}/elsewhere/x/SHIP.HST: a report never takes the "
       "name of ship.hst, "
       "hullspec.dat, Skyhaul.log or of a run's temporary file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout;
    c.prepare(layout);
    // Read after prepare, which may itself have shortened the file, so that the comparison at the
    // end shows only what the run did.
    const std::vector<uint8_t> before = ReadFileBytes(layout.match() + "/ship.hst");
    RunOptions options = In(layout.dir / "elsewhere", c.arguments);
    // The match directory goes last, behind an option and its value or behind a game directory, as
    // the command line expects it.
    options.arguments.push_back(layout.match());
    // The limit decides which file fails. At 100 bytes the log is the first to hit it, which gives
    // 16; at 20000 the log still fits but the 53502 bytes of ship.hst do not, which gives 12.
    options.file_size_limit = c.file_size_limit;
    RunResult result = RunSkyhaulBinary(options);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.screen;
    // Equality and not a search: a second line or a stray warning fails the case too.
    EXPECT_EQ(result.errors, WithDir(c.line, layout.dir.path()) + "\n");
    // The screen is the program's own, ending in its error block.
    EXPECT_EQ(result.screen.find("skyhaul:"), std::string::npos) << result.screen;
    const std::string block = "\nProgram aborted!\nPress any key to continue ...\n";
    // The last occurrence of the block must begin exactly its own length before the end, so
    // nothing may follow it on the screen.
    EXPECT_EQ(result.screen.rfind(block), result.screen.size() - block.size()) << result.screen;
    // Holds for the late failures too: a run that cannot save or cannot write its report leaves
    // the ships as they were.
    EXPECT_EQ(ReadFileBytes(layout.match() + "/ship.hst"), before);
  }
}

// What this user may not write, and a directory it may not write in.
TEST(Reasons, WhatThisUserMayNotWrite) {
  if (RunningAsRoot() && !UnprivilegedRunsPossible()) {
    GTEST_SKIP() << "as root, this needs setpriv and the user nobody";
  }
  Layout layout;
  // The user nobody has to pass through the scratch directory to reach the game, so it is opened
  // for searching by others; without that the run would fail for another reason.
  ASSERT_EQ(::chmod(layout.dir.path().c_str(), 0755), 0);
  for (const char* place : {"games", "games/game1", "elsewhere"}) {
    ASSERT_EQ(::chmod((layout.dir / place).c_str(), 0755), 0);
  }
  // Readable by all but writable by the owner only. When the tests run as root this is what makes
  // ship.hst unusable to nobody in the last part.
  ASSERT_EQ(::chmod((layout.match() + "/ship.hst").c_str(), 0644), 0);
  ASSERT_EQ(::chmod((layout.dir / "games/hullspec.dat").c_str(), 0644), 0);
  // Root's directory is shut to the user nobody; one's own, to oneself.
  if (!RunningAsRoot()) {
    ASSERT_EQ(::chmod(layout.match().c_str(), 0555), 0);
  }
  RunOptions options = In(layout.dir / "elsewhere", {layout.match()});
  options.unprivileged = true;
  RunResult result = RunSkyhaulBinary(options);
  // As root, ship.hst is already unwritable for nobody at this point, yet the code is 15 and not
  // 10: the log is settled before the game files are opened.
  EXPECT_EQ(result.exit_code, 15) << result.screen;
  EXPECT_EQ(result.errors, WithDir("skyhaul: cannot create Skyhaul.log: "
                                   "{dir}/games/game1/Skyhaul.log: its directory may not be "
                                   "written (Permission denied)\n",
                                   layout.dir.path()));
  // Only the arguments change; the user stays the same. A dry run must meet the same obstacle with
  // the same code, though it would not have created the log.
  options.arguments = {"--dry-run", layout.match()};
  result = RunSkyhaulBinary(options);
  EXPECT_EQ(result.exit_code, 15) << result.screen;
  EXPECT_EQ(result.errors, WithDir("skyhaul: a real run could not create Skyhaul.log: "
                                   "{dir}/games/game1/Skyhaul.log: its directory may not be "
                                   "written (Permission denied)\n",
                                   layout.dir.path()));
  // Removes the obstacle to the log, so that the next run gets as far as ship.hst.
  ASSERT_EQ(::chmod(layout.match().c_str(), 0777), 0);
  // Where the log may be made, a ship.hst of another user is no game file.
  if (!RunningAsRoot()) return;  // the files are this user's own
  options.arguments = {layout.match()};
  result = RunSkyhaulBinary(options);
  EXPECT_EQ(result.exit_code, 10) << result.screen;
  EXPECT_EQ(result.errors,
            WithDir("skyhaul: cannot open ship.hst: {dir}/games/game1/ship.hst: present, but this "
                    "user may not write it (Permission denied); {dir}/games/ship.hst: missing; "
                    "{dir}/elsewhere/ship.hst: missing\n",
                    layout.dir.path()));
}

// The usage screen as '?' shows it, and a line that names the rule.
TEST(Reasons, ARefusedCommandLineNamesItsRule) {
  struct Case {
    std::vector<std::string> arguments;
    const char* rule;  // after "skyhaul: command line refused: "; "" for none
  };
  // In the row with the long name, a slash and 120 letters make 121 typed characters, while the
  // expected line counts 122. The rows with three parameters show that /bf4 and /tcs count like
  // directories.
  const Case cases[] = {
      {{"/?"}, ""},
      {{"?"}, ""},
      {{"/bf4", "/srv/games", "/srv/games/game1"},
       "three parameters without /no1: '/bf4' '/srv/games' '/srv/games/game1'; three are taken "
       "only when one of them is /no1, and the long forms --no-one-engine, --tow-cloaked and "
       "--break-free=N are not counted"},
      {{"/bf4", "/tcs", "game1"},
       "three parameters without /no1: '/bf4' '/tcs' 'game1'; three are taken only when one of "
       "them is /no1, and the long forms --no-one-engine, --tow-cloaked and --break-free=N are "
       "not counted"},
      {{"/no1", "/tcs", "/bf4", "a", "b"},
       "five parameters, and at most three are taken: '/no1' '/tcs' '/bf4' 'a' 'b'; options that "
       "start with -- are not counted"},
      {{"/" + std::string(120, 'd')},
       "the match directory has 122 characters, more than the 100 taken: "
       "'/ddddddddddddddddddddddddddddddddddddddd...'"},
      {{"--dryrun", "game1"}, "unknown option '--dryrun'; did you mean --dry-run?"},
      {{"--bogus"}, "unknown option '--bogus'; skyhaul --help lists the options"},
      {{"--report"}, "--report needs a file name: --report FILE or --report=FILE"},
      {{"--report", ""}, "--report was given an empty file name"},
      {{"--break-free=7"}, "'--break-free=7': --break-free takes a mode from 0 to 6"},
  };
  // One directory serves all the cases, which works because a refused command line leaves no file
  // behind; the loop checks that after each run.
  ScratchDir dir;
  const RunResult asked = RunSkyhaulBinary(In(dir.path(), {"/?"}));
  // Checked before the loop because every other screen is compared with this one; an empty screen
  // here would let empty screens pass there.
  ASSERT_EQ(asked.screen.rfind(kUsageStart, 0), 0U) << asked.screen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    RunResult result = RunSkyhaulBinary(In(dir.path(), c.arguments));
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.screen, asked.screen);
    const std::string rule(c.rule);
    // Asking for help is no error to explain, so "/?" and "?" leave standard error empty, though
    // they end with 255 like the refused lines.
    EXPECT_EQ(result.errors, rule.empty() ? "" : "skyhaul: command line refused: " + rule + "\n");
    EXPECT_TRUE(EntriesOf(dir.path()).empty());
  }
}

// A parameter taken as a directory that looks like a switch and names no
// directory: the run goes on as before, with a warning.
TEST(Reasons, ASwitchTakenAsADirectoryIsWarnedOf) {
  Layout layout;
  const std::string games = layout.dir / "games";
  // As with no switch: mode 0, foreign cloaked ships not towed.
  Layout plain;
  // The yardstick: the same game settled with no switch at all. It has its own Layout because a
  // run rewrites ship.hst.
  ASSERT_EQ(RunSkyhaulBinary(In(plain.dir / "games", {"game1"})).exit_code, 0);
  const std::vector<uint8_t> settled = ReadFileBytes(plain.match() + "/ship.hst");
  for (const char* typed : {"/bf7", "/tsc"}) {
    SCOPED_TRACE(typed);
    Layout run;
    // The mistyped switch is taken as the game directory, where nothing is found. The run still
    // succeeds because it starts in games, the current directory, which holds hullspec.dat.
    RunResult result = RunSkyhaulBinary(In(run.dir / "games", {typed, "game1"}));
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_EQ(ReadFileBytes(run.match() + "/ship.hst"), settled);
    EXPECT_EQ(result.errors, std::string(typed) == "/bf7"
                                 ? "skyhaul: warning: '/bf7' is taken as a directory; /bf takes 0 "
                                   "to 6\n"
                                 : "skyhaul: warning: '/tsc' is taken as a directory; did you "
                                   "mean /tcs?\n");
    // This message appears only while towing foreign cloaked ships is off, so "/tsc" has not acted
    // as /tcs.
    EXPECT_NE(result.screen.find("Ship 18 trying to tow foreign cloaked ship 19.\n"),
              std::string::npos);
  }
  // As the only parameter, "-v" is the match directory. The log cannot be made there, so the
  // warning is followed by the failure itself.
  RunResult result = RunSkyhaulBinary(In(games, {"-v"}));
  EXPECT_EQ(result.exit_code, 15);
  EXPECT_EQ(result.errors,
            "skyhaul: warning: '-v' is taken as a directory; it is no switch, and no such "
            "directory exists\nskyhaul: cannot create Skyhaul.log: " +
                games + "/-v/Skyhaul.log: its directory is missing\n");
  result = RunSkyhaulBinary(In(games, {"-dry-run", "game1"}));
  // A dry run would have ended with its summary line, so this exact text also shows that one dash
  // did not start one.
  EXPECT_EQ(result.errors,
            "skyhaul: warning: '-dry-run' is taken as a directory; did you mean --dry-run?\n");
  // A directory of that name is meant.
  ASSERT_TRUE(MakeDirectory(games + "/-tsc"));
  WriteGameInto(SampleGame(), games + "/-tsc");
  result = RunSkyhaulBinary(In(games, {"-tsc"}));
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(result.errors, "");
  // So is a path with more than one name.
  result = RunSkyhaulBinary(In(games, {games + "/nowhere/-v"}));
  EXPECT_EQ(result.exit_code, 15);
  EXPECT_EQ(result.errors, "skyhaul: cannot create Skyhaul.log: " + games +
                               "/nowhere/-v/Skyhaul.log: its directory is missing\n");
}

// The long forms of the switches name both directories, which the DOS
// switches cannot; the decisions are those of the DOS switches.
TEST(Reasons, TheLongFormsDoWhatTheSwitchesDo) {
  Layout dos;
  // Three parameters without /no1 are refused, so this run leaves the ships alone and the next one
  // starts from the untouched game.
  ASSERT_EQ(RunSkyhaulBinary(In(dos.dir / "games", {"/bf4", "/tcs", "game1"})).exit_code, 255);
  ASSERT_EQ(RunSkyhaulBinary(In(dos.dir / "games", {"/bf4", "game1"})).exit_code, 0);
  const std::vector<uint8_t> mode4 = ReadFileBytes(dos.match() + "/ship.hst");
  Layout both;
  RunResult result = RunSkyhaulBinary(
      In(both.dir / "elsewhere", {"--break-free=4", both.dir / "games", both.match()}));
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(ReadFileBytes(both.match() + "/ship.hst"), mode4);
  // Compared without the time, since the two logs were written at different moments.
  EXPECT_EQ(LogWithoutTime(both.match() + "/Skyhaul.log"),
            LogWithoutTime(dos.match() + "/Skyhaul.log"));

  Layout cloaked;
  result = RunSkyhaulBinary(
      In(cloaked.dir / "elsewhere", {"--break-free=4", "--tow-cloaked", "--no-one-engine",
                                     cloaked.dir / "games", cloaked.match()}));
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  Layout switches;
  // The three switches use up all three parameters, so no directory can be named and the run
  // starts in the match directory instead. Three are accepted here because /no1 is among them.
  ASSERT_EQ(RunSkyhaulBinary(In(switches.dir / "games/game1", {"/tcs", "/no1", "/bf4"})).exit_code,
            0);
  EXPECT_EQ(ReadFileBytes(cloaked.match() + "/ship.hst"),
            ReadFileBytes(switches.match() + "/ship.hst"));
  // result is still that of the long forms: the one-engine message shows that --no-one-engine took
  // effect, and the missing cloaked message shows the same for --tow-cloaked.
  EXPECT_NE(result.screen.find("Ship 20 trying to tow with only one engine.\n"), std::string::npos);
  EXPECT_EQ(result.screen.find("Ship 18 trying to tow foreign cloaked ship 19."),
            std::string::npos);
}

// Where a host sends both streams to one file, each line stands where it
// was said: after the screen's text so far.
TEST(Reasons, InTheirPlaceWhereBothStreamsGoToOneFile) {
  Layout layout;
  const auto both = [&](std::vector<std::string> arguments) {
    RunOptions options = In(layout.dir / "elsewhere", std::move(arguments));
    // The shell gets the program as $0 and its parameters as $@. It joins standard error to
    // standard output, so result.screen holds both, and exec puts the program in the shell's
    // place, so the exit code is the program's own.
    options.run_under = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    return RunSkyhaulBinary(options);
  };
  RunResult result = both({"--bogus"});
  EXPECT_EQ(result.exit_code, 255);
  const std::string refused =
      "\nskyhaul: command line refused: unknown option '--bogus'; skyhaul --help lists the "
      "options\n";
  EXPECT_EQ(result.screen.rfind(kUsageStart, 0), 0U) << result.screen;
  EXPECT_EQ(result.screen.rfind(refused), result.screen.size() - refused.size()) << result.screen;

  ASSERT_TRUE(MakeDirectory(layout.dir / "elsewhere/r.jsonl"));
  result = both({"--report", "r.jsonl", layout.match()});
  EXPECT_EQ(result.exit_code, 25);
  // The reason must stand between the last decision and the error block. Screen text still held in
  // a buffer when the reason is written would come out after it and break this order.
  const std::string failed =
      "Found a pair from a tow ring: 23 towing 22.\nskyhaul: cannot write "
      "the report: " +
      layout.dir.path() +
      "/elsewhere/r.jsonl: present, but not a regular file\n\nError "
      "writing to the report file.\nProgram aborted!\nPress any key to "
      "continue ...\n";
  EXPECT_EQ(result.screen.rfind(failed), result.screen.size() - failed.size()) << result.screen;

  // The failed report left ship.hst unchanged, so the dry run works on the same ships as the run
  // before.
  result = both({"--dry-run", layout.match()});
  EXPECT_EQ(result.exit_code, 0);
  const std::string summary =
      "Found a pair from a tow ring: 23 towing 22.\nskyhaul: dry run: nothing was written; a real "
      "run would make 19 decisions\n";
  EXPECT_EQ(result.screen.rfind(summary), result.screen.size() - summary.size()) << result.screen;
}

// A dry run ends with a line that says nothing was written, and how many
// decisions a real run would make.
TEST(Reasons, ADryRunSaysWhatARealRunWouldDo) {
  Layout layout;
  const std::vector<uint8_t> before = ReadFileBytes(layout.match() + "/ship.hst");
  RunResult result = layout.Run({"--dry-run", layout.match()});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors,
            "skyhaul: dry run: nothing was written; a real run would make 19 decisions\n");
  result = layout.Run({"--dry-run", "--report", "r.jsonl", layout.match()});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors,
            "skyhaul: dry run: nothing but the report was written; a real run would make 19 "
            "decisions\n");
  // Checked after both dry runs and before the real one, which does change the ships and write the
  // log.
  EXPECT_EQ(ReadFileBytes(layout.match() + "/ship.hst"), before);
  EXPECT_FALSE(FileExists(layout.match() + "/Skyhaul.log"));
  // A real run says nothing more; its undo, tried first, says what it would
  // restore.
  result = layout.Run({"--report", "r.jsonl", "--quiet", layout.match()});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, "");
  // The ships whose records the report's changes name.
  const std::string report = ReadFileText(layout.dir / "elsewhere/r.jsonl");
  // A set, because one ship can have several changed fields: two changes that both name ship 12
  // count as one ship to restore.
  std::set<std::string> changed;
  // Takes the number only where "field" comes directly after "ship", so other records that name a
  // ship are not counted.
  const std::regex change("\\{\"ship\":([0-9]+),\"field\"");
  for (auto it = std::sregex_iterator(report.begin(), report.end(), change);
       it != std::sregex_iterator(); ++it) {
    changed.insert((*it)[1]);
  }
  // More than one is required because the expected text says "ships", and because a pattern that
  // matched nothing would otherwise go unnoticed here.
  ASSERT_GT(changed.size(), 1U);
  // The undo reads the report of the real run, which has taken the place of the dry run's under
  // the same name, and it comes after that run has changed the ships.
  result = layout.Run({"--undo", "r.jsonl", "--dry-run", layout.match()});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.errors, "skyhaul: dry run: nothing was written; a real undo would restore " +
                               std::to_string(changed.size()) + " ships\n");
}

}  // namespace
