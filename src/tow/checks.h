// The first half of resolving a position: gathering its ships and rejecting
// every tow order that cannot be carried out.
#pragma once

#include <cstdint>

#include "tow/positions.h"
#include "tow/resolution.h"

// Fills the group with ship `first` and every higher-numbered ship at its
// position, read through `links`, which must be as the ships stand now, and
// marks them all done.
void GatherPosition(Resolution& r, int16_t first, const ShipsByPosition& links);

// Rejects impossible tow orders (each a decision), counts the towers of every
// ship and takes the strength of every tower whose order stands. Returns the
// number of orders accepted.
int CheckTowOrders(Resolution& r);

// Whether ship `target` counts as cloaked; a number that names no ship of the
// game never does.
bool IsCloaked(const ShipTable& ships, int16_t target);
