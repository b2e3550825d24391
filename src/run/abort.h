// The one way a run ends other than normally.
#pragma once

#include "run/run_state.h"

// Shows the error block for `code` (and logs it, unless the log itself
// failed), sounds a tone and waits for a key. After an internal failure of the
// tow resolution it saves ship.hst with the changes made so far; otherwise it
// closes the log. Ends the process with `code` as exit code.
[[noreturn]] void Abort(RunState& state, int code);
