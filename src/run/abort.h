// The one way a run ends other than normally.
#pragma once

#include "platform/status.h"
#include "run/run_state.h"

// Writes the failure's reason (what failed, where and why) as a line of its
// own on standard error, after "skyhaul: ", unless it is empty; then shows
// the error block for its code (and logs it, unless the log itself failed),
// also on a quiet screen, sounds a tone and waits for a key. After an
// internal failure of the tow resolution it saves ship.hst with the changes
// made so far; otherwise it closes the log. A step of this that fails (a
// write of the log, the save) ends the run in its place, the same way.
// Returns the exit code of the failure that ended the run.
int Abort(RunState& state, Status failure);
