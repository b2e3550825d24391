#include "tow/contests.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "tow/apply_pair.h"
#include "tow/decisions.h"
#include "tow/orders.h"

namespace {

void ListTowers(const Resolution& r, TowersOf& towers) {
  const TowGroup& group = r.group;
  for (int slot = 1; slot <= group.gathered; ++slot) towers.of[static_cast<size_t>(slot)].first = 0;
  for (int slot = FirstInGroup(group); slot != 0; slot = NextInGroup(group, slot)) {
    const auto named =
        static_cast<size_t>(FindInGroup(group, TowTargetOf(r.game.ships, group[slot].ship_id)));
    if (named == 0) continue;
    towers.of[static_cast<size_t>(slot)].next = 0;
    if (towers.of[named].first == 0) {
      towers.of[named].first = static_cast<int16_t>(slot);
    } else {
      towers.of[static_cast<size_t>(towers.of[named].last)].next = static_cast<int16_t>(slot);
    }
    towers.of[named].last = static_cast<int16_t>(slot);
  }
}

// The entries left on the list of the entry at `slot` whose TowTarget is
// still `ship`, in ascending order.
template <typename Visit>
void ForEachNaming(Resolution& r, const TowersOf& towers, int slot, int16_t ship, Visit visit) {
  int next = 0;
  for (int k = towers.of[static_cast<size_t>(slot)].first; k != 0; k = next) {
    next = towers.of[static_cast<size_t>(k)].next;
    if (IsInGroup(r.group, k) && TowTargetOf(r.game.ships, r.group[k].ship_id) == ship) visit(k);
  }
}

// The loser of a contest loses its order and leaves the group. `rival` is
// the contender it lost to.
void DropContender(Resolution& r, int slot, int rival) {
  const int16_t loser = r.group[slot].ship_id;
  OpenDecision(r, DecisionKind::kContestLost, "Ship ", loser, " losing a multiple tow.");
  AddStrength(r, loser, r.group.Strength(slot));
  AddStrength(r, r.group[rival].ship_id, r.group.Strength(rival));
  CancelTowOrder(r.game.ships, loser);
  CloseDecision(r);
  RemoveFromGroup(r.group, slot);
}

// Settles the towers of the towed ship at slot `k`, which leaves the group
// with the winner.
TowFailure SettleContest(Resolution& r, const TowersOf& towers, int k) {
  if (r.group[k].tower_count < 2) return kTowedByTooFewTowers;
  const int16_t towed = r.group[k].ship_id;
  int best = 0;
  ForEachNaming(r, towers, k, towed, [&r, &best](int m) {
    if (!IsTower(r.game.ships, r.group[m].ship_id)) return;
    if (best == 0) {
      best = m;
    } else if (r.group.Strength(m) > r.group.Strength(best)) {
      DropContender(r, best, m);
      best = m;
    } else {
      DropContender(r, m, best);
    }
  });
  if (best == 0) return kTowedByTooFewTowers;
  const int16_t winner = r.group[best].ship_id;
  OpenDecision(r, DecisionKind::kContestPair, "Resulting tow pair: ", winner, " towing ", towed,
               ".");
  AddStrength(r, winner, r.group.Strength(best));
  ApplyTowPair(r, winner, towed);
  CloseDecision(r);
  RemoveFromGroup(r.group, best);
  RemoveFromGroup(r.group, k);
  return kNoTowFailure;
}

// The strength of every ship of the ring through entry `x`, in ring order.
void AddRingStrengths(Resolution& r, int x) {
  int c = x;
  for (int16_t n = 0; n < r.group.entries_left; ++n) {
    AddStrength(r, r.group[c].ship_id, r.group.Strength(c));
    c = FindInGroup(r.group, TowTargetOf(r.game.ships, r.group[c].ship_id));
    if (c == 0 || c == x) return;
  }
}

// One ring, opened at its strongest ship, the entry at slot `x`.
void SettleRing(Resolution& r, const TowersOf& towers, int x) {
  TowGroup& group = r.group;
  ShipTable& ships = r.game.ships;
  const int16_t strongest = group[x].ship_id;
  OpenDecision(r, DecisionKind::kRingStrongest, "Strongest ship of a tow ring: ", strongest, ".");
  AddRingStrengths(r, x);
  CloseDecision(r);
  ForEachNaming(r, towers, x, strongest, [&r, &ships, strongest](int k) {
    const int16_t ship = r.group[k].ship_id;
    OpenDecision(r, DecisionKind::kChainBroken, "Breaking tow chain from ", ship, " to ", strongest,
                 ".");
    CancelTowOrder(ships, ship);
    CloseDecision(r);
  });
  int c = x;
  for (;;) {
    const int16_t tower = group[c].ship_id;
    const int n = FindInGroup(group, TowTargetOf(ships, tower));
    if (n == 0) {
      OpenDecision(r, DecisionKind::kRingRemaining, "Remaining ship of tow ring: ", tower, ".");
      CloseDecision(r);
    } else {
      const int16_t towed = group[n].ship_id;
      OpenDecision(r, DecisionKind::kRingPair, "Found a pair from a tow ring: ", tower, " towing ",
                   towed, ".");
      ApplyTowPair(r, tower, towed);
      CloseDecision(r);
    }
    RemoveFromGroup(group, c);
    if (n == 0) return;
    const int16_t towed = group[n].ship_id;
    c = FindInGroup(group, TowTargetOf(ships, towed));
    if (c != 0) {
      OpenDecision(r, DecisionKind::kChainBroken, "Breaking tow chain from ", towed, " to ",
                   group[c].ship_id, ".");
      CancelTowOrder(ships, towed);
      CloseDecision(r);
    }
    RemoveFromGroup(group, n);
    if (c == 0) return;
  }
}

// The weaker of the entries at two slots: the lower strength, or the higher
// slot.
bool Weaker(const TowGroup& group, int a, int b) {
  if (group.Strength(a) != group.Strength(b)) return group.Strength(a) < group.Strength(b);
  return a > b;
}

// Weaker for the heap of slots.
struct WeakerSlot {
  const TowGroup& group;
  bool operator()(int16_t a, int16_t b) const { return Weaker(group, a, b); }
};

// The strongest entry of each ring, the rings strongest first; false when
// the group is not made of rings alone.
bool OrderRings(const Resolution& r, OpeningOrder& order) {
  const TowGroup& group = r.group;
  // By slot: the entries naming it, and whether its ring was ranked.
  std::array<int16_t, kMaxShipCount + 1> towers;
  std::array<bool, kMaxShipCount + 1> seen;
  std::fill_n(towers.begin(), group.gathered + 1, int16_t{0});
  std::fill_n(seen.begin(), group.gathered + 1, false);
  for (int slot = FirstInGroup(group); slot != 0; slot = NextInGroup(group, slot)) {
    const int16_t named = FindInGroup(group, TowTargetOf(r.game.ships, group[slot].ship_id));
    if (named == 0 || ++towers[static_cast<size_t>(named)] > 1) return false;
  }
  // Every entry names one and is named by one: the group is rings alone.
  for (int slot = FirstInGroup(group); slot != 0; slot = NextInGroup(group, slot)) {
    if (seen[static_cast<size_t>(slot)]) continue;
    int best = slot;
    for (int c = slot; !seen[static_cast<size_t>(c)];
         c = FindInGroup(group, TowTargetOf(r.game.ships, group[c].ship_id))) {
      seen[static_cast<size_t>(c)] = true;
      if (Weaker(group, best, c)) best = c;
    }
    order.ranked[order.count++] = static_cast<int16_t>(best);
  }
  std::sort(order.ranked.begin(), order.ranked.begin() + static_cast<std::ptrdiff_t>(order.count),
            [&group](int16_t a, int16_t b) { return Weaker(group, b, a); });
  return true;
}

void OrderEntries(const Resolution& r, OpeningOrder& order) {
  const TowGroup& group = r.group;
  order.heap = true;
  for (int slot = FirstInGroup(group); slot != 0; slot = NextInGroup(group, slot)) {
    order.ranked[order.count++] = static_cast<int16_t>(slot);
  }
  std::make_heap(order.ranked.begin(),
                 order.ranked.begin() + static_cast<std::ptrdiff_t>(order.count),
                 WeakerSlot{group});
}

// The slot of the strongest entry left.
int NextOpening(const Resolution& r, OpeningOrder& order) {
  if (!order.heap) return order.ranked[order.next++];
  int16_t strongest = 0;
  do {
    strongest = order.ranked[0];
    std::pop_heap(order.ranked.begin(),
                  order.ranked.begin() + static_cast<std::ptrdiff_t>(order.count--),
                  WeakerSlot{r.group});
  } while (!IsInGroup(r.group, strongest));
  return strongest;
}

}  // namespace

// The tables are sized for the largest group and set only where a group
// uses them: they are the resolution's, where the room not used is never
// touched, rather than the stack's.

TowFailure SettleMultipleTows(Resolution& r) {
  TowersOf* towers = nullptr;  // listed at the first contest, if there is one
  for (int k = FirstInGroup(r.group); k != 0; k = NextInGroup(r.group, k)) {
    if (IsTower(r.game.ships, r.group[k].ship_id)) continue;
    if (towers == nullptr) {
      towers = &r.stage.towers;
      ListTowers(r, *towers);
    }
    if (const TowFailure failure = SettleContest(r, *towers, k); failure != kNoTowFailure) {
      return failure;
    }
  }
  return kNoTowFailure;
}

TowFailure SettleTowRings(Resolution& r) {
  TowGroup& group = r.group;
  StageTables& tables = r.stage;
  ListTowers(r, tables.towers);
  OpeningOrder& order = tables.order;
  order.count = 0;  // the ranks themselves are set as they are used
  order.next = 0;
  order.heap = false;
  if (!OrderRings(r, order)) OrderEntries(r, order);
  while (group.entries_left != 0) {
    if (group.entries_left == 1) return kOneShipLeftInRing;
    SettleRing(r, tables.towers, NextOpening(r, order));
  }
  return kNoTowFailure;
}
