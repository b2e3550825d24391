// The report of the built program, read back with a JSON parser and held
// against the log and the bytes that changed in ship.hst.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

using nlohmann::json;

// Reads the file whole and parses it line by line, one JSON value to a line. The result keeps the
// file's order, which ReadReport needs to tell the first and last records from the decisions.
std::vector<json> ParseLines(const std::string& path) {
  std::vector<json> objects;
  for (const std::string& line : SplitLines(ReadFileText(path))) {
    objects.push_back(json::parse(line));  // aborts on bad JSON
  }
  return objects;
}

// Builds the same object the report holds under "ship_file_read" and "ship_file_saved", so a test
// can compare or dump it as it is. The order of the two keys does not matter to the comparison.
json FingerprintOf(const std::vector<uint8_t>& bytes) {
  return {{"size", bytes.size()}, {"hash", Fnv1a64(bytes)}};
}

// The names the report gives the fields a run may change.
const std::map<std::string, ShipField> kReportFields = {{"Warp", ShipField::Warp},
                                                        {"WaypointDX", ShipField::WaypointDX},
                                                        {"WaypointDY", ShipField::WaypointDY},
                                                        {"Mission", ShipField::Mission},
                                                        {"TowTarget", ShipField::TowTarget}};

// One finished run and what was read back from it. The scratch directory is a member, so a test
// can still open ship.hst and Skyhaul.log there after RunSampleWithReport has returned.
struct Run {
  ScratchDir dir;
  // The bytes of ship.hst before the program started; the state after the run is read from `dir`
  // by the tests that need it.
  std::vector<uint8_t> before;
  std::vector<std::string> log;  // the decisions
  json run_record;
  std::vector<json> report;  // the decisions
  json end_record;
};

// Splits the report into its first line, its decisions and its last line.
void ReadReport(Run& run, const std::string& path) {
  std::vector<json> lines = ParseLines(path);
  // A failed ASSERT leaves only this function: the caller goes on with null records and an empty
  // report. It also guards front() and back(), and the range below, which is empty for a report of
  // exactly two lines.
  ASSERT_GE(lines.size(), 2U);
  run.run_record = lines.front();
  run.end_record = lines.back();
  EXPECT_EQ(run.run_record.at("record"), "run");
  EXPECT_EQ(run.end_record.at("record"), "end");
  run.report.assign(lines.begin() + 1, lines.end() - 1);
  for (const json& d : run.report) EXPECT_EQ(d.at("record"), "decision");
}

// Writes the sample game into a fresh directory, runs the program on it with `more` plus "--report
// out.jsonl", and reads back the log and the report. `before_start` is handed on to the run's
// options. The Run is held by pointer, so its scratch directory is never copied or moved.
std::unique_ptr<Run> RunSampleWithReport(const std::vector<std::string>& more,
                                         const std::function<void()>& before_start = {}) {
  auto run = std::make_unique<Run>();
  WriteGameInto(SampleGame(), run->dir.path());
  // Has to be read before the run, which rewrites ship.hst.
  run->before = ReadFileBytes(run->dir / "ship.hst");
  std::vector<std::string> arguments = more;
  arguments.push_back("--report");
  arguments.push_back("out.jsonl");
  RunOptions options = In(run->dir.path(), arguments);
  options.before_start = before_start;
  RunResult result = RunSkyhaulBinary(options);
  // EXPECT and not ASSERT: an ASSERT returns without a value, which a function that returns a
  // pointer cannot do.
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  std::vector<std::string> log = SplitLogLines(ReadFileText(run->dir / "Skyhaul.log"));
  // The first two lines are the opening line and the date line, the decisions follow. A shorter
  // log leaves `log` empty instead of forming a range that starts past the end.
  if (log.size() >= 2) run->log.assign(log.begin() + 2, log.end());
  ReadReport(*run, run->dir / "out.jsonl");
  return run;
}

// Replays the report's changes, in order, on the bytes from before the run and expects to arrive
// at the ship.hst the program wrote. A change that is missing, wrong or out of order shows up
// either at its "before" value or in the comparison at the end.
TEST(Report, EveryDecisionOfTheLogWithTheBytesItChanged) {
  auto run = RunSampleWithReport({"/no1"});
  // The loop below indexes the log with the report's index, so the sizes must agree before it
  // starts.
  ASSERT_EQ(run->report.size(), run->log.size());
  ASSERT_EQ(run->log.size(), 19U);
  const std::vector<uint8_t> after = ReadFileBytes(run->dir / "ship.hst");
  std::vector<uint8_t> replayed = run->before;
  for (size_t i = 0; i < run->report.size(); ++i) {
    const json& d = run->report[i];
    SCOPED_TRACE(d.dump());
    EXPECT_EQ(d.at("line").get<std::string>(), run->log[i]);
    for (const json& ship : d.at("ships")) {
      const int number = ship.at("ship").get<int>();
      EXPECT_NE(run->log[i].find(std::to_string(number)), std::string::npos);
      // Only numbers from 1 to 500 have a record in ship.hst and so an owner to compare; for
      // another number the report must say null.
      if (number >= 1 && number <= 500) {
        EXPECT_EQ(ship.at("owner").get<int>(), ShipFieldOf(run->before, number, ShipField::Owner));
      } else {
        EXPECT_TRUE(ship.at("owner").is_null());
      }
    }
    for (const json& change : d.at("changes")) {
      const int ship = change.at("ship").get<int>();
      // at() throws for a name that is not in kReportFields, so a change to some other field
      // cannot pass unnoticed.
      const ShipField field = kReportFields.at(change.at("field").get<std::string>());
      // "before" is held against the replayed state, not the original file: when two decisions
      // change the same field, the second must start from what the first left. The new value is
      // therefore set only after this check.
      EXPECT_EQ(ShipFieldOf(replayed, ship, field), change.at("before").get<int>())
          << "ship " << ship << " " << change.at("field").get<std::string>();
      SetShipFieldOf(replayed, ship, field, static_cast<int16_t>(change.at("after").get<int>()));
    }
  }
  // Nothing changed that a decision does not name.
  EXPECT_TRUE(SameShipFile(after, replayed));
}

TEST(Report, KindsReasonsPositionsAndStrengths) {
  auto run = RunSampleWithReport({"/no1"});
  struct Row {
    const char* kind;
    const char* reason;  // "" for none
    // Expected for y as well: the sample's groups stand where x equals y, one group to a position.
    int x;
    const char* strengths;  // the "strengths" array as JSON, "" for none
  };
  // One row per decision, in the report's order. At 1200, ships 6 (40750) and 8 (111818) each lose
  // to 7 (712962), which then forms the pair. At 1300, ship 11 (500736) is the strongest of the
  // ring and keeps its tow of 12; the tows from 10 to 11 and from 12 to 10 are broken, and 10
  // remains. The ring at 1900 has two ships, so one break settles it and none remains.
  const Row rows[] = {
      {"pair", "", 1000, ""},
      {"chain-broken", "", 1100, ""},
      {"pair", "", 1100, ""},
      {"contest-lost", "", 1200, R"([{"ship":6,"strength":40750},{"ship":7,"strength":712962}])"},
      {"contest-lost", "", 1200, R"([{"ship":8,"strength":111818},{"ship":7,"strength":712962}])"},
      {"contest-pair", "", 1200, R"([{"ship":7,"strength":712962}])"},
      {"ring-strongest", "", 1300,
       R"([{"ship":11,"strength":500736},{"ship":12,"strength":70416},{"ship":10,"strength":32600}])"},
      {"chain-broken", "", 1300, ""},
      {"ring-pair", "", 1300, ""},
      {"chain-broken", "", 1300, ""},
      {"ring-remaining", "", 1300, ""},
      {"rejected", "non-present", 1400, ""},
      {"rejected", "no-fuel", 1500, ""},
      {"rejected", "itself", 1600, ""},
      {"rejected", "foreign-cloaked", 1700, ""},
      {"rejected", "one-engine", 1800, ""},
      {"ring-strongest", "", 1900,
       R"([{"ship":23,"strength":713012},{"ship":22,"strength":281664}])"},
      {"chain-broken", "", 1900, ""},
      {"ring-pair", "", 1900, ""},
  };
  ASSERT_EQ(run->report.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const json& d = run->report[i];
    SCOPED_TRACE(d.dump());
    EXPECT_EQ(d.at("kind"), rows[i].kind);
    // A decision without a reason must lack the key altogether; an empty or null "reason" would
    // fail here. The same holds for "strengths" below.
    EXPECT_EQ(d.contains("reason"), *rows[i].reason != '\0');
    if (d.contains("reason")) {
      EXPECT_EQ(d.at("reason"), rows[i].reason);
    }
    EXPECT_EQ(d.at("x"), rows[i].x);
    EXPECT_EQ(d.at("y"), rows[i].x);
    EXPECT_EQ(d.contains("strengths"), *rows[i].strengths != '\0');
    if (d.contains("strengths")) {
      // JSON arrays compare element by element, so the order of the ships counts too.
      EXPECT_EQ(d.at("strengths"), json::parse(rows[i].strengths));
    }
  }
}

// Compares both records as whole objects, so a key too many or too few fails as well as a wrong
// value. "/bf4" shows as break_free_mode 4 and "/tcs" as tow_cloaked_ships true; one_engine_tow is
// true because "/no1" is not given.
TEST(Report, TheFirstLineTellsTheRunAndTheLastHowItEnded) {
  auto run = RunSampleWithReport({"/bf4", "/tcs"});
  const std::string dir = run->dir.path();
  ASSERT_TRUE(run->run_record.contains("started"));
  // The start time differs from run to run and would spoil the exact comparison.
  run->run_record.erase("started");  // its own test below
  EXPECT_EQ(
      run->run_record,
      json::parse(R"({"record":"run","schema":1,"version":")" + std::string(SKYHAUL_VERSION) + R"(",
      "settings":{"one_engine_tow":true,"tow_cloaked_ships":true,"break_free_mode":4},
      "dry_run":false,"ship_file":")" +
                  dir + R"(/ship.hst","hull_file":")" + dir + R"(/hullspec.dat","log_file":")" +
                  dir + R"(/Skyhaul.log","ship_count":500,"ship_file_read":)" +
                  FingerprintOf(run->before).dump() + "}"));
  // The fingerprint is taken from ship.hst as it lies on disk after the run, while
  // "ship_file_read" above is checked against the bytes from before it.
  EXPECT_EQ(
      run->end_record,
      json::parse(R"({"record":"end","decisions":19,"ship_file_written":true,"ship_file_saved":)" +
                  FingerprintOf(ReadFileBytes(run->dir / "ship.hst")).dump() + "}"));
  EXPECT_EQ(run->report.size(), 19U);
}

// "started" is the local time of the log's date line, with the offset of the
// time zone in force: here one of five hours and 45 minutes east of UTC.
TEST(Report, StartedIsTheLocalTimeWithItsOffset) {
  // The run starts somewhere between the two clock readings, so every second from `before` to
  // `after` is accepted as its start.
  const std::time_t before = std::time(nullptr);
  // The sign in a POSIX TZ string counts west of UTC as positive, so "-5:45" means +05:45.
  auto run = RunSampleWithReport({}, [] { ::setenv("TZ", "XST-5:45", 1); });
  const std::time_t after = std::time(nullptr);
  std::vector<std::string> possible;
  for (std::time_t t = before; t <= after; ++t) {
    // Adds 345 minutes, 20700 seconds, and then formats as UTC. This gives the wall clock of the
    // run's zone without depending on the zone the test itself runs in.
    const std::time_t shifted = t + std::time_t{5 * 60 + 45} * 60;
    std::tm utc{};
    gmtime_r(&shifted, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+05:45", &utc);
    possible.emplace_back(text);
  }
  const std::string started = run->run_record.at("started").get<std::string>();
  EXPECT_NE(std::find(possible.begin(), possible.end(), started), possible.end())
      << started << " is not " << possible.front();
  // The same instant as the log's date line.
  const std::vector<std::string> log = SplitLogLines(ReadFileText(run->dir / "Skyhaul.log"));
  ASSERT_GE(log.size(), 2U);
  // Hour, minute and second start at offsets 11, 14 and 17 of the timestamp. The log writes them
  // without leading zeros, and stoi drops those: "T04:05:06" is looked for as "4:5:6".
  const int hour = std::stoi(started.substr(11, 2));
  const int minute = std::stoi(started.substr(14, 2));
  const int second = std::stoi(started.substr(17, 2));
  EXPECT_NE(log[1].find(". Time is " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                        std::to_string(second) + "."),
            std::string::npos)
      << log[1] << " against " << started;
}

// Every ship of a contest or ring decision carries its tow strength; the
// towed ship of a contest, which tows nothing, has none. Other decisions'
// ships carry no strength.
TEST(Report, ShipsOfContestsAndRingsCarryTheirStrengths) {
  auto run = RunSampleWithReport({"/no1"});
  // Keyed by the decision's line. The broken chains of a ring are left out on purpose of the
  // lookup below: their ships must carry no strength. Ship 9, towed in a contest, has the key with
  // the value null, which differs from having no key.
  const std::map<std::string, std::string> expected = {
      {"Ship 6 losing a multiple tow.", R"([{"ship":6,"owner":4,"strength":40750}])"},
      {"Ship 8 losing a multiple tow.", R"([{"ship":8,"owner":6,"strength":111818}])"},
      {"Resulting tow pair: 7 towing 9.",
       R"([{"ship":7,"owner":5,"strength":712962},{"ship":9,"owner":7,"strength":null}])"},
      {"Strongest ship of a tow ring: 11.", R"([{"ship":11,"owner":2,"strength":500736}])"},
      {"Found a pair from a tow ring: 11 towing 12.",
       R"([{"ship":11,"owner":2,"strength":500736},{"ship":12,"owner":3,"strength":70416}])"},
      {"Remaining ship of tow ring: 10.", R"([{"ship":10,"owner":1,"strength":32600}])"},
      {"Strongest ship of a tow ring: 23.", R"([{"ship":23,"owner":2,"strength":713012}])"},
      {"Found a pair from a tow ring: 23 towing 22.",
       R"([{"ship":23,"owner":2,"strength":713012},{"ship":22,"owner":1,"strength":281664}])"},
  };
  size_t seen = 0;
  for (const json& d : run->report) {
    const auto found = expected.find(d.at("line").get<std::string>());
    if (found != expected.end()) {
      EXPECT_EQ(d.at("ships"), json::parse(found->second)) << found->first;
      ++seen;
    } else {
      for (const json& ship : d.at("ships")) EXPECT_FALSE(ship.contains("strength")) << d.dump();
    }
  }
  // The loop goes over the report, so an expected line that never came would go unnoticed without
  // this count.
  EXPECT_EQ(seen, expected.size());
}

// Each decision goes to the players it concerns: the owner of the ship whose
// order it is and the owners of the ships it changed.
TEST(Report, PlayersAreTheOrderOwnerAndTheOwnersOfChangedShips) {
  auto run = RunSampleWithReport({"/no1"});
  std::vector<std::pair<std::string, json>> got;
  for (const json& d : run->report) got.emplace_back(d.at("line"), d.at("players"));
  // The braced lists become JSON arrays, so {1} is the list [1] and not the number 1. Ships 3 and
  // 4 both belong to player 1, who is named once.
  const std::vector<std::pair<std::string, json>> expected = {
      {"Found a tow pair: 1 towing 2.", {1, 2}},
      {"Breaking tow chain from 4 to 5.", {1}},
      {"Found a tow pair: 3 towing 4.", {1}},
      {"Ship 6 losing a multiple tow.", {4}},
      {"Ship 8 losing a multiple tow.", {6}},
      {"Resulting tow pair: 7 towing 9.", {5, 7}},
      {"Strongest ship of a tow ring: 11.", {2}},
      {"Breaking tow chain from 10 to 11.", {1}},
      {"Found a pair from a tow ring: 11 towing 12.", {2, 3}},
      {"Breaking tow chain from 12 to 10.", {3}},
      {"Remaining ship of tow ring: 10.", {1}},
  };
  // Only the decisions up to the ring at 1300 are listed; those after them are not compared, hence
  // GE and not EQ.
  ASSERT_GE(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
}

// A non-present ship 0 is named like any other number without a record.
TEST(Report, ATargetOfShipZeroIsListedWithoutOwner) {
  ScratchDir dir;
  // Ship 229 has mission 7 and tow target 0. The run takes this as an order to tow ship 0, rejects
  // it and sets the mission to 0.
  WriteGameInto(GameOfTable(R"(
hull 1 2
#    NUMBER OWNER   X   Y WARP DX DY ENGINE HULL MISSION TOW FUEL
ship    229    11 500 500    5  0  0      5    1       7   0   10
)"),
                dir.path());
  RunResult result = RunSkyhaulBinary(In(dir.path(), {"--report", "r.jsonl"}));
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  std::vector<json> lines = ParseLines(dir / "r.jsonl");
  // The run record, one decision and the end record; the decision is therefore lines[1].
  ASSERT_EQ(lines.size(), 3U);
  // Ship 0 has no owner, so player 11, who gave the order, is the only one concerned.
  EXPECT_EQ(lines[1], json::parse(R"({"record":"decision",
      "line":"Ship 229 trying to tow non-present ship 0.","kind":"rejected","reason":"non-present",
      "x":500,"y":500,"ships":[{"ship":229,"owner":11},{"ship":0,"owner":null}],
      "changes":[{"ship":229,"field":"Mission","before":7,"after":0}],"players":[11]})"));
}

TEST(Report, ADryRunWritesTheReportAndNothingElse) {
  auto run = RunSampleWithReport({"--dry-run"});
  EXPECT_EQ(ReadFileBytes(run->dir / "ship.hst"), run->before);
  // With no log written, run->log has nothing to compare the report with; the first and last
  // decisions are checked by their text below instead.
  EXPECT_FALSE(FileExists(run->dir / "Skyhaul.log"));
  EXPECT_EQ(run->run_record.at("dry_run"), true);
  EXPECT_TRUE(run->run_record.at("log_file").is_null());
  // The decisions are counted as in a real run, but with nothing saved there is no fingerprint to
  // give.
  EXPECT_EQ(run->end_record, json::parse(R"({"record":"end","decisions":19,
      "ship_file_written":false,"ship_file_saved":null})"));
  ASSERT_EQ(run->report.size(), 19U);
  EXPECT_EQ(run->report.front().at("line"), "Found a tow pair: 1 towing 2.");
  EXPECT_EQ(run->report.back().at("line"), "Found a pair from a tow ring: 23 towing 22.");
}

}  // namespace
