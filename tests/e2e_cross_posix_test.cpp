// A program cross-built for another machine (arm64) leaves the same bytes as
// the program built for this one: ship.hst, the log, the report and the
// screen, on the sample game and on generated games, in every break-free
// mode with each switch on and off. Only the time of the run, in the log, on
// the screen and in the report, may differ.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/run_binary.h"

namespace {

#ifdef SKYHAUL_NATIVE_PROGRAM
constexpr const char* kNativeProgram = SKYHAUL_NATIVE_PROGRAM;
#else
constexpr const char* kNativeProgram = "";  // compiled, never run, in a native build
#endif

// Empty where the program of this machine is at hand (the Makefile's
// test-arm64 builds it first), else why there is nothing to compare with.
std::string WhyNothingToCompareWith() {
  if (FileExists(kNativeProgram)) return "";
  return std::string("no program of this machine at '") + kNativeProgram +
         "' to compare with (make program, or set SKYHAUL_NATIVE_PROGRAM)";
}

// What a run left, with the line that tells the time taken out of the log and
// the screen.
struct Outcome {
  int exit_code = -1;
  std::string screen;
  std::string errors;
  std::vector<uint8_t> ship_file;
  std::string log;
  std::string report;
};

// `text` without its line that begins "Today is ", which it must hold.
std::string WithoutTimeLine(const std::string& text, const char* what) {
  size_t start = text.rfind("\nToday is ");
  if (start == std::string::npos) {
    ADD_FAILURE() << what << " holds no line \"Today is ...\":\n" << text;
    return text;
  }
  ++start;
  const size_t end = text.find('\n', start);
  return text.substr(0, start) + (end == std::string::npos ? "" : text.substr(end + 1));
}

// The report with the value of its "started" member, the time of the run,
// taken out; it must hold one.
std::string WithoutStartTime(const std::string& report) {
  const std::string member = "\"started\":\"";
  const size_t start = report.find(member);
  const size_t end = start == std::string::npos ? start : report.find('"', start + member.size());
  if (end == std::string::npos) {
    ADD_FAILURE() << "the report tells no start:\n" << report;
    return report;
  }
  return report.substr(0, start + member.size()) + report.substr(end);
}

// Whether two texts are the same; where they are not, the message names the
// first line that differs, as each has it.
::testing::AssertionResult SameText(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  size_t start = 0;
  int line = 1;
  for (size_t end = 0; (end = expected.find('\n', start)) != std::string::npos; ++line) {
    if (got.compare(start, end + 1 - start, expected, start, end + 1 - start) != 0) break;
    start = end + 1;
  }
  const auto line_at = [start](const std::string& text) {
    return start >= text.size() ? std::string("<the end>")
                                : text.substr(start, text.find('\n', start) - start);
  };
  return ::testing::AssertionFailure() << "line " << line << " differs:\n  " << line_at(got)
                                       << "\nwhere the native program has\n  " << line_at(expected);
}

// Writes `game` into `dir`, made anew, runs one of the programs there with
// `arguments` and collects what it left.
Outcome RunOn(const GameFixture& game, const std::string& dir,
              const std::vector<std::string>& arguments, bool native) {
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(MakeDirectory(dir)) << dir;
  WriteGameInto(game, dir);
  RunOptions options = In(dir, arguments);
  if (native) options.other_program = kNativeProgram;
  const RunResult run = RunSkyhaulBinary(options);
  Outcome outcome;
  outcome.exit_code = run.exit_code;
  outcome.screen = WithoutTimeLine(run.screen, "the screen");
  outcome.errors = run.errors;
  outcome.ship_file = ReadFileBytes(dir + "/ship.hst");
  outcome.log = WithoutTimeLine(ReadFileText(dir + "/Skyhaul.log"), "the log");
  outcome.report = WithoutStartTime(ReadFileText(dir + "/report.jsonl"));
  return outcome;
}

// Runs both programs on `game` in the same directory, one after the other, so
// that the paths the report names are the same.
void ExpectSameBytes(const GameFixture& game, const std::string& dir,
                     const std::vector<std::string>& arguments) {
  const Outcome native = RunOn(game, dir, arguments, true);
  const Outcome cross = RunOn(game, dir, arguments, false);
  EXPECT_EQ(native.exit_code, 0) << native.screen << native.errors;
  EXPECT_EQ(cross.exit_code, native.exit_code) << cross.errors;
  EXPECT_TRUE(SameShipFile(cross.ship_file, native.ship_file));
  EXPECT_TRUE(SameText(cross.log, native.log)) << "the log";
  EXPECT_FALSE(native.report.empty());
  EXPECT_TRUE(SameText(cross.report, native.report)) << "the report";
  EXPECT_TRUE(SameText(cross.screen, native.screen)) << "the screen";
  EXPECT_TRUE(SameText(cross.errors, native.errors)) << "standard error";
}

// The settings of run `n` of 28: every break-free mode with OneEngineTow and
// TowCloakedShips each on and off.
std::vector<std::string> SettingsOfRun(uint32_t n) {
  std::vector<std::string> arguments = {"--break-free=" + std::to_string(n % 7)};
  if ((n / 7) % 2 == 1) arguments.emplace_back("--no-one-engine");
  if ((n / 14) % 2 == 1) arguments.emplace_back("--tow-cloaked");
  arguments.insert(arguments.end(), {"--report", "report.jsonl"});
  return arguments;
}

// The same numbers on every machine: a 64-bit linear congruential generator.
class Numbers {
 public:
  explicit Numbers(uint64_t seed) : state_(seed * 2862933555777941757ULL + 3037000493ULL) {}
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  bool OneIn(int n) { return Below(n) == 0; }
  // Any value of the field, the ends of its range most often.
  int16_t AnyValue() {
    static constexpr int16_t kEnds[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
    if (OneIn(2)) return kEnds[Below(7)];
    return static_cast<int16_t>(static_cast<uint16_t>(Next()));
  }
  int16_t Usually(int low, int high) {
    return OneIn(12) ? AnyValue() : static_cast<int16_t>(low + Below(high - low + 1));
  }

 private:
  uint64_t state_;
};

// A game of its own for each seed: up to 240 ships crowded on four
// positions, towing ships beside them mostly, and also themselves, ships
// elsewhere, ships not present and numbers beyond the game; now and then a
// field at the end of its range, a hull outside the table or one of odd
// engines; gravitonic hulls among them.
GameFixture GeneratedGame(uint32_t seed, int16_t ship_count) {
  Numbers numbers(seed);
  GameFixture game;
  game.ship_count = ship_count;
  std::vector<int16_t> hulls;
  for (int16_t hull = 1; hull <= 105; ++hull) {
    // Gravitonic hulls (44 to 46) in every game, the others in some.
    if (hull != 44 && hull != 45 && !numbers.OneIn(8)) continue;
    game.hulls.push_back({hull, numbers.Usually(1, 10)});
    hulls.push_back(hull);
  }
  if (hulls.empty()) hulls.push_back(1);
  std::vector<bool> taken(static_cast<size_t>(ship_count) + 1, false);
  std::vector<std::vector<size_t>> at(4);  // the ships of each position
  const int ships = 20 + numbers.Below(221);
  for (int i = 0; i < ships; ++i) {
    int16_t number = 0;
    do {
      number = static_cast<int16_t>(1 + numbers.Below(ship_count));
    } while (taken[static_cast<size_t>(number)]);
    taken[static_cast<size_t>(number)] = true;
    FixtureShip ship;
    ship.number = number;
    ship.owner = numbers.Usually(1, 11);
    const int position = numbers.Below(4);
    at[static_cast<size_t>(position)].push_back(game.ships.size());
    ship.x = ship.y = static_cast<int16_t>(1000 + 100 * position);
    ship.warp = numbers.Usually(0, 9);
    ship.dx = numbers.Usually(-200, 200);
    ship.dy = numbers.Usually(-200, 200);
    ship.engine = numbers.Usually(1, 9);
    ship.hull = numbers.OneIn(12)
                    ? numbers.AnyValue()
                    : hulls[static_cast<size_t>(numbers.Below(static_cast<int>(hulls.size())))];
    const int order = numbers.Below(10);
    ship.mission = order < 8 ? 7 : order == 8 ? 10 : numbers.Usually(0, 20);
    ship.fuel = numbers.OneIn(10) ? 0 : numbers.Usually(1, 500);
    game.ships.push_back(ship);
  }
  // Most orders name a ship at the same position.
  for (size_t position = 0; position < at.size(); ++position) {
    for (const size_t i : at[position]) {
      FixtureShip& ship = game.ships[i];
      const int kind = numbers.Below(10);
      if (kind < 7) {
        const std::vector<size_t>& here = at[position];
        ship.tow =
            game.ships[here[static_cast<size_t>(numbers.Below(static_cast<int>(here.size())))]]
                .number;
      } else if (kind == 7) {
        ship.tow = ship.number;
      } else if (kind == 8) {
        ship.tow = game.ships[static_cast<size_t>(numbers.Below(ships))].number;
      } else {
        ship.tow = numbers.OneIn(2) ? numbers.AnyValue()
                                    : static_cast<int16_t>(1 + numbers.Below(ship_count));
      }
    }
  }
  return game;
}

TEST(CrossBuild, SameBytesOnTheSampleGameWithEverySetting) {
  if (const std::string why = WhyNothingToCompareWith(); !why.empty()) GTEST_SKIP() << why;
  ScratchDir root;
  for (uint32_t n = 0; n < 28; ++n) {
    SCOPED_TRACE(::testing::PrintToString(SettingsOfRun(n)));
    ExpectSameBytes(SampleGame(), root / "game1", SettingsOfRun(n));
    if (HasFailure()) return;
  }
}

TEST(CrossBuild, SameBytesOnGeneratedGamesOf500And999Ships) {
  if (const std::string why = WhyNothingToCompareWith(); !why.empty()) GTEST_SKIP() << why;
  ScratchDir root;
  for (uint32_t seed = 0; seed < 56; ++seed) {
    const int16_t ship_count = seed < 28 ? 500 : 999;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(ship_count) + " ships, " +
                 ::testing::PrintToString(SettingsOfRun(seed)));
    ExpectSameBytes(GeneratedGame(seed, ship_count), root / "game1", SettingsOfRun(seed));
    if (HasFailure()) return;
  }
}

// A run taken back with its report leaves the same bytes too.
TEST(CrossBuild, SameBytesWhenARunIsTakenBack) {
  if (const std::string why = WhyNothingToCompareWith(); !why.empty()) GTEST_SKIP() << why;
  ScratchDir root;
  const std::string dir = root / "game1";
  Outcome undone[2];
  for (const bool native : {true, false}) {
    const Outcome run = RunOn(GeneratedGame(7, 500), dir, SettingsOfRun(7), native);
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    RunOptions undo = In(dir, {"--undo", "report.jsonl"});
    if (native) undo.other_program = kNativeProgram;
    const RunResult result = RunSkyhaulBinary(undo);
    Outcome& outcome = undone[native ? 0 : 1];
    outcome.exit_code = result.exit_code;
    outcome.screen = WithoutTimeLine(result.screen, "the screen");
    outcome.errors = result.errors;
    outcome.ship_file = ReadFileBytes(dir + "/ship.hst");
    outcome.log = WithoutTimeLine(ReadFileText(dir + "/Skyhaul.log"), "the log");
  }
  EXPECT_EQ(undone[0].exit_code, 0) << undone[0].errors;
  EXPECT_EQ(undone[1].exit_code, undone[0].exit_code) << undone[1].errors;
  EXPECT_TRUE(SameShipFile(undone[1].ship_file, undone[0].ship_file));
  EXPECT_TRUE(SameShipFile(undone[0].ship_file, ShipFileBytes(GeneratedGame(7, 500))));
  EXPECT_TRUE(SameText(undone[1].log, undone[0].log)) << "the log";
  EXPECT_TRUE(SameText(undone[1].screen, undone[0].screen)) << "the screen";
  EXPECT_TRUE(SameText(undone[1].errors, undone[0].errors)) << "standard error";
}

}  // namespace
