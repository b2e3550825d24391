#include "tow/resolve.h"

#include "tow/chains.h"
#include "tow/checks.h"
#include "tow/contests.h"
#include "tow/positions.h"

namespace {

// Whether ships are left for the next stage; false once the position is
// settled or has failed, or the sink has stopped.
bool ShipsLeft(Resolution& r) {
  if (r.Failed() || r.sink.Stopped()) return false;
  if (r.group.GroupCount < 0) return Fail(r, kNegativeShipCount);
  return r.group.GroupCount != 0;
}

// Everything after the gathering.
TowFailure SettleGathered(Resolution& r) {
  if (CheckTowOrders(r) == 0) return r.failure;
  PruneGroup(r);
  WalkChainsAndPairs(r);
  if (!ShipsLeft(r)) return r.failure;
  SettleMultipleTows(r);
  if (!ShipsLeft(r)) return r.failure;
  SettleTowRings(r);
  return r.failure;
}

}  // namespace

TowFailure ResolvePosition(Resolution& r, int16_t first) {
  GatherPosition(r, first);
  return SettleGathered(r);
}

TowFailure ResolveAllPositions(Resolution& r) {
  // No ship moves while the orders are settled, so the ships of every
  // position can be found before the first.
  ShipsByPosition links;
  LinkShipsByPosition(r.game.ships, links);
  for (int16_t ship = 1; ship <= r.game.ships.count; ++ship) {
    if (r.Done[static_cast<size_t>(ship)]) continue;
    GatherPosition(r, ship, links);
    if (SettleGathered(r) != kNoTowFailure) return r.failure;
    if (r.sink.Stopped()) break;
  }
  return kNoTowFailure;
}
