// The last stage of resolving a position: ships towed by several towers at
// once, and rings of ships towing each other, settled by tow strength.
#pragma once

#include "tow/resolution.h"

// Of all towers of one ship the strongest (the lowest number among equals)
// keeps its order and tows it; the others lose theirs. Ships are taken in
// ascending order. Stops at an internal failure and returns it.
[[nodiscard]] TowFailure SettleMultipleTows(Resolution& r);

// Opens each ring at its strongest ship and pairs its ships along the ring,
// the rings taken strongest first, until the group is empty; a single ship
// left over is an internal failure, returned.
[[nodiscard]] TowFailure SettleTowRings(Resolution& r);
