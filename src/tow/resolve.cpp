#include "tow/resolve.h"

#include "tow/chains.h"
#include "tow/checks.h"
#include "tow/contests.h"

namespace {

// Whether ships are left for the next stage; false once the position is
// settled or has failed.
bool ShipsLeft(Resolution& r) {
  if (r.Failed()) return false;
  if (r.group.GroupCount < 0) return Fail(r, kNegativeShipCount);
  return r.group.GroupCount != 0;
}

}  // namespace

TowFailure ResolvePosition(Resolution& r, int16_t first) {
  GatherPosition(r, first);
  if (CheckTowOrders(r) == 0) return r.failure;
  PruneGroup(r);
  WalkChainsAndPairs(r);
  if (!ShipsLeft(r)) return r.failure;
  SettleMultipleTows(r);
  if (!ShipsLeft(r)) return r.failure;
  SettleTowRings(r);
  return r.failure;
}

TowFailure ResolveAllPositions(Resolution& r) {
  for (int16_t ship = 1; ship <= r.game.ships.count; ++ship) {
    if (r.Done[static_cast<size_t>(ship)]) continue;
    if (ResolvePosition(r, ship) != kNoTowFailure) return r.failure;
  }
  return kNoTowFailure;
}
