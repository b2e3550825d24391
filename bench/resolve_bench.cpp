// The tow resolution on the worst positions there are: all 500 ships at one
// place, and 500 places of one ship each. Prints the table of the median of
// nine repetitions, then whether every position took at most 100 µs; exits
// with 1 when one did not, and with 2 when none was measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tow/checks.h"
#include "tow/resolve.h"

namespace {

constexpr double kBoundMicroseconds = 100;

// Discards every decision, as a fast log would.
class NullSink final : public DecisionSink {
 public:
  void Take(const Decision&) override {}
};

struct Position {
  NullSink sink;
  TowSettings settings;
  std::unique_ptr<GameTables> prepared = std::make_unique<GameTables>();
  std::unique_ptr<GameTables> game = std::make_unique<GameTables>();
  bool every_position = false;  // resolve every position, not just ship 1's

  // Every ship at one place with fuel and a hull of 2 engines of type 5.
  explicit Position(int16_t mode) {
    settings.break_free_mode = mode;
    prepared->hulls.hulls[14] = {2, false};
    prepared->hulls.hulls[15] = {-5, false};  // outside the data model
    prepared->MaxEngines = 2;
    for (int16_t n = 1; n <= kStandardShipCount; ++n) {
      ShipRecord& ship = prepared->ships[n];
      SetField(ship, ShipField::PosX, 1000);
      SetField(ship, ShipField::PosY, 1000);
      SetField(ship, ShipField::Owner, static_cast<int16_t>(1 + n % 11));
      SetField(ship, ShipField::Hull, 15);
      SetField(ship, ShipField::EngineType, 5);
      SetField(ship, ShipField::Warp, static_cast<int16_t>(1 + n % 9));
      SetField(ship, ShipField::WaypointDX, static_cast<int16_t>(n % 50));
      SetField(ship, ShipField::Neutronium, 100);
    }
  }
  void Tow(int16_t tower, int16_t target) {
    SetField(prepared->ships[tower], ShipField::Mission, kTowMission);
    SetField(prepared->ships[tower], ShipField::TowTarget, target);
  }
  void Set(int16_t ship, ShipField field, int16_t value) {
    SetField(prepared->ships[ship], field, value);
  }
};

void Run(benchmark::State& bench, Position& position) {
  // The ships stand where they were prepared in every round.
  ShipsByPosition links;
  LinkShipsByPosition(position.prepared->ships, links);
  for (auto _ : bench) {
    bench.PauseTiming();
    *position.game = *position.prepared;
    auto resolution =
        std::make_unique<Resolution>(*position.game, position.settings, position.sink);
    bench.ResumeTiming();
    const Status failure = position.every_position ? ResolveAllPositions(*resolution)
                                                   : ResolvePosition(*resolution, 1, links);
    if (!failure.ok()) bench.SkipWithError("internal failure");
    benchmark::DoNotOptimize(position.game->ships[1].bytes[0]);
  }
}

void RingOf500(benchmark::State& bench) {
  Position p(0);
  for (int16_t n = 1; n <= kStandardShipCount; ++n)
    p.Tow(n, static_cast<int16_t>(n % kStandardShipCount + 1));
  Run(bench, p);
}

void TwoShipRings250(benchmark::State& bench) {
  Position p(0);
  for (int16_t n = 1; n < kStandardShipCount; n += 2) {
    p.Tow(n, static_cast<int16_t>(n + 1));
    p.Tow(static_cast<int16_t>(n + 1), n);
  }
  Run(bench, p);
}

void ContestOf499(benchmark::State& bench) {
  Position p(0);
  for (int16_t n = 2; n <= kStandardShipCount; ++n) p.Tow(n, 1);
  Run(bench, p);
}

// Each ship tows the one below it: the walk meets one untowed ship a lap.
void ChainOf500Downwards(benchmark::State& bench) {
  Position p(0);
  for (int16_t n = 2; n <= kStandardShipCount; ++n) p.Tow(n, static_cast<int16_t>(n - 1));
  Run(bench, p);
}

void ChainOf500Upwards(benchmark::State& bench) {
  Position p(0);
  for (int16_t n = 1; n < kStandardShipCount; ++n) p.Tow(n, static_cast<int16_t>(n + 1));
  Run(bench, p);
}

// Rings of 2 to 6 ships, each with a contender from outside on its first ship,
// and contests of 3 towers on one ship.
void RingsAndContests(benchmark::State& bench) {
  Position p(0);
  int16_t n = 1;
  int size = 2;
  while (n + size + 4 <= kStandardShipCount) {
    const int16_t first = n;
    for (int i = 0; i < size; ++i, ++n)
      p.Tow(n, i + 1 < size ? static_cast<int16_t>(n + 1) : first);
    p.Tow(n++, first);
    const int16_t towed = n++;
    for (int i = 0; i < 3; ++i) p.Tow(n++, towed);
    size = size == 6 ? 2 : size + 1;
  }
  Run(bench, p);
}

// 250 pairs; each towed ship at warp 181 pulls far harder than its tower.
void StrengthContestAtWarp181(benchmark::State& bench) {
  Position p(5);
  for (int16_t n = 1; n < kStandardShipCount; n += 2) {
    p.Tow(n, static_cast<int16_t>(n + 1));
    p.Set(n, ShipField::Warp, 1);
    p.Set(static_cast<int16_t>(n + 1), ShipField::Warp, 181);
    p.Set(static_cast<int16_t>(n + 1), ShipField::WaypointDX, 30000);
  }
  Run(bench, p);
}

// 250 pairs; each towed ship at warp 32,767 on a hull of -5 engines, so that
// its engine term falls as its warp rises, and its tower weaker still.
void StrengthContestNegativeEngines(benchmark::State& bench) {
  Position p(5);
  for (int16_t n = 1; n < kStandardShipCount; n += 2) {
    p.Tow(n, static_cast<int16_t>(n + 1));
    p.Set(n, ShipField::Hull, 16);
    p.Set(n, ShipField::Warp, 100);
    p.Set(static_cast<int16_t>(n + 1), ShipField::Hull, 16);
    p.Set(static_cast<int16_t>(n + 1), ShipField::Warp, 32767);
    p.Set(static_cast<int16_t>(n + 1), ShipField::WaypointDX, 30000);
  }
  Run(bench, p);
}

// Every ship at a place of its own, towing the next ship, which is elsewhere:
// 500 gatherings of one ship each.
void PositionsOfOneShip(benchmark::State& bench) {
  Position p(0);
  p.every_position = true;
  for (int16_t n = 1; n <= kStandardShipCount; ++n) {
    p.Set(n, ShipField::PosX, n);
    p.Tow(n, static_cast<int16_t>(n % kStandardShipCount + 1));
  }
  Run(bench, p);
}

// The console table, and the median of each position kept for the verdict.
class BoundReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians.push_back({run.run_name.function_name, run.GetAdjustedRealTime()});
      }
    }
  }
  std::vector<std::pair<std::string, double>> medians;
};

}  // namespace

namespace {

void Repeated(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(RingOf500)->Apply(Repeated);
BENCHMARK(TwoShipRings250)->Apply(Repeated);
BENCHMARK(ContestOf499)->Apply(Repeated);
BENCHMARK(ChainOf500Downwards)->Apply(Repeated);
BENCHMARK(ChainOf500Upwards)->Apply(Repeated);
BENCHMARK(RingsAndContests)->Apply(Repeated);
BENCHMARK(StrengthContestAtWarp181)->Apply(Repeated);
BENCHMARK(StrengthContestNegativeEngines)->Apply(Repeated);
BENCHMARK(PositionsOfOneShip)->Apply(Repeated);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BoundReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.medians.empty()) return 2;
  bool within = true;
  std::printf("\nevery position at most %.0f us (median of 9):\n", kBoundMicroseconds);
  for (const auto& [name, micros] : reporter.medians) {
    const bool ok = micros <= kBoundMicroseconds;
    within = within && ok;
    std::printf("  %-32s %8.1f us  %s\n", name.c_str(), micros, ok ? "ok" : "OVER");
  }
  return within ? 0 : 1;
}
