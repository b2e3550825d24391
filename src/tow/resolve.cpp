#include "tow/resolve.h"

#include "tow/chains.h"
#include "tow/checks.h"
#include "tow/contests.h"

namespace {

// Gathers the position of `first` and rejects its impossible orders; whether
// any order is left to settle.
bool GatherAndCheck(Resolution& r, int16_t first, const ShipsByPosition& links) {
  GatherPosition(r, first, links);
  return CheckTowOrders(r) != 0;
}

// The stages after the checks, each run only when the one before left ships
// in the group; the failure met, or kNoTowFailure. A position settled makes
// no Status: only a failure becomes one, once, at the top.
TowFailure SettleGroup(Resolution& r) {
  PruneGroup(r);
  for (auto stage : {WalkChainsAndPairs, SettleMultipleTows, SettleTowRings}) {
    if (const TowFailure failure = stage(r); failure != kNoTowFailure) return failure;
    if (r.sink.Stopped()) break;
    if (r.group.entries_left < 0) return kNegativeShipCount;
    if (r.group.entries_left == 0) break;
  }
  return kNoTowFailure;
}

}  // namespace

Status ResolvePosition(Resolution& r, int16_t first, const ShipsByPosition& links) {
  if (!GatherAndCheck(r, first, links)) return {};
  if (const TowFailure failure = SettleGroup(r); failure != kNoTowFailure) {
    return InternalFailure(failure);
  }
  return {};
}

Status ResolveAllPositions(Resolution& r) {
  // No ship moves while the orders are settled, so the ships of every
  // position can be found before the first.
  ShipsByPosition links;
  LinkShipsByPosition(r.game.ships, links);
  for (int16_t ship = 1; ship <= r.game.ships.count; ++ship) {
    if (r.done[static_cast<size_t>(ship)]) continue;
    if (GatherAndCheck(r, ship, links)) {
      if (const TowFailure failure = SettleGroup(r); failure != kNoTowFailure) {
        return InternalFailure(failure);
      }
    }
    if (r.sink.Stopped()) break;
  }
  return {};
}
