/*
 * Resets a group and unlinks single entries, with slot 0 standing at both ends of the list.
 */
#include "tow/group.h"

void ClearGroup(TowGroup& group) {
  for (int slot = 1; slot <= group.gathered; ++slot) {
    group.slot_of_ship[static_cast<std::size_t>(group[slot].ship_id)] = 0;
  }
  group.gathered = 0;
  group.entries_left = 0;
  group.Next(0) = 0;
  group.Prev(0) = 0;
}

void RemoveFromGroup(TowGroup& group, int slot) {
  if (!IsInGroup(group, slot)) return;
  TowGroup::Slot& at = group.slots[static_cast<std::size_t>(slot)];
  group.Next(at.prev) = at.next;
  group.Prev(at.next) = at.prev;
  // With this zero IsInGroup fails, so a second removal changes nothing.
  group.slot_of_ship[static_cast<std::size_t>(group[slot].ship_id)] = 0;
  --group.entries_left;
}
