/*
 * Turns the sample game table and the order lines into encoded games for a fuzzer to start from.
 * MakeSeeds first collects one FuzzGame per source, then encodes each with the modes 0 to 6 and
 * the flags 0 to 3. A second pass does the same for large games, on copies moved to other ship
 * numbers. A game without ships gives 56 seeds, one with ships 112.
 */
#include "tests/fuzz/seeds.h"

#include <algorithm>
#include <map>

#include "tests/fuzz/fuzz_game.h"
#include "tools/game_writer.h"
#include "tools/order_lines.h"
#include "tools/test_files.h"

namespace {

FuzzGame FromFixture(const GameFixture& fixture) {
  FuzzGame game;
  for (const FixtureHull& hull : fixture.hulls) {
    // Hull numbers count from 1 in the fixture and from 0 in a FuzzGame, so hull 1 is stored as 0.
    game.hulls.emplace_back(static_cast<uint8_t>(hull.number - 1), hull.engines);
  }
  game.ships = fixture.ships;
  return game;
}

// The mission the seeds give a ship without an order.
constexpr int16_t kNoOrder = 40;

// "21>20:5 22>20:8" at one position; the strengths become warps.
FuzzGame FromOrders(const std::string& line) {
  FuzzGame game;
  game.hulls = {{0, 1}};
  std::map<int, FixtureShip> ships;
  const auto ship = [&ships](int number) -> FixtureShip& {
    const auto [at, added] = ships.try_emplace(number);
    if (added) {
      at->second.number = static_cast<int16_t>(number);
      at->second.mission = kNoOrder;
    }
    return at->second;
  };
  for (const auto [tower, target, strength] : ParseOrderLine(line)) {
    FixtureShip& t = ship(target);
    // A ship that already has a warp keeps it: in "20>19:6 21>20:5" ship 20 stays a tower at warp
    // 6. With the orders swapped it first gets warp 9 and a course, which its own tow order then
    // overwrites.
    if (t.warp == 0) {
      t.warp = 9;
      t.dx = 300;
      t.dy = 400;
    }
    FixtureShip& s = ship(tower);
    s.mission = kTowMission;
    s.tow = static_cast<int16_t>(target);
    s.warp = static_cast<int16_t>(strength);
    s.engine = 1;
    s.dx = 0;
    s.dy = 0;
  }
  for (auto& [number, ship] : ships) game.ships.push_back(ship);
  return game;
}

// The game with every ship number, and every order's target, moved by
// `offset`.
FuzzGame Shifted(FuzzGame game, int offset) {
  for (FixtureShip& ship : game.ships) {
    ship.number = static_cast<int16_t>(ship.number + offset);
    // A target of 0 stands for no tow and has to stay 0, or the shift would make it name a ship.
    if (ship.tow != 0) ship.tow = static_cast<int16_t>(ship.tow + offset);
  }
  return game;
}

// For a game of 999 ships: the game as it is, moved to straddle ship 500, and
// moved to end at ship 999.
std::vector<FuzzGame> LargeGameVariants(const FuzzGame& game) {
  int lowest = kLargeShipCount;
  int highest = 1;
  for (const FixtureShip& ship : game.ships) {
    lowest = std::min<int>(lowest, ship.number);
    highest = std::max<int>(highest, ship.number);
  }
  if (game.ships.empty()) return {game};
  // Ships 20 to 22 have their middle at 21, so they move by 479 to 499 to 501, and in the last
  // variant by 977 to 997 to 999. The first operand of max keeps the lowest number from falling
  // below 1.
  const int across = std::max(1 - lowest, kStandardShipCount - (lowest + highest) / 2);
  return {game, Shifted(game, across), Shifted(game, kLargeShipCount - highest)};
}

}  // namespace

std::vector<std::vector<uint8_t>> MakeSeeds(const std::string& sample_table,
                                            const std::string& order_lines) {
  std::vector<FuzzGame> games;
  GameFixture sample;
  std::string error;
  if (ParseGameTable(sample_table, sample, error)) games.push_back(FromFixture(sample));
  for (const std::string& line : SplitLines(order_lines)) {
    if (!line.empty() && line[0] != '#') games.push_back(FromOrders(line));
  }
  std::vector<std::vector<uint8_t>> seeds;
  for (FuzzGame& game : games) {
    for (uint8_t mode = 0; mode < 7; ++mode) {
      for (uint8_t flags = 0; flags < 4; ++flags) {
        game.mode = mode;
        game.flags = flags;
        seeds.push_back(EncodeFuzzGame(game));
      }
    }
  }
  for (const FuzzGame& game : games) {
    for (FuzzGame& large : LargeGameVariants(game)) {
      for (uint8_t mode = 0; mode < 7; ++mode) {
        for (uint8_t flags = 0; flags < 4; ++flags) {
          large.mode = mode;
          large.flags = flags | kFuzzLargeGame;
          seeds.push_back(EncodeFuzzGame(large));
        }
      }
    }
  }
  return seeds;
}
