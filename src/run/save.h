// The save of ship.hst, for a run that has settled its orders and for one
// that failed inside the tow resolution, and the report that goes in place
// before it.
#pragma once

#include "run/run_state.h"
#include "run/run_status.h"

// Writes the log gathered so far, then ship.hst, so that whenever ship.hst
// has changed the log on disk names every change; the first failure. A page
// that waits (`new_picture`), then a report that waits (`new_report`), is put
// in place first, whole and on the disk, before ship.hst can change; from
// then on to the end of the save the signals that end a run wait.
[[nodiscard]] RunStatus SaveShips(RunState& state);

// Puts the waiting report in place (flushed and renamed, or written to its
// stream); a report that cannot be put there stays where it waits, for the
// end of the failed run to discard. Nothing to do where none waits.
[[nodiscard]] RunStatus CommitReportFile(RunState& state);
