// Limits a towed ship's own movement so that the host program in use meets
// orders that suit its rules for towing.
#pragma once

#include "tow/resolution.h"

// The pair of ship `tower` towing ship `towed`: changes the towed ship's
// Warp, WaypointDX and WaypointDY as the break-free mode says, and nothing
// else.
//   0  the towed ship stops
//   1  a waypoint beyond one turn's reach is pulled back to that reach
//   2  the towed ship's warp ends below the tower's
//   3  as 2, then as 1
//   4  the towed ship's warp is capped at the tower's (times or over the root
//      of 2 when exactly one of the two hulls is gravitonic)
//   5  the towed ship's warp is lowered until it pulls no harder than its tower
//   6  nothing changes
void ApplyTowPair(GameTables& game, int16_t break_free_mode, int16_t tower, int16_t towed);

inline void ApplyTowPair(Resolution& r, int16_t tower, int16_t towed) {
  ApplyTowPair(r.game, r.settings.break_free_mode, tower, towed);
}
