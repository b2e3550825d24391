#include "tow/chains.h"

#include <memory>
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
// between them, instead of a lap of the group for each change. A short run
// is counted by looking at its entries; from the first long one on, every run
// by counts over the slots.
struct Walk {
  int cursor = 0;  // the slot visited next
  int quiet = 0;
  int untowed_left = 0;  // the entries left that nobody tows
  // From the first long run on; sized for the largest group, so taken from
  // the heap, where only the room a group uses is touched.
  struct Counts {
    SlotCounts left;     // 1 for each entry left
    SlotCounts untowed;  // 1 for each entry left that nobody tows
  };
  std::unique_ptr<Counts> counts;
};

// Runs of towed entries up to this long are counted by looking at them, until
// the first longer one.
inline constexpr int kShortRun = 8;

void StartCounting(const TowGroup& group, Walk& walk) {
  walk.counts = std::make_unique_for_overwrite<Walk::Counts>();
  Walk::Counts& counts = *walk.counts;
  counts.left.Reset(group.gathered);
  counts.untowed.Reset(group.gathered);
  for (int slot = FirstInGroup(group); slot != 0; slot = NextInGroup(group, slot)) {
    counts.left.Add(slot, 1);
    if (group[slot].tower_count == 0) counts.untowed.Add(slot, 1);
  }
}

// Removes entry `slot`; the cursor keeps naming the entry it named.
void RemoveDuringWalk(Resolution& r, Walk& walk, int slot) {
  RemoveFromGroup(r.group, slot);
  if (r.group[slot].tower_count == 0) --walk.untowed_left;
  if (walk.counts) {
    walk.counts->left.Add(slot, -1);
    if (r.group[slot].tower_count == 0) walk.counts->untowed.Add(slot, -1);
  }
  if (walk.quiet > 0) --walk.quiet;
}

// Tower -> target -> further: the target's own order is cancelled.
TowFailure BreakChain(Resolution& r, Walk& walk, int16_t target) {
  ShipTable& ships = r.game.ships;
  const int16_t further = TowTargetOf(ships, target);
  OpenDecision(r, DecisionKind::kChainBroken, "Breaking tow chain from ", target, " to ", further,
               ".");
  const int16_t j = FindInGroup(r.group, further);
  if (j == 0) {
    CloseDecision(r);
    return kNeitherTowerNorTowed;
  }
  if (--r.group[j].tower_count == 0) {
    ++walk.untowed_left;
    if (walk.counts) walk.counts->untowed.Add(j, 1);
  }
  CancelTowOrder(ships, target);
  CloseDecision(r);
  if (r.group[j].tower_count == 0 && !IsTower(ships, further)) {
    RemoveDuringWalk(r, walk, j);
  } else {
    walk.quiet = 0;
  }
  return kNoTowFailure;
}

// Visits the untowed tower at the cursor.
TowFailure VisitUntowedTower(Resolution& r, Walk& walk) {
  const ShipTable& ships = r.game.ships;
  const int16_t tower = r.group[walk.cursor].ship_id;
  if (!IsTower(ships, tower)) return kNeitherTowerNorTowed;
  const int16_t target = TowTargetOf(ships, tower);
  if (IsTower(ships, target)) {
    if (const TowFailure failure = BreakChain(r, walk, target); failure != kNoTowFailure) {
      return failure;
    }
  }

  const int16_t j = FindInGroup(r.group, target);
  if (j == 0) return kNeitherTowerNorTowed;
  if (r.group[j].tower_count != 1) return kNoTowFailure;
  OpenDecision(r, DecisionKind::kPair, "Found a tow pair: ", tower, " towing ", target, ".");
  ApplyTowPair(r, tower, target);
  CloseDecision(r);
  RemoveDuringWalk(r, walk, j);
  RemoveDuringWalk(r, walk, walk.cursor);  // the cursor's slot leads on to what followed it
  return kNoTowFailure;
}

// The entry after `slot`, round the end of the group.
int NextRound(const TowGroup& group, int slot) {
  const int next = NextInGroup(group, slot);
  return next != 0 ? next : FirstInGroup(group);
}

// The untowed entry the walk meets first from the cursor on, round the end of
// the group, or 0 when there is none; `passed` is the number of entries it
// visits before.
int NextUntowed(const TowGroup& group, Walk& walk, int& passed) {
  if (walk.untowed_left == 0) return 0;
  int slot = walk.cursor;
  for (passed = 0; !walk.counts && passed < kShortRun && passed < group.entries_left; ++passed) {
    if (group[slot].tower_count == 0) return slot;
    slot = NextRound(group, slot);
  }
  if (passed == group.entries_left) return 0;
  if (!walk.counts) StartCounting(group, walk);
  const Walk::Counts& counts = *walk.counts;
  const int before = counts.untowed.SumTo(walk.cursor - 1);
  slot = before < counts.untowed.Total() ? counts.untowed.SlotOfSum(before + 1)
                                         : counts.untowed.SlotOfSum(1);
  if (slot == 0) return 0;
  const int between = counts.left.SumTo(slot - 1) - counts.left.SumTo(walk.cursor - 1);
  passed = slot >= walk.cursor ? between : counts.left.Total() + between;
  return slot;
}

}  // namespace

void PruneGroup(Resolution& r) {
  for (int slot = FirstInGroup(r.group); slot != 0; slot = NextInGroup(r.group, slot)) {
    if (!IsTower(r.game.ships, r.group[slot].ship_id) && r.group[slot].tower_count == 0) {
      RemoveFromGroup(r.group, slot);
    }
  }
}

TowFailure WalkChainsAndPairs(Resolution& r) {
  TowGroup& group = r.group;
  Walk walk;
  walk.cursor = FirstInGroup(group);
  for (int slot = walk.cursor; slot != 0; slot = NextInGroup(group, slot)) {
    if (group[slot].tower_count == 0) ++walk.untowed_left;
  }
  while (walk.cursor != 0) {
    int passed = 0;
    const int untowed = NextUntowed(group, walk, passed);
    if (untowed == 0) break;  // every visit from here on is a quiet one
    if (walk.quiet + passed >= group.entries_left) break;
    walk.quiet += passed + 1;
    walk.cursor = untowed;
    if (const TowFailure failure = VisitUntowedTower(r, walk); failure != kNoTowFailure) {
      return failure;
    }
    walk.cursor = NextRound(group, walk.cursor);  // after the last entry, the first
    // The quiet count never passes the group's size; an empty group has 0.
    if (walk.quiet >= group.entries_left) break;
  }
  return kNoTowFailure;
}
