// Games that several tests share.
#pragma once

#include <array>

#include "tools/game_writer.h"

// Ships 10, 11 and 12 at one position and ship 40 elsewhere; ship 10 tows
// 12 and ship 11 tows 40.
GameFixture OverviewGame();

// The two ships of a tow that stands, both at (at, at): `tower`, player 1's,
// at warp 5 with engine 5, tows `towed`, player 2's, bound for (+30, +40) at
// warp 8 with engine 7; both of hull 15, to which a game gives two engines.
std::array<FixtureShip, 2> StandingTowPair(int16_t tower, int16_t towed, int16_t at);

// A game of 999 ships whose report is long: 499 standing tows of two, ships
// 1 and 2 at (1001, 1001), 3 and 4 at (1003, 1003) and so on; ship 999 has
// no record.
GameFixture ManyStandingTowsGame();
