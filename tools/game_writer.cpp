#include "tools/game_writer.h"

#include <cstdio>
#include <sstream>

namespace {

constexpr int kStandardShipCount = 500;
constexpr int kLargeShipCount = 999;
constexpr int kShipRecordSize = 107;
constexpr int kHullCount = 105;
constexpr int kHullRecordSize = 60;

// Checked: a fixture that names a ship beyond its count fails loudly.
void Put16(std::vector<uint8_t>& bytes, size_t at, int16_t value) {
  uint16_t raw = static_cast<uint16_t>(value);
  bytes.at(at) = static_cast<uint8_t>(raw & 0xFF);
  bytes.at(at + 1) = static_cast<uint8_t>(raw >> 8);
}

bool ReadNumbers(std::istringstream& in, std::vector<int16_t>& out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    long value = 0;
    if (!(in >> value) || value < -32768 || value > 65535) return false;
    out.push_back(static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)));
  }
  std::string rest;
  return !(in >> rest);
}

}  // namespace

bool ParseGameTable(std::string_view text, GameFixture& game, std::string& error) {
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  int highest_ship_line = 0;  // the line of the highest ship number so far
  int16_t highest_ship = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string kind;
    if (!(in >> kind)) continue;
    std::vector<int16_t> v;
    if (kind == "ship" && ReadNumbers(in, v, 12) && v[0] >= 1 && v[0] <= kLargeShipCount) {
      game.ships.push_back(
          {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]});
      if (v[0] > highest_ship) {
        highest_ship = v[0];
        highest_ship_line = number;
      }
    } else if (kind == "ships" && ReadNumbers(in, v, 1) &&
               (v[0] == kStandardShipCount || v[0] == kLargeShipCount)) {
      game.ship_count = v[0];
    } else if (kind == "hull" && ReadNumbers(in, v, 2) && v[0] >= 1 && v[0] <= kHullCount) {
      game.hulls.push_back({v[0], v[1]});
    } else {
      error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
  }
  if (highest_ship > game.ship_count) {
    error = "line " + std::to_string(highest_ship_line) + ": ship " + std::to_string(highest_ship) +
            " in a game of " + std::to_string(game.ship_count) + " ships";
    return false;
  }
  return true;
}

std::vector<uint8_t> ShipFileBytes(const GameFixture& game) {
  const int count = game.ship_count == kLargeShipCount ? kLargeShipCount : kStandardShipCount;
  std::vector<uint8_t> bytes(2 + static_cast<size_t>(count) * kShipRecordSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
  for (int n = 1; n <= count; ++n) {
    size_t at = 2 + static_cast<size_t>((n - 1) * kShipRecordSize);
    Put16(bytes, at, static_cast<int16_t>(n));  // the record's own ship number
    for (size_t field : {2, 7, 9, 11, 13, 15, 17, 19, 33, 37, 65}) Put16(bytes, at + field, 0);
  }
  for (const FixtureShip& s : game.ships) {
    size_t at = 2 + static_cast<size_t>((s.number - 1) * kShipRecordSize);
    Put16(bytes, at + 2, s.owner);
    Put16(bytes, at + 7, s.warp);
    Put16(bytes, at + 9, s.dx);
    Put16(bytes, at + 11, s.dy);
    Put16(bytes, at + 13, s.x);
    Put16(bytes, at + 15, s.y);
    Put16(bytes, at + 17, s.engine);
    Put16(bytes, at + 19, s.hull);
    Put16(bytes, at + 33, s.mission);
    Put16(bytes, at + 37, s.tow);
    Put16(bytes, at + 65, s.fuel);
  }
  return bytes;
}

std::vector<uint8_t> HullFileBytes(const GameFixture& game) {
  std::vector<uint8_t> bytes(static_cast<size_t>(kHullCount) * kHullRecordSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 13 + 5) & 0xFF);
  for (int h = 1; h <= kHullCount; ++h) {
    Put16(bytes, static_cast<size_t>(h - 1) * kHullRecordSize + 44, 0);
  }
  for (const FixtureHull& hull : game.hulls) {
    Put16(bytes, static_cast<size_t>(hull.number - 1) * kHullRecordSize + 44, hull.engines);
  }
  return bytes;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

bool WriteGame(const GameFixture& game, const std::string& dir, std::string& error) {
  std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  if (!WriteFileBytes(prefix + "ship.hst", ShipFileBytes(game)) ||
      !WriteFileBytes(prefix + "hullspec.dat", HullFileBytes(game))) {
    error = "cannot write the game files in " + dir;
    return false;
  }
  return true;
}
