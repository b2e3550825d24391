// --undo through the built program: a run taken back byte for byte, and every
// report that cannot be taken back refused with nothing touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"
#ifdef _WIN32
#include "tests/host_files_win32.h"
#endif

namespace {

// The same in a report, where JSON doubles each backslash.
std::string AsTheReportNamesIt(const std::string& path) {
  // Only the backslash is doubled; a quote or control character in the path would pass through
  // unescaped, so the path must hold none.
  std::string escaped;
  for (char c : AsTheProgramNamesIt(path)) {
    escaped += c;
    if (c == '\\') escaped += c;
  }
  return escaped;
}

// A game full of tows: ships crowded on a few positions, each towing a random
// ship or none, with random warps, waypoints and fuel.
GameFixture TowHeavyGame(int16_t ship_count, unsigned seed) {
  // The fleet follows from the seed alone, so a failing case comes out the same on the next run of
  // the same build. The distribution's algorithm is the standard library's own, so another library
  // may draw another fleet from the same seed.
  std::mt19937 random(seed);
  // Both ends are included. The draws share one sequence, so adding, removing or reordering a pick
  // below changes every value drawn after it.
  auto pick = [&](int low, int high) {
    return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(random));
  };
  GameFixture game;
  game.ship_count = ship_count;
  // The first number of each pair is a hull the ships draw from the array below; keep the two
  // lists in step, or a ship gets a hull the game does not define.
  game.hulls = {{1, 1}, {15, 2}, {22, 6}, {44, 2}};
  const int16_t hulls[] = {1, 15, 22, 44};
  for (int16_t n = 1; n <= ship_count; ++n) {
    FixtureShip ship;
    ship.number = n;
    ship.owner = pick(1, 11);
    // One draw sets both coordinates, so the ships stand on 41 points of a diagonal, 1000 to 1400
    // in steps of 10. With 500 ships that is about 12 to a point, which puts many tow targets
    // where their towers are.
    ship.x = ship.y = static_cast<int16_t>(1000 + 10 * pick(0, 40));
    ship.warp = pick(0, 9);
    ship.dx = pick(-80, 80);
    ship.dy = pick(-80, 80);
    ship.engine = pick(1, 9);
    ship.hull = hulls[pick(0, 3)];
    // One ship in four, on average, gets mission 0 and does not tow; the rest get 7.
    ship.mission = pick(0, 3) == 0 ? 0 : 7;
    // One ship in six draws from a range that also holds numbers no ship has: for 500 ships these
    // are -1, 0 and 501. The others name a ship of the game, which may be the towing ship itself.
    ship.tow = pick(0, 5) == 0 ? pick(-1, ship_count + 1) : pick(1, ship_count);
    // About one ship in eight has no fuel at all, a case that a plain draw from 1 to 300 would
    // never give.
    ship.fuel = pick(0, 7) == 0 ? 0 : pick(1, 300);
    game.ships.push_back(ship);
  }
  return game;
}

struct Game {
  ScratchDir dir;
  std::string ship_file() const { return dir / "game1/ship.hst"; }
};

// The game laid out as a host keeps it, with `ship_file` as its ship.hst.
void LayOut(Game& game, const GameFixture& fixture, const std::vector<uint8_t>& ship_file) {
  // The directory is made only where it is missing. A failed ASSERT here returns from this helper
  // alone: the test that called it goes on, with the failure recorded.
  ASSERT_TRUE(FileExists(game.dir / "game1") || MakeDirectory(game.dir / "game1"));
  // This writes a ship.hst of its own, so the caller's bytes must be written after it; the other
  // way round, bytes added after the records would be lost.
  WriteGameInto(fixture, game.dir / "game1");
  ASSERT_TRUE(WriteFileBytes(game.ship_file(), ship_file));
}

// The arguments are taken by value, so the match directory can be added at the end without
// changing the caller's list. The program starts in the scratch directory, so a relative
// "run.jsonl" lies beside game1, not in it.
RunResult RunIn(const Game& game, std::vector<std::string> arguments) {
  arguments.push_back("game1");
  RunOptions options = In(game.dir.path(), arguments);
  return RunSkyhaulBinary(options);
}

TEST(Undo, TakesARunBackByteForByte) {
  struct Case {
    const char* what;
    GameFixture game;
    std::string tail;  // bytes after the records, which the save keeps
    const char* mode;
  };
  const Case cases[] = {
      {"the sample game", SampleGame(), "", "/bf4"},
      {"500 ships full of tows", TowHeavyGame(500, 7), "", "/bf5"},
      {"500 ships with bytes after the records", TowHeavyGame(500, 8), "kept after the records",
       "/bf1"},
      {"999 ships full of tows", TowHeavyGame(999, 9), "", "/bf3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    std::vector<uint8_t> original = ShipFileBytes(c.game);
    // The tail becomes part of the expected bytes, so the comparison after the undo also shows
    // that it was kept.
    original.insert(original.end(), c.tail.begin(), c.tail.end());
    LayOut(game, c.game, original);

    RunResult run = RunIn(game, {c.mode, "--report", "run.jsonl"});
    ASSERT_EQ(run.exit_code, 0) << run.screen;
    const std::vector<uint8_t> settled = ReadFileBytes(game.ship_file());
    // Without this check, an undo that did nothing would pass the comparison below.
    ASSERT_NE(settled, original) << "the run changed nothing to take back";

    RunResult undo = RunIn(game, {"--undo", "run.jsonl"});
    ASSERT_EQ(undo.exit_code, 0) << undo.screen;
    EXPECT_EQ(ReadFileBytes(game.ship_file()), original);

    // A second undo finds the file it would take back gone.
    RunResult again = RunIn(game, {"--undo=run.jsonl"});
    // The first undo put the original bytes back, so ship.hst no longer matches what the run
    // saved, and the same report is refused with 26, the code these tests expect of every refused
    // undo.
    EXPECT_EQ(again.exit_code, 26) << again.screen;
    EXPECT_EQ(again.errors, "skyhaul: undo: " + AsTheProgramNamesIt(game.dir / "run.jsonl") +
                                ": ship.hst is no longer the file that run saved\n");
    EXPECT_EQ(ReadFileBytes(game.ship_file()), original);
  }
}

TEST(Undo, LogsEachShipRestoredAndADryRunOnlyShowsThem) {
  Game game;
  LayOut(game, SampleGame(), ShipFileBytes(SampleGame()));
  ASSERT_EQ(RunIn(game, {"/no1", "--report", "run.jsonl"}).exit_code, 0);
  const std::vector<uint8_t> settled = ReadFileBytes(game.ship_file());
  // Kept from before the dry run, which must leave the log as it found it.
  const std::string run_log = ReadFileText(game.dir / "game1/Skyhaul.log");
  // Every ship whose record a decision of the sample game changed.
  const std::vector<std::string> restored = {
      "Ship 2 restored as it was before the run.",  "Ship 4 restored as it was before the run.",
      "Ship 6 restored as it was before the run.",  "Ship 8 restored as it was before the run.",
      "Ship 9 restored as it was before the run.",  "Ship 10 restored as it was before the run.",
      "Ship 12 restored as it was before the run.", "Ship 13 restored as it was before the run.",
      "Ship 15 restored as it was before the run.", "Ship 17 restored as it was before the run.",
      "Ship 18 restored as it was before the run.", "Ship 20 restored as it was before the run.",
      "Ship 22 restored as it was before the run.",
  };

  // The dry run comes before the real undo: after it, ship.hst would no longer be the file the run
  // saved, and the report would be refused.
  RunResult dry = RunIn(game, {"--dry-run", "--undo", "run.jsonl"});
  ASSERT_EQ(dry.exit_code, 0) << dry.screen;
  EXPECT_NE(dry.screen.find(restored.front() + "\n"), std::string::npos) << dry.screen;
  EXPECT_NE(dry.screen.find(restored.back() + "\n"), std::string::npos) << dry.screen;
  EXPECT_EQ(ReadFileBytes(game.ship_file()), settled);
  EXPECT_EQ(ReadFileText(game.dir / "game1/Skyhaul.log"), run_log);

  RunResult undo = RunIn(game, {"--undo", "run.jsonl"});
  ASSERT_EQ(undo.exit_code, 0) << undo.screen;
  // The whole log is compared: the opening line, then the thirteen ships in rising order. A line
  // left over from the run's own log would fail it.
  EXPECT_EQ(LogWithoutTime(game.dir / "game1/Skyhaul.log"), Join({kOpeningLine[0]}, restored));
}

// Each report that cannot be taken back, and ship.hst, the log and the
// report left exactly as they were.
TEST(Undo, RefusesWhatItCannotTakeBackAndTouchesNothing) {
  // The lambdas below capture nothing, which lets them convert to the plain function pointer
  // `after`; whatever they need must come in through its two parameters.
  struct Case {
    const char* what;
    // After "skyhaul: undo: DIR/run.jsonl: "; {game9} is the report's ship_file, as changed.
    const char* reason;
    std::vector<std::string> run;  // how the report was made
    // What happened between the run and the undo, to the report's text or
    // to the game.
    void (*after)(Game& game, std::string& report);
  };
  const Case cases[] = {
      {"ship.hst changed since the run",
       "ship.hst is no longer the file that run saved",
       {"--report", "run.jsonl"},
       [](Game& game, std::string&) {
         // Flipping the lowest bit changes the warp whatever it was: 6 becomes 7, and 7 becomes 6.
         std::vector<uint8_t> bytes = ReadFileBytes(game.ship_file());
         // ship 31's warp, which no decision names
         SetShipFieldOf(bytes, 31, ShipField::Warp,
                        static_cast<int16_t>(ShipFieldOf(bytes, 31, ShipField::Warp) ^ 1));
         ASSERT_TRUE(WriteFileBytes(game.ship_file(), bytes));
       }},
      {"the report of a dry run",
       "it is no report of a run that can be taken back: it is the report of a dry run, which "
       "wrote nothing",
       {"--dry-run", "--report", "run.jsonl"},
       [](Game&, std::string&) {}},
      {"a report without its end, as a run that failed would leave it",
       "it is no report of a run that can be taken back: it has no record of the run's end: the "
       "run did not finish",
       {"--report", "run.jsonl"},
       [](Game&, std::string& report) { report.erase(report.rfind("{\"record\":\"end\"")); }},
      {"a report that lost a decision",
       "it is no report of a run that can be taken back: it does not hold the decisions its end "
       "record counts",
       {"--report", "run.jsonl"},
       [](Game&, std::string& report) {
         // The search starts at a line break, and the 1 added steps over it to the start of the
         // first decision's line. With that line at offset 100 and its own line break at 179, the
         // erase takes 80 characters, so the lines around it stay whole and only the count is
         // wrong.
         const size_t second = report.find("\n{\"record\":\"decision\"") + 1;
         report.erase(second, report.find('\n', second) + 1 - second);
       }},
      {"the report of another game",
       "it is the report of another game, whose ship.hst was {game9}",
       {"--report", "run.jsonl"},
       [](Game& game, std::string& report) {
         // The directory gets another fleet, and the report's path is changed to game9, which is
         // never created. The path is searched for in its JSON form, since that is how the
         // report's text holds it.
         WriteGameInto(TowHeavyGame(500, 3), game.dir / "game1");
         const std::string path = AsTheReportNamesIt(game.dir / "game1/ship.hst");
         report.replace(report.find(path), path.size(),
                        AsTheReportNamesIt(game.dir / "game9/ship.hst"));
       }},
      {"a report whose changes do not lead back to the file read",
       "the file restored would not be the file that run read",
       {"--report", "run.jsonl"},
       [](Game&, std::string& report) {
         // The 9 is the length of the key with its quotes and colon. A digit put in front of the
         // value turns 5 into 15: the report still parses and ship.hst is still the file saved, so
         // the refusal has to come from comparing the restored file with the one the run read.
         const size_t before = report.find("\"before\":") + 9;
         report.insert(before, "1");
       }},
      {"a report of a newer schema",
       "it is no report of a run that can be taken back: its schema is not 1",
       {"--report", "run.jsonl"},
       [](Game&, std::string& report) {
         // The 10 characters replaced are the key with its quotes, the colon and the digit;
         // nothing else in the report changes.
         report.replace(report.find("\"schema\":1"), 10, "\"schema\":2");
       }},
      {"no JSON",
       "it is no report of a run that can be taken back: line 1 is no JSON object",
       {"--report", "run.jsonl"},
       [](Game&, std::string& report) { report = "not a report\n"; }},
      {"a decision that is no UTF-8",
       "it is no report of a run that can be taken back: line 2 is no JSON object",
       {"--report", "run.jsonl"},
       [](Game&, std::string& report) { report.insert(report.find("\"line\":\"") + 8, "\xFF"); }},
      {"a member named twice, which readers take differently",
       "it is no report of a run that can be taken back: line 21 is no JSON object",
       {"--report", "run.jsonl"},
       [](Game&, std::string& report) {
         const size_t written = report.find("\"ship_file_written\":true");
         report.insert(written, "\"ship_file_written\":false,");
       }},
      {"no report at all",
       "the report cannot be read: missing",
       {"--report", "run.jsonl"},
       [](Game& game, std::string&) { std::remove((game.dir / "run.jsonl").c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    LayOut(game, SampleGame(), ShipFileBytes(SampleGame()));
    ASSERT_EQ(RunIn(game, c.run).exit_code, 0);
    std::string report = ReadFileText(game.dir / "run.jsonl");
    c.after(game, report);
    // The last case deletes the report, and writing the text back would bring it back to life.
    if (FileExists(game.dir / "run.jsonl")) {
      ASSERT_TRUE(WriteFileText(game.dir / "run.jsonl", report));
    }
    // A known text replaces the run's log, so that a log written afresh by the undo cannot pass
    // for the old one.
    ASSERT_TRUE(WriteFileText(game.dir / "game1/Skyhaul.log", "the last log\r\n"));
    // Read only now, because `after` may itself have changed ship.hst.
    const std::vector<uint8_t> before = ReadFileBytes(game.ship_file());

    std::string reason = c.reason;
    if (reason.find("{game9}") != std::string::npos) {
      // The 7 is the length of the placeholder. The error message holds the plain path, without
      // the doubled backslashes of the report.
      reason.replace(reason.find("{game9}"), 7, AsTheProgramNamesIt(game.dir / "game9/ship.hst"));
    }
    // Both passes use the same game, which works because a refusal must leave everything in place
    // for the next one.
    for (bool dry_run : {true, false}) {
      std::vector<std::string> arguments = {"--undo=run.jsonl"};
      if (dry_run) arguments.push_back("--dry-run");
      RunResult undo = RunIn(game, arguments);
      EXPECT_EQ(undo.exit_code, 26) << undo.screen;
      EXPECT_EQ(undo.errors, "skyhaul: undo: " + AsTheProgramNamesIt(game.dir / "run.jsonl") +
                                 ": " + reason + "\n");
      EXPECT_NE(undo.screen.find("\nError taking back the run of the report file.\n"
                                 "Program aborted!\n"),
                std::string::npos)
          << undo.screen;
      EXPECT_EQ(ReadFileBytes(game.ship_file()), before);
      EXPECT_EQ(ReadFileText(game.dir / "game1/Skyhaul.log"), "the last log\r\n");
      if (FileExists(game.dir / "run.jsonl")) {
        EXPECT_EQ(ReadFileText(game.dir / "run.jsonl"), report);
      }
    }
  }
}

// A run that changed nothing leaves nothing to take back: its undo would
// only write the log and ship.hst again, as often as it was asked.
TEST(Undo, RefusesTheReportOfARunThatChangedNothing) {
  Game game;
  GameFixture quiet = SampleGame();
  for (FixtureShip& ship : quiet.ships) ship.mission = 0;  // no ship tows
  LayOut(game, quiet, ShipFileBytes(quiet));
  ASSERT_EQ(RunIn(game, {"--report", "run.jsonl"}).exit_code, 0);
  const std::vector<uint8_t> before = ReadFileBytes(game.ship_file());
  // The run must have left ship.hst as it was, or the refusal below would be tested on the wrong
  // kind of report.
  ASSERT_EQ(before, ShipFileBytes(quiet));
  ASSERT_TRUE(WriteFileText(game.dir / "game1/Skyhaul.log", "the last log\r\n"));
  // The second attempt must meet the same refusal, so the first may leave no trace that alters it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    RunResult undo = RunIn(game, {"--undo", "run.jsonl"});
    EXPECT_EQ(undo.exit_code, 26) << undo.screen;
    EXPECT_EQ(undo.errors, "skyhaul: undo: " + AsTheProgramNamesIt(game.dir / "run.jsonl") +
                               ": its run changed nothing: there is nothing to take back\n");
    EXPECT_EQ(ReadFileBytes(game.ship_file()), before);
    EXPECT_EQ(ReadFileText(game.dir / "game1/Skyhaul.log"), "the last log\r\n");
  }
}

TEST(Undo, AnUndoWritesNoReportOfItsOwn) {
  Game game;
  LayOut(game, SampleGame(), ShipFileBytes(SampleGame()));
  const std::vector<uint8_t> before = ReadFileBytes(game.ship_file());
  // In turn: an undo with a report of its own, two undos, an option where the file name belongs,
  // and an empty file name. No report exists here, so the 255 and the usage text come from the
  // arguments, not from reading a file.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--undo", "run.jsonl", "--report", "new.jsonl"},
                                             {"--undo", "a.jsonl", "--undo", "b.jsonl"},
                                             {"--undo", "--dry-run"},
                                             {"--undo="}}) {
    RunResult result = RunIn(game, arguments);
    EXPECT_EQ(result.exit_code, 255) << arguments[1];
    EXPECT_NE(result.screen.find("Usage: Skyhaul"), std::string::npos);
  }
  EXPECT_EQ(ReadFileBytes(game.ship_file()), before);
  EXPECT_FALSE(FileExists(game.dir / "new.jsonl"));
}

// An undo reads ship.hst alone: hullspec.dat, which it takes nothing from,
// may be missing, or held by another program, without a wait.
TEST(Undo, ReadsNoHullFile) {
  for (bool held : {false, true}) {
#ifndef _WIN32
    if (held) continue;  // a file held by another program is Windows' own
#endif
    SCOPED_TRACE(held ? "hullspec.dat held by another program" : "hullspec.dat missing");
    Game game;
    const std::vector<uint8_t> original = ShipFileBytes(SampleGame());
    LayOut(game, SampleGame(), original);
    ASSERT_EQ(RunIn(game, {"/no1", "--report", "run.jsonl"}).exit_code, 0);
    const std::string hull_file = game.dir / "game1/hullspec.dat";
#ifdef _WIN32
    // A share mode of 0 keeps other programs from opening the file while it is held. The holder is
    // made in both passes, and where the file is to be missing it is released at once, since
    // Windows would not delete it while held like this.
    HeldFile holder(hull_file, GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(!held || holder.held());
    if (!held) holder.Release();
#endif
    if (!held) {
      ASSERT_EQ(std::remove(hull_file.c_str()), 0);
    }
    RunOptions options = In(game.dir.path(), {"--undo", "run.jsonl", "game1"});
    // The limit lies far above the 4 seconds allowed below, so an undo that waits for the file is
    // more likely to finish and be reported as slow than to be cut off.
    options.time_limit_seconds = 30;
    const auto start = std::chrono::steady_clock::now();
    RunResult undo = RunSkyhaulBinary(options);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 4.0);
    EXPECT_EQ(undo.exit_code, 0) << undo.screen << undo.errors;
    EXPECT_EQ(undo.errors, "");
    EXPECT_EQ(ReadFileBytes(game.ship_file()), original);
  }
}

// An undo whose save fails says in its log and on the screen that no ship
// was restored: no line says one was, and the failure is the last word.
TEST(Undo, ASaveThatFailsRestoresNothingInItsLog) {
  Game game;
  LayOut(game, SampleGame(), ShipFileBytes(SampleGame()));
  ASSERT_EQ(RunIn(game, {"/no1", "--report", "run.jsonl"}).exit_code, 0);
  const std::vector<uint8_t> settled = ReadFileBytes(game.ship_file());
  RunOptions options = In(game.dir.path(), {"--undo", "run.jsonl", "game1"});
  options.time_limit_seconds = 60;
#ifdef _WIN32
  // Read, as the undo does, but not written: the save finds it in use.
  HeldFile holder(game.ship_file(), GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(holder.held());
  // The codes differ because the save fails at different steps: here on opening ship.hst,
  // elsewhere on writing to it.
  const int failure = 10;
  const std::string error_line = "Error opening file 'ship.hst'.";
#else
  // Room for the log, none for a copy of ship.hst or its records in place.
  options.file_size_limit = 4096;
  const int failure = 12;
  const std::string error_line = "Error writing to file 'ship.hst'.";
#endif
  RunResult undo = RunSkyhaulBinary(options);
#ifdef _WIN32
  // Released only after the program has ended, so the file was held during the whole undo.
  holder.Release();
#endif
  EXPECT_EQ(undo.exit_code, failure) << undo.screen << undo.errors;
  EXPECT_EQ(undo.screen.find("restored"), std::string::npos) << undo.screen;
  const std::vector<std::string> log = LogWithoutTime(game.dir / "game1/Skyhaul.log");
  // The opening line and the error make two. This must be an ASSERT, as front() on an empty log
  // would be undefined.
  ASSERT_GE(log.size(), 2U);
  EXPECT_EQ(log.front(), kOpeningLine[0]);
  for (const std::string& line : log) EXPECT_EQ(line.find("restored"), std::string::npos) << line;
  EXPECT_NE(std::find(log.begin(), log.end(), error_line), log.end());
  // ship.hst must still be what the run saved, with no record half restored.
  EXPECT_EQ(ReadFileBytes(game.ship_file()), settled);
}

}  // namespace
