#include "files/records.h"

int16_t DecodeInt16(const uint8_t* bytes) {
  uint16_t raw = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return static_cast<int16_t>(raw);
}

void EncodeInt16(uint8_t* bytes, int16_t value) {
  uint16_t raw = static_cast<uint16_t>(value);
  bytes[0] = static_cast<uint8_t>(raw & 0xFF);
  bytes[1] = static_cast<uint8_t>(raw >> 8);
}

int16_t GetField(const ShipRecord& ship, ShipField field) {
  return DecodeInt16(ship.bytes.data() + static_cast<std::size_t>(field));
}

void SetField(ShipRecord& ship, ShipField field, int16_t value) {
  EncodeInt16(ship.bytes.data() + static_cast<std::size_t>(field), value);
}

const HullInfo& HullOf(const HullTable& table, int16_t hull) {
  static const HullInfo kNoHull{};
  if (hull < 1 || hull > kHullCount) return kNoHull;
  return table.hulls[static_cast<std::size_t>(hull - 1)];
}

bool IsGravitonicHull(int hull) { return hull >= 44 && hull <= 46; }
