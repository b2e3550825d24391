// Builds ship.hst and hullspec.dat from a readable table, for the sample game
// and for the tests. A table has one line per ship or hull ('#' starts a
// comment):
//
//   ship NUMBER OWNER X Y WARP DX DY ENGINE HULL MISSION TOW FUEL
//   hull NUMBER ENGINES
//   ships COUNT     the game's ship count, 500 (without this line) or 999
//
// Ships not listed are empty records (owner 0) at position (0, 0); hulls not
// listed have 0 engines. Every byte the program does not read carries a
// pattern, so that a test sees any byte that is changed by mistake.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FixtureShip {
  int16_t number = 0;
  int16_t owner = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t warp = 0;
  int16_t dx = 0;
  int16_t dy = 0;
  int16_t engine = 0;
  int16_t hull = 0;
  int16_t mission = 0;
  int16_t tow = 0;
  int16_t fuel = 0;
};

struct FixtureHull {
  int16_t number = 0;
  int16_t engines = 0;
};

struct GameFixture {
  int16_t ship_count = 500;  // 500 or 999: the records ship.hst holds
  std::vector<FixtureShip> ships;
  std::vector<FixtureHull> hulls;
};

// False, with a message naming the line, for a line it cannot read.
bool ParseGameTable(std::string_view text, GameFixture& game, std::string& error);

std::vector<uint8_t> ShipFileBytes(const GameFixture& game);
std::vector<uint8_t> HullFileBytes(const GameFixture& game);

// Writes `bytes` to `path`; false when that fails.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes ship.hst and hullspec.dat into directory `dir`.
bool WriteGame(const GameFixture& game, const std::string& dir, std::string& error);
