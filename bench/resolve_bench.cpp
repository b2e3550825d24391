// ResolvePosition on the worst positions there are: all 500 ships at one place.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "tow/resolve.h"

namespace {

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

  // Every ship at one place with fuel and a hull of 2 engines of type 5.
  explicit Position(int16_t mode) {
    settings.BreakFreeMode = mode;
    prepared->hulls.hulls[14] = {2, false};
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
};

void Run(benchmark::State& bench, Position& position) {
  for (auto _ : bench) {
    bench.PauseTiming();
    *position.game = *position.prepared;
    auto resolution =
        std::make_unique<Resolution>(*position.game, position.settings, position.sink);
    bench.ResumeTiming();
    ResolvePosition(*resolution, 1);
    benchmark::DoNotOptimize(position.game->ships[1].bytes[0]);
  }
}

void RingOf500(benchmark::State& bench) {
  Position p(0);
  for (int16_t n = 1; n <= kStandardShipCount; ++n)
    p.Tow(n, static_cast<int16_t>(n % kStandardShipCount + 1));
  Run(bench, p);
}

void ContestOf499(benchmark::State& bench) {
  Position p(0);
  for (int16_t n = 2; n <= kStandardShipCount; ++n) p.Tow(n, 1);
  Run(bench, p);
}

void ChainOf500(benchmark::State& bench) {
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
    SetField(p.prepared->ships[n], ShipField::Warp, 1);
    SetField(p.prepared->ships[n + 1], ShipField::Warp, 181);
    SetField(p.prepared->ships[n + 1], ShipField::WaypointDX, 30000);
  }
  Run(bench, p);
}

}  // namespace

BENCHMARK(RingOf500)->Unit(benchmark::kMicrosecond);
BENCHMARK(ContestOf499)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChainOf500)->Unit(benchmark::kMicrosecond);
BENCHMARK(RingsAndContests)->Unit(benchmark::kMicrosecond);
BENCHMARK(StrengthContestAtWarp181)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
