// The ships of one map position, in ascending ship-number order, so that
// every tie-break by index is a tie-break by ship number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "files/records.h"

// Tow strengths are whole numbers. They are held exactly, wide enough for any
// field values a file may hold, so that equal strengths tie exactly.
__extension__ typedef __int128 StrengthValue;

struct TowGroupEntry {
  int16_t ShipId = 0;
  int16_t TowerCount = 0;  // accepted orders in force that name this ship
};

// Entries 1 to GroupCount are the group; index 0 means no entry.
//
// Each entry's Strength (meaningful only for a ship whose order was accepted
// at this position) is kept by ship number beside the entries: it moves with
// its entry by itself, and a removal moves 4 bytes an entry.
struct TowGroup {
  std::array<TowGroupEntry, kMaxShipCount + 1> entries{};
  std::array<StrengthValue, kMaxShipCount + 1> strength_of_ship{};
  int16_t GroupCount = 0;

  TowGroupEntry& operator[](int index) { return entries[static_cast<std::size_t>(index)]; }
  const TowGroupEntry& operator[](int index) const {
    return entries[static_cast<std::size_t>(index)];
  }
  StrengthValue& Strength(int index) { return StrengthOfShip((*this)[index].ShipId); }
  const StrengthValue& Strength(int index) const {
    return strength_of_ship[static_cast<std::size_t>(ShipSlot((*this)[index].ShipId))];
  }

 private:
  static int ShipSlot(int16_t ship) { return ship >= 1 && ship <= kMaxShipCount ? ship : 0; }
  StrengthValue& StrengthOfShip(int16_t ship) {
    return strength_of_ship[static_cast<std::size_t>(ShipSlot(ship))];
  }
};

// The index of `ship` in the group, or 0 when it is not there.
int16_t FindInGroup(const TowGroup& group, int16_t ship);

// Removes the entry at `index`; the entries above it move down by one.
void RemoveFromGroup(TowGroup& group, int index);

// Appends a ship, which must be above every ship in the group, with no towers
// counted.
void AppendToGroup(TowGroup& group, int16_t ship);
