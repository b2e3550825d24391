// Games made from arbitrary bytes, and the properties every resolution of
// them must have. Used by the fuzz target and by the regression tests that
// keep what it found.
//
// Input layout:
//   byte 0       bit 0: OneEngineTow off; bit 1: TowCloakedShips on;
//                bit 2: a game of 999 ships, else of 500
//   byte 1       BreakFreeMode, modulo 7
//   byte 2       H, a count of hull entries, then H entries of 3 bytes:
//                hull number (modulo 105, plus 1), engines (16 bits)
//   then ship entries of 17 bytes:
//     0-1   ship number (modulo the game's ship count, plus 1)
//     2     position (modulo 8); ships not listed stand together elsewhere
//     3     owner
//     4-5   warp            6-7   engine type
//     8     hull, as stored (numbers outside 1 to 105 included)
//     9     mission: below 160 the tow mission, else the value less 160
//     10-11 tow target      12    fuel
//     13-14 waypoint dx     15-16 waypoint dy
// 16-bit values are little-endian and taken as stored.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/records.h"
#include "tools/game_writer.h"
#include "tow/resolution.h"

inline constexpr uint8_t kFuzzLargeGame = 4;  // the flag bit of a game of 999 ships

// A game to encode. Its ships stand at as many positions as they name, up to
// eight (the ninth shares the first's); each field is cut to its entry's
// width, fuel above 255 to 255.
struct FuzzGame {
  uint8_t flags = 0;
  uint8_t mode = 0;
  std::vector<std::pair<uint8_t, int16_t>> hulls;  // hull index 0-104, engines
  std::vector<FixtureShip> ships;
};

// A game to resolve: its tables and the settings that bear on towing.
struct FuzzRun {
  GameTables game;
  TowSettings settings;
};

// Fills the run's settings and tables from the bytes.
void DecodeFuzzGame(std::span<const uint8_t> data, FuzzRun& run);

// The bytes of a game, for seeds.
std::vector<uint8_t> EncodeFuzzGame(const FuzzGame& game);

// Whether `after` may follow `before`: only the movement of named ships and
// the orders of towers (only to 0) changed, and what is left are disjoint
// pairs at one position each. Empty when so, else what is wrong.
std::string CheckOutcome(const ShipTable& before, const ShipTable& after);

// Resolves every position of `state`, checks the outcome and resolves it a
// second time; empty when every property holds, else what failed.
std::string ResolveAndCheck(FuzzRun& run);
