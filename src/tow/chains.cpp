#include "tow/chains.h"

#include <string>

#include "tow/apply_pair.h"
#include "tow/decisions.h"
#include "tow/orders.h"

namespace {

// The walk's place in the group and its count of visits since the last change.
struct Walk {
  int cursor = 1;
  int quiet = 0;
};

// Removes entry `index`, keeping the cursor on the entry it named.
void RemoveDuringWalk(Resolution& r, Walk& walk, int index) {
  RemoveFromGroup(r.group, index);
  if (index < walk.cursor) --walk.cursor;
  if (walk.quiet > 0) --walk.quiet;
}

// Tower -> target -> further: the target's own order is cancelled.
bool BreakChain(Resolution& r, Walk& walk, int16_t target) {
  ShipTable& ships = r.game.ships;
  const int16_t further = TowTargetOf(ships, target);
  OpenDecision(r, DecisionKind::kChainBroken,
               "Breaking tow chain from " + ShipText(target) + " to " + ShipText(further) + ".",
               target, further);
  const int16_t j = IndexInGroup(r, further, kNeitherTowerNorTowed);
  if (j == 0) {
    CloseDecision(r);
    return false;
  }
  --r.group[j].TowerCount;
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
  OpenDecision(r, DecisionKind::kPair,
               "Found a tow pair: " + ShipText(tower) + " towing " + ShipText(target) + ".", tower,
               target);
  ApplyTowPair(r, walk.cursor, j);
  CloseDecision(r);
  RemoveDuringWalk(r, walk, j);
  RemoveFromGroup(r.group, walk.cursor);
  --walk.cursor;
  if (walk.quiet > 0) --walk.quiet;
  return true;
}

}  // namespace

void PruneGroup(Resolution& r) {
  int k = 1;
  while (k <= r.group.GroupCount) {
    if (IsTower(r.game.ships, r.group[k].ShipId) || r.group[k].TowerCount != 0) {
      ++k;
    } else {
      RemoveFromGroup(r.group, k);
    }
  }
}

void WalkChainsAndPairs(Resolution& r) {
  Walk walk;
  for (;;) {
    ++walk.quiet;
    if (r.group[walk.cursor].TowerCount == 0 && !VisitUntowedTower(r, walk)) return;
    const int count = r.group.GroupCount;
    walk.cursor = count == 0 ? 0 : (walk.cursor % count) + 1;
    // The quiet count never passes the group's size; an empty group has 0.
    if (walk.quiet >= count) return;
  }
}
