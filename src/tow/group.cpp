#include "tow/group.h"

int16_t FindInGroup(const TowGroup& group, int16_t ship) {
  int16_t found = 0;
  for (int16_t index = 1; index <= group.GroupCount; ++index) {
    if (group[index].ShipId == ship) found = index;
  }
  return found;
}

void RemoveFromGroup(TowGroup& group, int index) {
  if (index < 1 || index > group.GroupCount) return;
  for (int moved = index + 1; moved <= group.GroupCount; ++moved) group[moved - 1] = group[moved];
  --group.GroupCount;
}

void AppendToGroup(TowGroup& group, int16_t ship) {
  if (group.GroupCount >= kShipCount) return;
  ++group.GroupCount;
  group[group.GroupCount] = TowGroupEntry{ship, 0, 0};
}
