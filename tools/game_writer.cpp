/*
 * Turns a text table of ships and hulls into the bytes of ship.hst and hullspec.dat, and reports
 * where two ship files differ. ParseGameTable fills a GameFixture; ShipFileBytes and HullFileBytes
 * lay a byte pattern over a whole buffer and then store the known values on top; WriteGame puts
 * both buffers on disk. kShipFields ties a record's offsets to names and fixture members, and both
 * the writing and the comparing go through it.
 */
#include "tools/game_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Where ship n's record starts in ship.hst.
size_t RecordAt(int ship) {
  return kShipFileHeadSize + static_cast<size_t>(ship - 1) * kShipRecordSize;
}

// Checked: a fixture that names a ship beyond its count fails loudly.
void Put16(std::vector<uint8_t>& bytes, size_t at, int16_t value) {
  // Low byte first: -2 becomes 0xFFFE and is stored as FE FF. at() throws std::out_of_range past
  // the end.
  uint16_t raw = static_cast<uint16_t>(value);
  bytes.at(at) = static_cast<uint8_t>(raw & 0xFF);
  bytes.at(at + 1) = static_cast<uint8_t>(raw >> 8);
}

int16_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8)));
}

// Appends `count` numbers to `out` and fails on a missing, unreadable or surplus item. Signed and
// unsigned spellings of 16 bits are both accepted: 65535 and -1 give the same stored value.
bool ReadNumbers(std::istringstream& in, std::vector<int16_t>& out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    long value = 0;
    if (!(in >> value) || value < -32768 || value > 65535) return false;
    out.push_back(static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)));
  }
  std::string rest;
  return !(in >> rest);
}

std::string Hex(uint8_t byte) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

// The named field that holds byte `offset` of a record, or nullptr.
const NamedShipField* FieldHolding(size_t offset) {
  for (const NamedShipField& named : kShipFields) {
    const auto at = static_cast<size_t>(named.field);
    if (offset == at || offset == at + 1) return &named;
  }
  return nullptr;
}

}  // namespace

// Members are reached by pointer because this order differs from a table's ship line, where X and
// Y come before WARP. The bound 11 also stands in the header, so a new field changes both.
const NamedShipField kShipFields[11] = {
    {ShipField::Owner, "Owner", &FixtureShip::owner},
    {ShipField::Warp, "Warp", &FixtureShip::warp},
    {ShipField::WaypointDX, "WaypointDX", &FixtureShip::dx},
    {ShipField::WaypointDY, "WaypointDY", &FixtureShip::dy},
    {ShipField::PosX, "PosX", &FixtureShip::x},
    {ShipField::PosY, "PosY", &FixtureShip::y},
    {ShipField::EngineType, "EngineType", &FixtureShip::engine},
    {ShipField::Hull, "Hull", &FixtureShip::hull},
    {ShipField::Mission, "Mission", &FixtureShip::mission},
    {ShipField::TowTarget, "TowTarget", &FixtureShip::tow},
    {ShipField::Neutronium, "Neutronium", &FixtureShip::fuel},
};

int16_t ShipFieldOf(const std::vector<uint8_t>& ship_file, int ship, ShipField field) {
  return Get16(ship_file, RecordAt(ship) + static_cast<size_t>(field));
}

void SetShipFieldOf(std::vector<uint8_t>& ship_file, int ship, ShipField field, int16_t value) {
  Put16(ship_file, RecordAt(ship) + static_cast<size_t>(field), value);
}

std::string ShipFileDifferences(const std::vector<uint8_t>& got,
                                const std::vector<uint8_t>& expected) {
  constexpr int kMostLines = 20;  // enough to see what went wrong
  std::string lines;
  int written = 0;
  int left = 0;
  // The limit counts the note on file size too: 23 differences give 20 lines and then "and 3
  // more".
  auto note = [&](const std::string& line) {
    if (written < kMostLines) {
      lines += line + "\n";
      ++written;
    } else {
      ++left;
    }
  };
  if (got.size() != expected.size()) {
    note("a file of " + std::to_string(got.size()) + " bytes, expected " +
         std::to_string(expected.size()));
  }
  const size_t common = std::min(got.size(), expected.size());
  // The expected size alone decides the record count, so a `got` of another size is still read by
  // the expected layout.
  const int ships = expected.size() >= static_cast<size_t>(ShipFileSize(kLargeShipCount))
                        ? kLargeShipCount
                        : kStandardShipCount;
  const auto records_end = static_cast<size_t>(ShipFileSize(ships));
  for (size_t at = 0; at < common; ++at) {
    if (got[at] == expected[at]) continue;
    const std::string bytes = Hex(got[at]) + ", expected " + Hex(expected[at]);
    if (at < kShipFileHeadSize) {
      note("byte " + std::to_string(at) + " of the head is " + bytes);
      continue;
    }
    if (at >= records_end) {
      note("byte " + std::to_string(at - records_end) + " after the records is " + bytes);
      continue;
    }
    const int ship = static_cast<int>((at - kShipFileHeadSize) / kShipRecordSize) + 1;
    const size_t offset = (at - kShipFileHeadSize) % kShipRecordSize;
    const NamedShipField* named = FieldHolding(offset);
    const size_t field_at =
        named == nullptr ? 0 : at - (offset - static_cast<size_t>(named->field));
    // A field whose second byte lies past the end of the shorter file is reported as a single
    // byte, since Get16 would throw on it.
    if (named == nullptr || field_at + 1 >= common) {
      note("ship " + std::to_string(ship) + ", byte " + std::to_string(offset) +
           " of its record, is " + bytes);
    } else if (field_at == at || got[field_at] == expected[field_at]) {  // once for both bytes
      // The low byte reports the field; the high byte does so only when the low bytes agree. With
      // 1 against 256 both bytes differ, yet one line comes out.
      note("ship " + std::to_string(ship) + " " + named->name + " is " +
           std::to_string(Get16(got, field_at)) + ", expected " +
           std::to_string(Get16(expected, field_at)));
    }
  }
  if (left > 0) lines += "and " + std::to_string(left) + " more\n";
  return lines;
}

// Adds to `game` as it reads, so entries from before a bad line stay in it after a failure.
// Repeated ship and hull lines are all kept, while the last `ships` line wins.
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
      // Filled by position, so the member order of FixtureShip must stay the column order of the
      // ship line.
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
  // Checked after the loop because a `ships` line may follow the ship lines it governs: ship 700
  // is accepted if `ships 999` comes later.
  if (highest_ship > game.ship_count) {
    error = "line " + std::to_string(highest_ship_line) + ": ship " + std::to_string(highest_ship) +
            " in a game of " + std::to_string(game.ship_count) + " ships";
    return false;
  }
  return true;
}

GameFixture GameOfTable(std::string_view text) {
  GameFixture game;
  std::string error;
  if (!ParseGameTable(text, game, error)) {
    std::fprintf(stderr, "a game table of the tests: %s\n", error.c_str());
    std::abort();
  }
  return game;
}

std::vector<uint8_t> ShipFileBytes(const GameFixture& game) {
  const int count = game.ship_count == kLargeShipCount ? kLargeShipCount : kStandardShipCount;
  std::vector<uint8_t> bytes(static_cast<size_t>(ShipFileSize(count)));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
  for (int n = 1; n <= count; ++n) {
    Put16(bytes, RecordAt(n), static_cast<int16_t>(n));  // the record's own ship number
    for (const NamedShipField& named : kShipFields) SetShipFieldOf(bytes, n, named.field, 0);
  }
  // Runs after the zeroing and in table order, so for a ship listed twice the later line wins.
  for (const FixtureShip& s : game.ships) {
    for (const NamedShipField& named : kShipFields) {
      SetShipFieldOf(bytes, s.number, named.field, s.*named.column);
    }
  }
  return bytes;
}

std::vector<uint8_t> HullFileBytes(const GameFixture& game) {
  std::vector<uint8_t> bytes(static_cast<size_t>(kHullCount) * kHullRecordSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 13 + 5) & 0xFF);
  for (int h = 1; h <= kHullCount; ++h) {
    // Hull 1 starts at byte 0, as this file has no head before its records.
    Put16(bytes, static_cast<size_t>(h - 1) * kHullRecordSize + kHullEnginesOffset, 0);
  }
  for (const FixtureHull& hull : game.hulls) {
    Put16(bytes, static_cast<size_t>(hull.number - 1) * kHullRecordSize + kHullEnginesOffset,
          hull.engines);
  }
  return bytes;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // fclose runs even after a short write, and its result counts because buffered bytes may reach
  // the file only then.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

bool WriteGame(const GameFixture& game, const std::string& dir, std::string& error) {
  // An empty `dir` stays empty and means the current directory; a slash added to it would name the
  // root.
  std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  // ship.hst goes first, so a failure on hullspec.dat leaves the new ship.hst in place.
  if (!WriteFileBytes(prefix + "ship.hst", ShipFileBytes(game)) ||
      !WriteFileBytes(prefix + "hullspec.dat", HullFileBytes(game))) {
    error = "cannot write the game files in " + dir;
    return false;
  }
  return true;
}
