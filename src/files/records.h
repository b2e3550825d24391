// The two game files as the program holds them.
//
// ship.hst
//   bytes 0-1          a head, carried through unread
//   from byte 2        the ship records of 107 bytes; ship n starts at
//                      2 + 107 * (n - 1)
//   after the records  whatever follows, carried through unread
// A game has 500 ships, or 999 in the host variants that allow that many; the
// file's size tells which. A file of at least 106,895 bytes (2 + 999 * 107)
// holds 999 records, a shorter one of at least 53,502 bytes holds 500.
//
// A ship record is kept as the bytes read, and its fields are read and
// changed in place, so every byte the program does not change goes back as it
// came. The fields used, each a 16-bit two's-complement number stored low
// byte first, at these offsets within the record:
//   2 Owner, 7 Warp, 9 WaypointDX, 11 WaypointDY, 13 PosX, 15 PosY,
//   17 EngineType, 19 Hull, 33 Mission, 37 TowTarget, 65 Neutronium.
//
// hullspec.dat
//   105 hull records of 60 bytes from byte 0; hull h starts at 60 * (h - 1).
//   Only the engine count, a 16-bit number at offset 44, is read; whatever
//   follows byte 6,299 is ignored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr int kStandardShipCount = 500;
inline constexpr int kLargeShipCount = 999;
inline constexpr int kMaxShipCount = kLargeShipCount;
inline constexpr int kShipRecordSize = 107;
inline constexpr int kShipFileHeadSize = 2;

// The bytes of `count` records, and of a file that holds them with its head.
constexpr int ShipRecordsSize(int count) { return count * kShipRecordSize; }
constexpr int ShipFileSize(int count) { return kShipFileHeadSize + ShipRecordsSize(count); }
static_assert(ShipFileSize(kStandardShipCount) == 53502);
static_assert(ShipFileSize(kLargeShipCount) == 106895);

inline constexpr int kHullCount = 105;
inline constexpr int kHullRecordSize = 60;
inline constexpr int kHullEnginesOffset = 44;
inline constexpr int kHullFileSize = kHullCount * kHullRecordSize;  // 6,300

enum class ShipField : uint8_t {
  Owner = 2,
  Warp = 7,
  WaypointDX = 9,
  WaypointDY = 11,
  PosX = 13,
  PosY = 15,
  EngineType = 17,
  Hull = 19,
  Mission = 33,
  TowTarget = 37,
  Neutronium = 65,
};

inline constexpr int16_t kTowMission = 7;
inline constexpr int16_t kSpecialMission = 9;
inline constexpr int16_t kCloakMission = 10;

struct ShipRecord {
  std::array<uint8_t, kShipRecordSize> bytes;
};
static_assert(sizeof(ShipRecord) == kShipRecordSize, "records lie in a table as in the file");

// The game's ship records, indexed by ship number 1 to `count`; the records
// above `count` belong to no ship and are never read. The records are not
// zeroed by a default-initialized table, so that a run touches only the
// memory its game needs: a table made with {} or in static storage is zero,
// and loading writes every record of the game.
struct ShipTable {
  std::array<ShipRecord, kMaxShipCount> records;
  int16_t count = kStandardShipCount;  // 500 or 999, as the file's size says

  ShipRecord& operator[](int ship) { return records[static_cast<std::size_t>(ship - 1)]; }
  const ShipRecord& operator[](int ship) const {
    return records[static_cast<std::size_t>(ship - 1)];
  }
  // The first `ships` records, one after the other as ship.hst holds them.
  std::span<uint8_t> RecordBytes(int ships) {
    std::span<std::byte> bytes = std::as_writable_bytes(std::span(records));
    return {reinterpret_cast<uint8_t*>(bytes.data()),
            static_cast<std::size_t>(ShipRecordsSize(ships))};
  }
  std::span<const uint8_t> RecordBytes() const {
    std::span<const std::byte> bytes = std::as_bytes(std::span(records));
    return {reinterpret_cast<const uint8_t*>(bytes.data()),
            static_cast<std::size_t>(ShipRecordsSize(count))};
  }
};

struct HullInfo {
  int16_t Engines = 0;
  bool Gravitonic = false;
};

// The hulls, indexed by hull number 1 to 105.
struct HullTable {
  std::array<HullInfo, kHullCount> hulls{};
};

// Everything the program holds of the game's two files.
struct GameTables {
  ShipTable ships;
  HullTable hulls;
  int16_t MaxEngines = 0;  // the most engines of any hull, never below 0
};

// Whether `value` numbers a ship of this game.
inline bool IsShipNumber(const ShipTable& ships, int value) {
  return value >= 1 && value <= ships.count;
}

inline int16_t DecodeInt16(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

inline void EncodeInt16(uint8_t* bytes, int16_t value) {
  const auto raw = static_cast<uint16_t>(value);
  bytes[0] = static_cast<uint8_t>(raw & 0xFF);
  bytes[1] = static_cast<uint8_t>(raw >> 8);
}

inline int16_t GetField(const ShipRecord& ship, ShipField field) {
  return DecodeInt16(ship.bytes.data() + static_cast<std::size_t>(field));
}

inline void SetField(ShipRecord& ship, ShipField field, int16_t value) {
  EncodeInt16(ship.bytes.data() + static_cast<std::size_t>(field), value);
}

// The hull a ship's Hull number names. A number outside 1 to 105 has no
// entry and reads as a hull with 0 engines that is not gravitonic.
const HullInfo& HullOf(const HullTable& table, int16_t hull);

// Hulls 44 to 46 move twice the normal distance, whatever their records say.
bool IsGravitonicHull(int hull);
