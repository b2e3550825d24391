#include "tow/group.h"

void ClearGroup(TowGroup& group) {
  for (int slot = 1; slot <= group.gathered; ++slot) {
    group.slot_of_ship[static_cast<std::size_t>(group[slot].ship_id)] = 0;
  }
  group.gathered = 0;
  group.entries_left = 0;
  group.next[0] = 0;
  group.prev[0] = 0;
}

void RemoveFromGroup(TowGroup& group, int slot) {
  if (!IsInGroup(group, slot)) return;
  const auto at = static_cast<std::size_t>(slot);
  group.next[static_cast<std::size_t>(group.prev[at])] = group.next[at];
  group.prev[static_cast<std::size_t>(group.next[at])] = group.prev[at];
  group.slot_of_ship[static_cast<std::size_t>(group[slot].ship_id)] = 0;
  --group.entries_left;
}
