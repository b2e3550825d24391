#include "tow/resolve.h"

#include "run/abort.h"
#include "run/messages.h"
#include "tow/chains.h"
#include "tow/checks.h"
#include "tow/contests.h"

void ResolvePosition(RunState& state, int16_t first) {
  GatherPosition(state, first);
  if (CheckTowOrders(state) == 0) return;

  PruneGroup(state);
  WalkChainsAndPairs(state);
  if (state.group.GroupCount < 0) Abort(state, kNegativeShipCount);
  if (state.group.GroupCount == 0) return;

  SettleMultipleTows(state);
  if (state.group.GroupCount < 0) Abort(state, kNegativeShipCount);
  if (state.group.GroupCount == 0) return;
  SettleTowRings(state);
}
