#include "tow/resolve.h"

#include "tow/chains.h"
#include "tow/checks.h"
#include "tow/contests.h"

Status ResolvePosition(Resolution& r, int16_t first, const ShipsByPosition& links) {
  GatherPosition(r, first, links);
  // Each stage after the checks runs only when the one before left ships in
  // the group.
  if (CheckTowOrders(r) == 0) return {};
  PruneGroup(r);
  for (auto stage : {WalkChainsAndPairs, SettleMultipleTows, SettleTowRings}) {
    if (Status failure = stage(r); !failure.ok()) return failure;
    if (r.sink.Stopped()) break;
    if (r.group.entries_left < 0) return InternalFailure(kNegativeShipCount);
    if (r.group.entries_left == 0) break;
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
    if (Status failure = ResolvePosition(r, ship, links); !failure.ok()) {
      return failure;
    }
    if (r.sink.Stopped()) break;
  }
  return {};
}
