#include "tow/positions.h"

#include <algorithm>

void LinkShipsByPosition(const ShipTable& ships, ShipsByPosition& links) {
  // Position first, ship number last: sorted, each ship is followed by the
  // next higher-numbered ship at its position, if there is one.
  std::array<uint64_t, kMaxShipCount> keys;
  const auto count = static_cast<size_t>(ships.count);
  for (int16_t ship = 1; ship <= ships.count; ++ship) {
    const auto x = static_cast<uint16_t>(GetField(ships[ship], ShipField::PosX));
    const auto y = static_cast<uint16_t>(GetField(ships[ship], ShipField::PosY));
    keys[static_cast<size_t>(ship - 1)] =
        (uint64_t{x} << 32) | (uint64_t{y} << 16) | static_cast<uint16_t>(ship);
  }
  std::sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count));
  links.next.fill(0);
  for (size_t i = 0; i + 1 < count; ++i) {
    if ((keys[i] >> 16) != (keys[i + 1] >> 16)) continue;
    links.next[keys[i] & 0xFFFF] = static_cast<int16_t>(keys[i + 1] & 0xFFFF);
  }
}
