#include "tow/positions.h"

#include <array>
#include <cstddef>

namespace {

// Twice as many places as a game has ships, so that a probe seldom passes
// more than one taken place.
inline constexpr size_t kPlaceBits = 11;
inline constexpr size_t kPlaces = size_t{1} << kPlaceBits;
static_assert(kPlaces >= size_t{2} * kMaxShipCount);

size_t PlaceOf(uint32_t position) {
  // Fibonacci hashing: the top bits of the product mix both coordinates.
  return static_cast<size_t>((position * uint32_t{2654435769U}) >> (32 - kPlaceBits));
}

}  // namespace

void LinkShipsByPosition(const ShipTable& ships, ShipsByPosition& links) {
  // The ships taken in ascending order, each position remembers the last ship
  // seen there, which is linked to the next one found: one pass, where
  // sorting every ship by position would take log2(ships) of them. A place
  // holds only its ship, whose record tells the position: a small table,
  // on as few pages of the stack as the links themselves.
  std::array<int16_t, kPlaces> last{};  // 0: a free place
  links.next.fill(0);
  for (int16_t ship = 1; ship <= ships.count; ++ship) {
    const ShipRecord& record = ships[ship];
    const int16_t x = GetField(record, ShipField::PosX);
    const int16_t y = GetField(record, ShipField::PosY);
    const uint32_t position = (uint32_t{static_cast<uint16_t>(x)} << 16) | static_cast<uint16_t>(y);
    size_t place = PlaceOf(position);
    for (; last[place] != 0; place = (place + 1) % kPlaces) {
      const ShipRecord& there = ships[last[place]];
      if (GetField(there, ShipField::PosX) == x && GetField(there, ShipField::PosY) == y) {
        links.next[static_cast<size_t>(last[place])] = ship;
        break;
      }
    }
    last[place] = ship;
  }
}
