// What hosts expect of a command-line tool, through the built program on
// every platform (on Windows under Wine): --version and --help as GNU tools
// give them, "--" as the end of the options, --no-wait, --strict and
// --report-dir.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

// The game in `dir`, made with its parents.
void GameIn(const std::string& dir) {
  std::filesystem::create_directories(dir);
  WriteGameInto(SampleGame(), dir);
}

TEST(Conventions, VersionGivesTheCopyrightTheLicenceAndNoWarranty) {
  ScratchDir dir;
  const RunResult version = RunSkyhaulBinary(In(dir.path(), {"--version"}));
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.errors, "");
  const std::vector<std::string> expected = {
      "Skyhaul 1.0.0",
      "Copyright (C) 2026 The Skyhaul developers",
      "License MIT: <https://opensource.org/licenses/MIT>",
      "This is free software: you are free to change and redistribute it.",
      "There is NO WARRANTY, to the extent permitted by law.",
  };
  EXPECT_EQ(ScreenLines(version.screen), expected);
  EXPECT_TRUE(EntriesOf(dir.path()).empty());
}

TEST(Conventions, HelpEndsWithTheExitCodesAbbreviationsAndTheManual) {
  ScratchDir dir;
  const RunResult help = RunSkyhaulBinary(In(dir.path(), {"--help"}));
  EXPECT_EQ(help.exit_code, 0);
  const std::vector<std::string> lines = ScreenLines(help.screen);
  ASSERT_GE(lines.size(), 4U);
#ifdef _WIN32
  const std::string manual = "The manual: README.txt, beside skyhaul.exe.";
#else
  const std::string manual = "The manual: man skyhaul.";
#endif
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{
                "with an exit code from 10 to 28 and says why on standard error; a command line",
                "refused ends with 255. Long options are taken only as written in full: an",
                "abbreviation (--dry for --dry-run) is refused.",
                manual,
            }));
  for (const char* entry : {"--no-wait ", "--strict ", "--report-dir DIR ", "-- "}) {
    EXPECT_NE(help.screen.find("\n  " + std::string(entry)), std::string::npos) << entry;
  }
  // An abbreviation is refused, as the help says.
  GameIn(dir.path());
  const RunResult abbreviated = RunSkyhaulBinary(In(dir.path(), {"--dry"}));
  EXPECT_EQ(abbreviated.exit_code, 255);
  EXPECT_FALSE(FileExists(dir / "Skyhaul.log"));
}

// After "--" every parameter names a directory: one that starts with '-', a
// DOS switch, a long option.
TEST(Conventions, EveryParameterAfterTheEndOfTheOptionsIsADirectory) {
  for (const std::string name : {"-game1", "-bf4", "-no1", "--dry-run", "-h"}) {
    ScratchDir dir;
    const std::string match = dir / name;
    GameIn(match);
    const RunResult result = RunSkyhaulBinary(In(dir.path(), {"--quiet", "--", name}));
    EXPECT_EQ(result.exit_code, 0) << name << result.errors;
    EXPECT_EQ(result.errors, "") << name;
    // Settled in mode 0, one-engine towing on: no switch was taken.
    EXPECT_EQ(LogWithoutTime(match + "/Skyhaul.log"),
              Join(kOpeningLine, SampleGameDecisions(/*one_engine_tow=*/true)))
        << name;
    EXPECT_FALSE(FileExists(dir / "Skyhaul.log")) << name;
  }
  // Switches before it are taken as ever; two directories after it are the
  // game and the match directory.
  ScratchDir dir;
  GameIn(dir / "-game");
  ASSERT_TRUE(MakeDirectory(dir / "-match"));
  const RunResult both =
      RunSkyhaulBinary(In(dir.path(), {"/no1", "--quiet", "--", "-game", "-match"}));
  EXPECT_EQ(both.exit_code, 0) << both.errors;
  EXPECT_EQ(LogWithoutTime(dir / "-match/Skyhaul.log"),
            Join(kOpeningLine, SampleGameDecisions(/*one_engine_tow=*/false)));
}

// After a failure the key wait is left out; the screen, the log and the exit
// code are those of a run without --no-wait.
TEST(Conventions, NoWaitEndsAFailedRunAtOnceWithAnOpenPipe) {
  ScratchDir waited;
  // Quiet, so that the screens hold no time.
  const RunResult without = RunSkyhaulBinary(In(waited.path(), {"--quiet"}));
  ASSERT_EQ(without.exit_code, 10);
  ScratchDir dir;
  RunOptions options = In(dir.path(), {"--quiet", "--no-wait"});
  options.input = Input::kPipe;  // a pipe that stays open: without it, a 30-second wait
  options.piped = "";
  options.time_limit_seconds = 15;
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = RunSkyhaulBinary(options);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.exit_code, 10);
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(result.screen,
            "\nError opening file 'ship.hst'.\nProgram aborted!\nPress any key to continue ...\n");
  EXPECT_EQ(result.screen, without.screen);
  EXPECT_EQ(result.errors.substr(0, result.errors.find(':', 10)),
            without.errors.substr(0, without.errors.find(':', 10)));
  EXPECT_EQ(LogWithoutTime(dir / "Skyhaul.log"), LogWithoutTime(waited / "Skyhaul.log"));
  // A key in the pipe is left there.
  options.piped = "x";
  const RunResult keyed = RunSkyhaulBinary(options);
  EXPECT_EQ(keyed.exit_code, 10);
  EXPECT_EQ(keyed.left_in_pipe, "x");
}

// --strict: what a run without it warns of refuses the run, before any file
// is written.
TEST(Conventions, StrictRefusesWhatWouldBeWarnedOf) {
  ScratchDir dir;
  GameIn(dir / "game1");
  const std::vector<uint8_t> before = ReadFileBytes(dir / "game1/ship.hst");
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {{"/bf7", "game1"}, 255},  // a switch taken as a directory
      {{"/tsc", "game1"}, 255},
      {{"game1", "."}, 255},  // the match directory holds the game directory
  };
  for (const Case& c : cases) {
    const RunResult warned = RunSkyhaulBinary(In(dir.path(), Join({"--dry-run"}, c.arguments)));
    EXPECT_EQ(warned.exit_code, 0) << c.arguments[0];
    EXPECT_NE(warned.errors.find("skyhaul: warning: "), std::string::npos) << c.arguments[0];
    std::vector<std::string> arguments = Join({"--strict"}, c.arguments);
    const RunResult refused = RunSkyhaulBinary(In(dir.path(), arguments));
    EXPECT_EQ(refused.exit_code, c.exit_code) << c.arguments[0];
    EXPECT_EQ(refused.errors.rfind("skyhaul: command line refused: --strict: ", 0), 0U)
        << refused.errors;
    EXPECT_NE(refused.screen.find("Usage: Skyhaul [/no1]"), std::string::npos);
    EXPECT_EQ(EntriesOf(dir.path()), (std::set<std::string>{"game1"})) << c.arguments[0];
    EXPECT_EQ(EntriesOf(dir / "game1"), (std::set<std::string>{"hullspec.dat", "ship.hst"}));
  }
  EXPECT_EQ(ReadFileBytes(dir / "game1/ship.hst"), before);
  // Nothing to warn of: the run is as without --strict.
  const RunResult plain = RunSkyhaulBinary(In(dir.path(), {"--strict", "game1"}));
  EXPECT_EQ(plain.exit_code, 0) << plain.errors;
  EXPECT_EQ(plain.errors, "");
}

// A place that held ship.hst or hullspec.dat that was passed over (here no
// regular file) is warned of; with --strict the run ends with the file's
// code, and writes nothing, not even the log.
TEST(Conventions, AFilePassedOverIsWarnedOfAndRefusedWhenStrict) {
  for (const std::string name : {"ship.hst", "hullspec.dat"}) {
    ScratchDir dir;
    GameIn(dir.path());
    std::filesystem::create_directories(dir / "game1" + "/" + name);
    const std::vector<uint8_t> before = ReadFileBytes(dir / "ship.hst");
    const RunResult refused = RunSkyhaulBinary(In(dir.path(), {"--strict", "game1"}));
    EXPECT_EQ(refused.exit_code, name == "ship.hst" ? 10 : 13);
    EXPECT_EQ(refused.errors.rfind("skyhaul: cannot open " + name + ": ", 0), 0U) << refused.errors;
    EXPECT_NE(refused.errors.find(": present, but not a regular file; --strict refuses to take "
                                  "the next one found, "),
              std::string::npos)
        << refused.errors;
    EXPECT_FALSE(FileExists(dir / "game1/Skyhaul.log"));
    EXPECT_EQ(ReadFileBytes(dir / "ship.hst"), before);

    const RunResult warned = RunSkyhaulBinary(In(dir.path(), {"game1"}));
    EXPECT_EQ(warned.exit_code, 0) << warned.errors;
    EXPECT_EQ(warned.errors.rfind("skyhaul: warning: " + name + " passed over: ", 0), 0U)
        << warned.errors;
    EXPECT_NE(warned.errors.find(": present, but not a regular file; the run takes "),
              std::string::npos)
        << warned.errors;
    EXPECT_EQ(std::count(warned.errors.begin(), warned.errors.end(), '\n'), 1);
    EXPECT_TRUE(FileExists(dir / "game1/Skyhaul.log"));
  }
}

// --report-dir: every run's report in the directory under a name of its
// start, none replaced.
TEST(Conventions, ReportDirKeepsEveryRunsReport) {
  ScratchDir dir;
  GameIn(dir / "game1");
  ASSERT_TRUE(MakeDirectory(dir / "reports"));
  ScratchDir alone;
  GameIn(alone.path());
  const RunResult single = RunSkyhaulBinary(In(alone.path(), {"--report", "r.jsonl"}));
  ASSERT_EQ(single.exit_code, 0);
  const std::string expected = ReadFileText(alone / "r.jsonl");
  const std::regex named("skyhaul-(\\d{8})-(\\d{6})(-[2-9])?\\.jsonl");
  std::set<std::string> names;
  for (int run = 1; run <= 3; ++run) {
    GameIn(dir / "game1");  // the same decisions each time
    const RunResult result =
        RunSkyhaulBinary(In(dir.path(), {"--quiet", "--report-dir", "reports", "game1"}));
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    names = EntriesOf(dir / "reports");
    ASSERT_EQ(names.size(), static_cast<size_t>(run));
  }
  // Each is the report of a run with --report, but for the paths it names.
  const std::string tail = expected.substr(expected.find("\"ship_count\""));
  for (const std::string& name : names) {
    EXPECT_TRUE(std::regex_match(name, named)) << name;
    const std::string report = ReadFileText(dir / "reports/" + name);
    EXPECT_EQ(report.substr(report.find("\"ship_count\"")), tail) << name;
  }
  // Three runs within a few seconds: at most three seconds' names, and where
  // two fell in one second, the second has a suffix.
  std::set<std::string> seconds;
  for (const std::string& name : names) seconds.insert(name.substr(0, 23));
  EXPECT_EQ(
      seconds.size() + std::count_if(names.begin(), names.end(),
                                     [](const std::string& name) { return name.size() > 29; }),
      names.size());

  // With --report, with --undo, without its directory: refused.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--report-dir", "reports", "--report", "r.jsonl", "game1"},
           {"--report-dir", "reports", "--undo", "r.jsonl", "game1"},
           {"game1", "--report-dir"},
           {"--report-dir=", "game1"}}) {
    const RunResult refused = RunSkyhaulBinary(In(dir.path(), arguments));
    EXPECT_EQ(refused.exit_code, 255) << arguments[0] << arguments[1];
  }
  // A directory that is not there: 25, ship.hst untouched.
  const std::vector<uint8_t> before = ReadFileBytes(dir / "game1/ship.hst");
  const RunResult missing = RunSkyhaulBinary(In(dir.path(), {"--report-dir", "nowhere", "game1"}));
  EXPECT_EQ(missing.exit_code, 25);
  EXPECT_EQ(ReadFileBytes(dir / "game1/ship.hst"), before);
  EXPECT_EQ(EntriesOf(dir / "reports").size(), 3U);
}

}  // namespace

namespace {

// Given no directory, --undo takes the game from its report, wherever it
// runs; a game not found where the report says is refused, naming the place.
TEST(Conventions, AnUndoWithoutDirectoriesTakesTheGameFromItsReport) {
  ScratchDir dir;
  GameIn(dir / "games/game1");
  std::filesystem::rename(dir / "games/game1/hullspec.dat", dir / "games/hullspec.dat");
  ASSERT_TRUE(MakeDirectory(dir / "elsewhere"));
  const std::vector<uint8_t> before = ReadFileBytes(dir / "games/game1/ship.hst");
  const RunResult run = RunSkyhaulBinary(
      In(dir.path(), {"--quiet", "/bf4", "--report", dir / "r.jsonl", "games/game1"}));
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  const std::vector<uint8_t> after = ReadFileBytes(dir / "games/game1/ship.hst");
  ASSERT_NE(after, before);

  // The game moved away: not found, and the line says where the report had it.
  std::filesystem::rename(dir / "games/game1", dir / "games/game2");
  const RunResult moved =
      RunSkyhaulBinary(In(dir / "elsewhere", {"--quiet", "--undo", dir / "r.jsonl"}));
  EXPECT_EQ(moved.exit_code, 10);
  const std::string report = ReadFileText(dir / "r.jsonl");
  const std::string key = "\"ship_file\":\"";
  const size_t at = report.find(key) + key.size();
  std::string named = report.substr(at, report.find('"', at) - at);
  for (size_t slash = named.find("\\\\"); slash != std::string::npos;
       slash = named.find("\\\\", slash + 1)) {
    named.erase(slash, 1);  // the JSON escape of a backslash
  }
  const std::string ending = "; the report names " + named + "\n";
  ASSERT_GE(moved.errors.size(), ending.size());
  EXPECT_EQ(moved.errors.substr(moved.errors.size() - ending.size()), ending) << moved.errors;
  EXPECT_TRUE(EntriesOf(dir / "elsewhere").empty());
  EXPECT_EQ(ReadFileBytes(dir / "games/game2/ship.hst"), after);

  // Back in its place: taken back from anywhere, the log where the run's was.
  std::filesystem::rename(dir / "games/game2", dir / "games/game1");
  const RunResult undone =
      RunSkyhaulBinary(In(dir / "elsewhere", {"--quiet", "--undo", dir / "r.jsonl"}));
  EXPECT_EQ(undone.exit_code, 0) << undone.errors;
  EXPECT_EQ(undone.errors, "");
  EXPECT_EQ(ReadFileBytes(dir / "games/game1/ship.hst"), before);
  const std::vector<std::string> log = LogWithoutTime(dir / "games/game1/Skyhaul.log");
  ASSERT_GE(log.size(), 2U);
  EXPECT_EQ(log[1].find(" restored as it was before the run."), log[1].size() - 35) << log[1];
  EXPECT_TRUE(EntriesOf(dir / "elsewhere").empty());
  // Once only.
  const RunResult again =
      RunSkyhaulBinary(In(dir / "elsewhere", {"--quiet", "--undo", dir / "r.jsonl"}));
  EXPECT_EQ(again.exit_code, 26);
  EXPECT_EQ(ReadFileBytes(dir / "games/game1/ship.hst"), before);
}

}  // namespace
