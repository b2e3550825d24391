#include "tow/chains.h"

#include <string>

#include "tow/apply_pair.h"
#include "tow/decisions.h"
#include "tow/orders.h"
#include "tow/slot_counts.h"

namespace {

// The walk visits the entries in order, round and round, and ends once it
// has made as many visits in a row as there are entries without a change
// (the quiet count, lowered by one for each entry removed meanwhile). A visit
// to an entry that is towed changes nothing, so the walk passes over a run of
// them at once: it counts them and goes on at the next untowed entry, or ends
// if the quiet count reaches the group's size on the way. That makes the
// visits that count as many as the changes and the untowed entries seen
// between them, instead of a lap of the group for each change.
struct Walk {
  int cursor = 0;  // the slot visited next
  int quiet = 0;
  SlotCounts left;     // 1 for each entry left
  SlotCounts untowed;  // 1 for each entry left that nobody tows
};

void Untowed(Walk& walk, int slot, int delta) {
  walk.untowed.Add(slot, delta);
}

// Removes entry `slot`; the cursor keeps naming the entry it named.
void RemoveDuringWalk(Resolution& r, Walk& walk, int slot) {
  RemoveFromGroup(r.group, slot);
  walk.left.Add(slot, -1);
  if (r.group[slot].TowerCount == 0) Untowed(walk, slot, -1);
  if (walk.quiet > 0) --walk.quiet;
}

// Tower -> target -> further: the target's own order is cancelled.
bool BreakChain(Resolution& r, Walk& walk, int16_t target) {
  ShipTable& ships = r.game.ships;
  const int16_t further = TowTargetOf(ships, target);
  OpenDecision(r, DecisionKind::kChainBroken, "Breaking tow chain from ", target, " to ", further,
               ".");
  const int16_t j = IndexInGroup(r, further, kNeitherTowerNorTowed);
  if (j == 0) {
    CloseDecision(r);
    return false;
  }
  if (--r.group[j].TowerCount == 0) Untowed(walk, j, 1);
  CancelTowOrder(ships, target);
  CloseDecision(r);
  if (r.group[j].TowerCount == 0 && !IsTower(ships, further)) {
    RemoveDuringWalk(r, walk, j);
  } else {
    walk.quiet = 0;
  }
  return true;
}

// Visits the untowed tower at the cursor.
bool VisitUntowedTower(Resolution& r, Walk& walk) {
  const ShipTable& ships = r.game.ships;
  const int16_t tower = r.group[walk.cursor].ShipId;
  if (!IsTower(ships, tower)) return Fail(r, kNeitherTowerNorTowed);
  const int16_t target = TowTargetOf(ships, tower);
  if (IsTower(ships, target) && !BreakChain(r, walk, target)) return false;

  const int16_t j = IndexInGroup(r, target, kNeitherTowerNorTowed);
  if (j == 0) return false;
  if (r.group[j].TowerCount != 1) return true;
  OpenDecision(r, DecisionKind::kPair, "Found a tow pair: ", tower, " towing ", target, ".");
  ApplyTowPair(r, tower, target);
  CloseDecision(r);
  RemoveDuringWalk(r, walk, j);
  RemoveDuringWalk(r, walk, walk.cursor);  // the cursor's slot leads on to what followed it
  return true;
}

// The untowed entry the walk meets first from the cursor on, round the end of
// the group, or 0 when there is none.
int NextUntowed(const Walk& walk) {
  const int before = walk.untowed.SumTo(walk.cursor - 1);
  if (before < walk.untowed.Total()) return walk.untowed.SlotOfSum(before + 1);
  return walk.untowed.SlotOfSum(1);
}

// How many entries the walk visits from the cursor before it reaches `slot`.
int VisitsBefore(const Walk& walk, int slot) {
  const int between = walk.left.SumTo(slot - 1) - walk.left.SumTo(walk.cursor - 1);
  return slot >= walk.cursor ? between : walk.left.Total() + between;
}

}  // namespace

void PruneGroup(Resolution& r) {
  for (int slot = FirstInGroup(r.group); slot != 0; slot = NextInGroup(r.group, slot)) {
    if (!IsTower(r.game.ships, r.group[slot].ShipId) && r.group[slot].TowerCount == 0) {
      RemoveFromGroup(r.group, slot);
    }
  }
}

void WalkChainsAndPairs(Resolution& r) {
  TowGroup& group = r.group;
  Walk walk;
  walk.left.Reset(group.gathered);
  walk.untowed.Reset(group.gathered);
  for (int slot = FirstInGroup(group); slot != 0; slot = NextInGroup(group, slot)) {
    walk.left.Add(slot, 1);
    if (group[slot].TowerCount == 0) Untowed(walk, slot, 1);
  }
  walk.cursor = FirstInGroup(group);
  while (walk.cursor != 0) {
    const int untowed = NextUntowed(walk);
    if (untowed == 0) return;  // every visit from here on is a quiet one
    const int passed = VisitsBefore(walk, untowed);
    if (walk.quiet + passed >= group.GroupCount) return;
    walk.quiet += passed + 1;
    walk.cursor = untowed;
    if (!VisitUntowedTower(r, walk)) return;
    // After the last entry the walk starts again at the first.
    walk.cursor = NextInGroup(group, walk.cursor);
    if (walk.cursor == 0) walk.cursor = FirstInGroup(group);
    // The quiet count never passes the group's size; an empty group has 0.
    if (walk.quiet >= group.GroupCount) return;
  }
}
