// The save of ship.hst, for a run that has settled its orders and for one
// that failed inside the tow resolution.
#pragma once

#include "run/run_state.h"
#include "run/run_status.h"

// Writes the log gathered so far, then ship.hst, so that whenever ship.hst
// has changed the log on disk names every change; the first failure.
[[nodiscard]] RunStatus SaveShips(RunState& state);
