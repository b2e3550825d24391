/*
 * Spells a small game out as a text table: ship 10's target shares its position, 500,500, while
 * ship 11's target lies at 900,900.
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
