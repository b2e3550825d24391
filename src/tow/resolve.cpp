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
// in the group.
Status SettleGroup(Resolution& r) {
  PruneGroup(r);
  for (auto stage : {WalkChainsAndPairs, SettleMultipleTows, SettleTowRings}) {
    if (Status failure = stage(r); !failure.ok()) return failure;
    if (r.sink.Stopped()) break;
    if (r.group.entries_left < 0) return InternalFailure(kNegativeShipCount);
    if (r.group.entries_left == 0) break;
  }
  return {};
}

}  // namespace

Status ResolvePosition(Resolution& r, int16_t first, const ShipsByPosition& links) {
  if (!GatherAndCheck(r, first, links)) return {};
  return SettleGroup(r);
}

Status ResolveAllPositions(Resolution& r) {
  // No ship moves while the orders are settled, so the ships of every
  // position can be found before the first.
  ShipsByPosition links;
  LinkShipsByPosition(r.game.ships, links);
  for (int16_t ship = 1; ship <= r.game.ships.count; ++ship) {
    if (r.done[static_cast<size_t>(ship)]) continue;
    // Most positions hold no order that stands the checks; they make no
    // Status of their own.
    if (GatherAndCheck(r, ship, links)) {
      if (Status failure = SettleGroup(r); !failure.ok()) return failure;
    }
    if (r.sink.Stopped()) break;
  }
  return {};
}
