#include "tow/contests.h"

#include <string>

#include "run/abort.h"
#include "run/log.h"
#include "run/messages.h"
#include "tow/apply_pair.h"
#include "tow/orders.h"

namespace {

// The loser of a contest loses its order and leaves the group; `k`, the
// towed ship's index, keeps naming it.
void DropContender(RunState& state, int index, int& k) {
  const int16_t loser = state.group[index].ShipId;
  WriteLogLine(state, "Ship " + IntToText(loser, 0) + " losing a multiple tow.");
  CancelTowOrder(state, loser);
  RemoveFromGroup(state.group, index);
  if (k > index) --k;
}

// Settles the towers of the towed ship at `k`; returns with k still naming
// the place just before the entries that follow.
void SettleContest(RunState& state, int& k) {
  if (state.group[k].TowerCount < 2) Abort(state, kTowedByTooFewTowers);
  const int16_t towed = state.group[k].ShipId;
  int best = 0;
  for (int m = 1; m <= state.group.GroupCount; ++m) {
    const int16_t ship = state.group[m].ShipId;
    if (!IsTower(state, ship) || TowTargetOf(state, ship) != towed) continue;
    if (best == 0) {
      best = m;
    } else if (state.group.Strength(m) > state.group.Strength(best)) {
      DropContender(state, best, k);
      --m;
      best = m;
    } else {
      DropContender(state, m, k);
      --m;
    }
  }
  if (best == 0) Abort(state, kTowedByTooFewTowers);
  WriteLogLine(state, "Resulting tow pair: " + IntToText(state.group[best].ShipId, 0) + " towing " +
                          IntToText(towed, 0) + ".");
  ApplyTowPair(state, best, k);
  RemoveFromGroup(state.group, best);
  if (k > best) --k;
  RemoveFromGroup(state.group, k);
  --k;
}

// One ring, opened at its strongest ship.
void SettleRing(RunState& state) {
  TowGroup& group = state.group;
  int x = 1;
  for (int k = 2; k <= group.GroupCount; ++k) {
    if (group.Strength(k) > group.Strength(x)) x = k;
  }
  const int16_t strongest = group[x].ShipId;
  WriteLogLine(state, "Strongest ship of a tow ring: " + IntToText(strongest, 0) + ".");
  for (int k = 1; k <= group.GroupCount; ++k) {
    const int16_t ship = group[k].ShipId;
    if (TowTargetOf(state, ship) != strongest) continue;
    WriteLogLine(state, "Breaking tow chain from " + IntToText(ship, 0) + " to " +
                            IntToText(strongest, 0) + ".");
    CancelTowOrder(state, ship);
  }
  int c = x;
  for (;;) {
    const int16_t tower = group[c].ShipId;
    int n = FindInGroup(group, TowTargetOf(state, tower));
    if (n == 0) {
      WriteLogLine(state, "Remaining ship of tow ring: " + IntToText(tower, 0) + ".");
    } else {
      WriteLogLine(state, "Found a pair from a tow ring: " + IntToText(tower, 0) + " towing " +
                              IntToText(group[n].ShipId, 0) + ".");
      ApplyTowPair(state, c, n);
    }
    RemoveFromGroup(group, c);
    if (n > c) --n;
    if (n == 0) return;
    const int16_t towed = group[n].ShipId;
    c = FindInGroup(group, TowTargetOf(state, towed));
    if (c != 0) {
      WriteLogLine(state, "Breaking tow chain from " + IntToText(towed, 0) + " to " +
                              IntToText(group[c].ShipId, 0) + ".");
      CancelTowOrder(state, towed);
    }
    RemoveFromGroup(group, n);
    if (c > n) --c;
    if (c == 0) return;
  }
}

}  // namespace

void SettleMultipleTows(RunState& state) {
  int k = 1;
  do {
    if (!IsTower(state, state.group[k].ShipId)) SettleContest(state, k);
    ++k;
  } while (k <= state.group.GroupCount);
}

void SettleTowRings(RunState& state) {
  while (state.group.GroupCount != 0) {
    if (state.group.GroupCount == 1) Abort(state, kOneShipLeftInRing);
    SettleRing(state);
  }
}
