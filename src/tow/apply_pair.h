// Limits a towed ship's own movement so that the host program in use meets
// orders that suit its rules for towing.
#pragma once

#include "tow/resolution.h"

// The pair of the group entries `tower_index` and `towed_index`: changes the
// towed ship's Warp, WaypointDX and WaypointDY as BreakFreeMode says, and
// nothing else.
//   0  the towed ship stops
//   1  a waypoint beyond one turn's reach is pulled back to that reach
//   2  the towed ship's warp ends below the tower's
//   3  as 2, then as 1
//   4  the towed ship's warp is capped at the tower's (times or over the root
//      of 2 when exactly one of the two hulls is gravitonic)
//   5  the towed ship's warp is lowered until it pulls no harder than its tower
//   6  nothing changes
void ApplyTowPair(Resolution& r, int tower_index, int towed_index);
