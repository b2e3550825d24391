// How strongly a ship pulls: an engine term (warp, engine count, engine type)
// plus a movement term (the length of its waypoint offset, at most the square
// of its warp, doubled for a gravitonic hull). All arithmetic is exact for any
// field values a file may hold.
#pragma once

#include <cstdint>

#include "run/run_state.h"
#include "tow/group.h"

// A tower's strength; a gravitonic hull counts MaxEngines more engines.
StrengthValue TowStrength(const RunState& state, int16_t ship);

// A towed ship's strength against its tower; a gravitonic hull counts its
// engines twice.
StrengthValue BreakFreeStrength(const RunState& state, int16_t ship);
