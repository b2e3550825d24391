#include "tow/contests.h"

#include <string>

#include "tow/apply_pair.h"
#include "tow/decisions.h"
#include "tow/orders.h"

namespace {

// The loser of a contest loses its order and leaves the group; `k`, the
// towed ship's index, keeps naming it. `rival` is the contender it lost to.
void DropContender(Resolution& r, int index, int rival, int& k) {
  const int16_t loser = r.group[index].ShipId;
  OpenDecision(r, DecisionKind::kContestLost, "Ship " + ShipText(loser) + " losing a multiple tow.",
               loser);
  AddStrength(r, loser, r.group.Strength(index));
  AddStrength(r, r.group[rival].ShipId, r.group.Strength(rival));
  CancelTowOrder(r.game.ships, loser);
  CloseDecision(r);
  RemoveFromGroup(r.group, index);
  if (k > index) --k;
}

// Settles the towers of the towed ship at `k`; returns with k still naming
// the place just before the entries that follow.
bool SettleContest(Resolution& r, int& k) {
  const ShipTable& ships = r.game.ships;
  if (r.group[k].TowerCount < 2) return Fail(r, kTowedByTooFewTowers);
  const int16_t towed = r.group[k].ShipId;
  int best = 0;
  for (int m = 1; m <= r.group.GroupCount; ++m) {
    const int16_t ship = r.group[m].ShipId;
    if (!IsTower(ships, ship) || TowTargetOf(ships, ship) != towed) continue;
    if (best == 0) {
      best = m;
    } else if (r.group.Strength(m) > r.group.Strength(best)) {
      DropContender(r, best, m, k);
      --m;
      best = m;
    } else {
      DropContender(r, m, best, k);
      --m;
    }
  }
  if (best == 0) return Fail(r, kTowedByTooFewTowers);
  const int16_t winner = r.group[best].ShipId;
  OpenDecision(r, DecisionKind::kContestPair,
               "Resulting tow pair: " + ShipText(winner) + " towing " + ShipText(towed) + ".",
               winner, towed);
  AddStrength(r, winner, r.group.Strength(best));
  ApplyTowPair(r, best, k);
  CloseDecision(r);
  RemoveFromGroup(r.group, best);
  if (k > best) --k;
  RemoveFromGroup(r.group, k);
  --k;
  return true;
}

// The strength of every ship of the ring through entry `x`, in ring order.
void AddRingStrengths(Resolution& r, int x) {
  int c = x;
  for (int16_t n = 0; n < r.group.GroupCount; ++n) {
    AddStrength(r, r.group[c].ShipId, r.group.Strength(c));
    c = FindInGroup(r.group, TowTargetOf(r.game.ships, r.group[c].ShipId));
    if (c == 0 || c == x) return;
  }
}

// One ring, opened at its strongest ship.
void SettleRing(Resolution& r) {
  TowGroup& group = r.group;
  ShipTable& ships = r.game.ships;
  int x = 1;
  for (int k = 2; k <= group.GroupCount; ++k) {
    if (group.Strength(k) > group.Strength(x)) x = k;
  }
  const int16_t strongest = group[x].ShipId;
  OpenDecision(r, DecisionKind::kRingStrongest,
               "Strongest ship of a tow ring: " + ShipText(strongest) + ".", strongest);
  AddRingStrengths(r, x);
  CloseDecision(r);
  for (int k = 1; k <= group.GroupCount; ++k) {
    const int16_t ship = group[k].ShipId;
    if (TowTargetOf(ships, ship) != strongest) continue;
    OpenDecision(r, DecisionKind::kChainBroken,
                 "Breaking tow chain from " + ShipText(ship) + " to " + ShipText(strongest) + ".",
                 ship, strongest);
    CancelTowOrder(ships, ship);
    CloseDecision(r);
  }
  int c = x;
  for (;;) {
    const int16_t tower = group[c].ShipId;
    int n = FindInGroup(group, TowTargetOf(ships, tower));
    if (n == 0) {
      OpenDecision(r, DecisionKind::kRingRemaining,
                   "Remaining ship of tow ring: " + ShipText(tower) + ".", tower);
      CloseDecision(r);
    } else {
      const int16_t towed = group[n].ShipId;
      OpenDecision(
          r, DecisionKind::kRingPair,
          "Found a pair from a tow ring: " + ShipText(tower) + " towing " + ShipText(towed) + ".",
          tower, towed);
      ApplyTowPair(r, c, n);
      CloseDecision(r);
    }
    RemoveFromGroup(group, c);
    if (n > c) --n;
    if (n == 0) return;
    const int16_t towed = group[n].ShipId;
    c = FindInGroup(group, TowTargetOf(ships, towed));
    if (c != 0) {
      OpenDecision(
          r, DecisionKind::kChainBroken,
          "Breaking tow chain from " + ShipText(towed) + " to " + ShipText(group[c].ShipId) + ".",
          towed, group[c].ShipId);
      CancelTowOrder(ships, towed);
      CloseDecision(r);
    }
    RemoveFromGroup(group, n);
    if (c > n) --c;
    if (c == 0) return;
  }
}

}  // namespace

void SettleMultipleTows(Resolution& r) {
  int k = 1;
  do {
    if (!IsTower(r.game.ships, r.group[k].ShipId) && !SettleContest(r, k)) return;
    ++k;
  } while (k <= r.group.GroupCount);
}

void SettleTowRings(Resolution& r) {
  while (r.group.GroupCount != 0) {
    if (r.group.GroupCount == 1) {
      Fail(r, kOneShipLeftInRing);
      return;
    }
    SettleRing(r);
  }
}
