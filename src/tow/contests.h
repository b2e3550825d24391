// The last stage of resolving a position: ships towed by several towers at
// once, and rings of ships towing each other, settled by tow strength.
#pragma once

#include "run/run_state.h"

// Of all towers of one ship the strongest (the lowest number among equals)
// keeps its order and tows it; the others lose theirs. Ships are taken in
// ascending order.
void SettleMultipleTows(RunState& state);

// Opens each ring at its strongest ship and pairs its ships along the ring,
// the rings taken strongest first, until the group is empty.
void SettleTowRings(RunState& state);
