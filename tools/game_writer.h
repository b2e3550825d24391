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

#include "src/files/records.h"

// A ship as every test describes one: the game tables, the fuzz inputs made
// from them and the positions the resolution's tests place by hand. Without
// more said it is player 1's, of hull 1, with fuel and no order.
struct FixtureShip {
  int16_t number = 0;
  int16_t owner = 1;
  int16_t x = 0;
  int16_t y = 0;
  int16_t warp = 0;
  int16_t dx = 0;
  int16_t dy = 0;
  int16_t engine = 0;
  int16_t hull = 1;
  int16_t mission = 0;
  int16_t tow = 0;
  int16_t fuel = 100;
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
// The game of a table written in a test's own code, where a line it cannot
// read is a mistake in the test: that ends the test program with the line.
GameFixture GameOfTable(std::string_view text);

std::vector<uint8_t> ShipFileBytes(const GameFixture& game);
std::vector<uint8_t> HullFileBytes(const GameFixture& game);

// The fields of a ship record, in the order of the record, with the names
// the record gives them and the column of a table's ship line that holds them.
struct NamedShipField {
  ShipField field;
  const char* name;
  int16_t FixtureShip::*column;
};
extern const NamedShipField kShipFields[11];

// A field of ship `ship` in the bytes of a ship.hst; checked, so that a ship
// beyond the file fails loudly.
int16_t ShipFieldOf(const std::vector<uint8_t>& ship_file, int ship, ShipField field);
void SetShipFieldOf(std::vector<uint8_t>& ship_file, int ship, ShipField field, int16_t value);

// Where the bytes of ship.hst `got` differ from those of `expected`, a line
// each, naming the ship and its field (or the byte of the record that no
// field holds, or of the head, or of what follows the records); "" when they
// are the same.
std::string ShipFileDifferences(const std::vector<uint8_t>& got,
                                const std::vector<uint8_t>& expected);

// Writes `bytes` to `path`; false when that fails.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes ship.hst and hullspec.dat into directory `dir`.
bool WriteGame(const GameFixture& game, const std::string& dir, std::string& error);
