/*
 * Builds games in memory, one from a text table and one from ship records filled in by field. The
 * table goes through GameOfTable, so a line it cannot read ends the test program. The large game
 * calls StandingTowPair once for each pair.
 */
#include "tools/fixture_games.h"

GameFixture OverviewGame() {
  return GameOfTable(R"(
hull 15 2
#    NUMBER OWNER   X   Y WARP DX DY ENGINE HULL MISSION TOW FUEL
ship     10     1 500 500    5  0  0      5   15       7  12  100
ship     11     2 500 500    6  0  0      6   15       7  40  100
ship     12     3 500 500    8 30 40      7   15       0   0  100
ship     40     4 900 900    3  0  0      3   15       0   0  100
)");
}

std::array<FixtureShip, 2> StandingTowPair(int16_t tower, int16_t towed, int16_t at) {
  // The towed ship leaves mission and tow at their default 0, so it names no ship to tow.
  return {FixtureShip{.number = tower,
                      .owner = 1,
                      .x = at,
                      .y = at,
                      .warp = 5,
                      .engine = 5,
                      .hull = 15,
                      .mission = 7,
                      .tow = towed,
                      .fuel = 100},
          FixtureShip{.number = towed,
                      .owner = 2,
                      .x = at,
                      .y = at,
                      .warp = 8,
                      .dx = 30,
                      .dy = 40,
                      .engine = 7,
                      .hull = 15,
                      .fuel = 100}};
}

GameFixture ManyStandingTowsGame() {
  GameFixture game;
  game.ship_count = 999;
  game.hulls = {{15, 2}};
  // Steps by two because each pass uses two ship numbers: the last pair is 997 and 998, at (1997,
  // 1997).
  for (int16_t tower = 1; tower < 999; tower += 2) {
    const auto at = static_cast<int16_t>(1000 + tower);
    for (const FixtureShip& ship : StandingTowPair(tower, static_cast<int16_t>(tower + 1), at)) {
      game.ships.push_back(ship);
    }
  }
  return game;
}
