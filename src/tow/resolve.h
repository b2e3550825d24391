// Settling every tow order at one map position, and at every position.
#pragma once

#include <cstdint>

#include "tow/positions.h"
#include "tow/resolution.h"

// Gathers ship `first` (the lowest-numbered ship at its position not yet
// resolved) and every higher-numbered ship there, which `links` finds as the
// ships stand now, marks them done, rejects impossible orders, breaks chains,
// settles pairs, contests and rings, and applies every final pair. Each
// decision goes to the sink. An internal failure ends the position where it
// was met and is returned; the records keep every change made before it.
[[nodiscard]] Status ResolvePosition(Resolution& r, int16_t first, const ShipsByPosition& links);

// Resolves every position once, starting from its lowest-numbered ship, in
// ascending order of that number; stops at the first internal failure and
// returns it, and stops once the sink has stopped.
[[nodiscard]] Status ResolveAllPositions(Resolution& r);
