// The ships of one map position, in ascending ship-number order, so that
// every tie-break by order is a tie-break by ship number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "files/records.h"

// Tow strengths are whole numbers. They are held exactly, wide enough for any
// field values a file may hold, so that equal strengths tie exactly.
__extension__ typedef __int128 StrengthValue;

// Set whole when a ship is gathered; a table of them is left as it is made,
// so that only the slots a group fills are ever touched.
struct TowGroupEntry {
  int16_t ship_id;
  int16_t tower_count;  // accepted orders in force that name this ship
};

// Each entry keeps the slot it was gathered into, 1 to `gathered`; slot 0
// means no entry. Slots follow ascending ship numbers, and removing an entry
// only empties its slot, so the entries left keep their order and their
// slots: comparing slots compares places in the group, and nothing moves.
// The entries left are linked in order, so that going through them costs
// nothing for the slots already emptied.
//
// A slot's fields are set when a ship is gathered into it, and only slots 1
// to `gathered` are read, so the tables need no clearing beforehand. A
// slot's fields lie together, so that the slots of a small group, which most
// are, lie on one page of memory and the rest of the table is never touched.
struct TowGroup {
  TowGroup() {
    slot_of_ship.fill(0);
    slots[0].next = 0;
    slots[0].prev = 0;
  }

  struct Slot {
    TowGroupEntry entry;
    // The links of the entries left in order; slot 0's next is the first
    // entry and its prev the last, and 0 ends.
    int16_t next;
    int16_t prev;
    StrengthValue strength;  // set for accepted towers
  };

  std::array<int16_t, kMaxShipCount + 1> slot_of_ship;  // by ship number; 0 when not in the group
  int16_t gathered = 0;  // the slots filled, 1 to `gathered`, emptied or not
  // The entries not removed, wherever their slots lie: 0 when the group is
  // empty, but no bound on the slots in use.
  int16_t entries_left = 0;
  std::array<Slot, kMaxShipCount + 1> slots;

  TowGroupEntry& operator[](int slot) { return slots[static_cast<std::size_t>(slot)].entry; }
  const TowGroupEntry& operator[](int slot) const {
    return slots[static_cast<std::size_t>(slot)].entry;
  }
  StrengthValue& Strength(int slot) { return slots[static_cast<std::size_t>(slot)].strength; }
  const StrengthValue& Strength(int slot) const {
    return slots[static_cast<std::size_t>(slot)].strength;
  }
  int16_t& Next(int slot) { return slots[static_cast<std::size_t>(slot)].next; }
  int16_t Next(int slot) const { return slots[static_cast<std::size_t>(slot)].next; }
  int16_t& Prev(int slot) { return slots[static_cast<std::size_t>(slot)].prev; }
};

// Empties the group for the next position.
void ClearGroup(TowGroup& group);

// Appends a ship, which must be above every ship gathered, with no towers
// counted; the step of every ship of a run, so made where it is called.
inline void AppendToGroup(TowGroup& group, int16_t ship) {
  if (group.gathered >= kMaxShipCount || ship < 1 || ship > kMaxShipCount) return;
  const int16_t slot = ++group.gathered;
  ++group.entries_left;
  group[slot] = TowGroupEntry{ship, 0};
  group.Strength(slot) = 0;
  const int16_t last = group.Prev(0);
  group.Next(last) = slot;
  group.Prev(slot) = last;
  group.Next(slot) = 0;
  group.Prev(0) = slot;
  group.slot_of_ship[static_cast<std::size_t>(ship)] = slot;
}

// The slot of `ship` in the group, or 0 when it is not there (any value may
// be passed; a number above the game's ships is never gathered).
inline int16_t FindInGroup(const TowGroup& group, int16_t ship) {
  return ship >= 1 && ship <= kMaxShipCount ? group.slot_of_ship[static_cast<std::size_t>(ship)]
                                            : 0;
}

inline bool IsInGroup(const TowGroup& group, int slot) {
  return slot >= 1 && slot <= group.gathered && FindInGroup(group, group[slot].ship_id) == slot;
}

// Removes the entry at `slot`; every other entry keeps its slot. Until the
// next removal, NextInGroup of the removed slot is the entry that followed it.
void RemoveFromGroup(TowGroup& group, int slot);

// The first entry left, or 0 when the group is empty.
inline int16_t FirstInGroup(const TowGroup& group) { return group.Next(0); }

// The entry after `slot` (an entry left, or one just removed), or 0 after
// the last.
inline int16_t NextInGroup(const TowGroup& group, int slot) { return group.Next(slot); }
