// The save of ship.hst, for a run that has settled its orders and for one
// that failed inside the tow resolution, and the report that goes in place
// before it.
#pragma once

#include "platform/status.h"
#include "run/run_state.h"

// Writes the log gathered so far, then ship.hst, so that whenever ship.hst
// has changed the log on disk names every change; the first failure. A page
// that waits, then a report that waits, is put in place first, whole and on
// the disk, before ship.hst can change; from then on to the end of the save
// the signals that end a run wait.
[[nodiscard]] Status SaveShips(RunState& state);
