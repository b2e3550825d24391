#include "tow/group.h"

#include <algorithm>

int16_t FindInGroup(const TowGroup& group, int16_t ship) {
  // The entries are in ascending order of distinct ship numbers.
  const TowGroupEntry* first = &group[1];
  const TowGroupEntry* last = first + std::max<int>(group.GroupCount, 0);
  const TowGroupEntry* found = std::lower_bound(
      first, last, ship, [](const TowGroupEntry& e, int16_t id) { return e.ShipId < id; });
  if (found == last || found->ShipId != ship) return 0;
  return static_cast<int16_t>(found - first + 1);
}

void RemoveFromGroup(TowGroup& group, int index) {
  if (index < 1 || index > group.GroupCount) return;
  TowGroupEntry* entries = group.entries.data();
  std::copy(entries + index + 1, entries + group.GroupCount + 1, entries + index);
  --group.GroupCount;
}

void AppendToGroup(TowGroup& group, int16_t ship) {
  if (group.GroupCount >= kMaxShipCount) return;
  ++group.GroupCount;
  group[group.GroupCount] = TowGroupEntry{ship, 0};
}
