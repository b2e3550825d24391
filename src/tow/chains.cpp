#include "tow/chains.h"

#include <string>

#include "run/abort.h"
#include "run/log.h"
#include "run/messages.h"
#include "tow/apply_pair.h"
#include "tow/orders.h"

namespace {

// The walk's place in the group and its count of visits since the last change.
struct Walk {
  int cursor = 1;
  int quiet = 0;
};

// Removes entry `index`, keeping the cursor on the entry it named.
void RemoveDuringWalk(RunState& state, Walk& walk, int index) {
  RemoveFromGroup(state.group, index);
  if (index < walk.cursor) --walk.cursor;
  if (walk.quiet > 0) --walk.quiet;
}

// Tower -> target -> further: the target's own order is cancelled.
void BreakChain(RunState& state, Walk& walk, int16_t target) {
  const int16_t further = TowTargetOf(state, target);
  WriteLogLine(state, "Breaking tow chain from " + IntToText(target, 0) + " to " +
                          IntToText(further, 0) + ".");
  const int16_t j = IndexInGroup(state, further, kNeitherTowerNorTowed);
  --state.group[j].TowerCount;
  CancelTowOrder(state, target);
  if (state.group[j].TowerCount == 0 && !IsTower(state, further)) {
    RemoveDuringWalk(state, walk, j);
  } else {
    walk.quiet = 0;
  }
}

// Visits the untowed tower at the cursor.
void VisitUntowedTower(RunState& state, Walk& walk) {
  const int16_t tower = state.group[walk.cursor].ShipId;
  if (!IsTower(state, tower)) Abort(state, kNeitherTowerNorTowed);
  const int16_t target = TowTargetOf(state, tower);
  if (IsTower(state, target)) BreakChain(state, walk, target);

  const int16_t j = IndexInGroup(state, target, kNeitherTowerNorTowed);
  if (state.group[j].TowerCount != 1) return;
  WriteLogLine(
      state, "Found a tow pair: " + IntToText(tower, 0) + " towing " + IntToText(target, 0) + ".");
  ApplyTowPair(state, walk.cursor, j);
  RemoveDuringWalk(state, walk, j);
  RemoveFromGroup(state.group, walk.cursor);
  --walk.cursor;
  if (walk.quiet > 0) --walk.quiet;
}

}  // namespace

void PruneGroup(RunState& state) {
  int k = 1;
  while (k <= state.group.GroupCount) {
    if (IsTower(state, state.group[k].ShipId) || state.group[k].TowerCount != 0) {
      ++k;
    } else {
      RemoveFromGroup(state.group, k);
    }
  }
}

void WalkChainsAndPairs(RunState& state) {
  Walk walk;
  for (;;) {
    ++walk.quiet;
    if (state.group[walk.cursor].TowerCount == 0) VisitUntowedTower(state, walk);
    const int count = state.group.GroupCount;
    walk.cursor = count == 0 ? 0 : (walk.cursor % count) + 1;
    // The quiet count never passes the group's size; an empty group has 0.
    if (walk.quiet >= count) return;
  }
}
