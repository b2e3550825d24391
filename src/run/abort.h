// The one way a run ends other than normally.
#pragma once

#include <string_view>

#include "run/run_state.h"

// Writes `reason` (what failed, where and why) as a line of its own on
// standard error, after "skyhaul: ", unless it is empty; then shows the
// error block for `code` (and logs it, unless the log itself failed), also
// on a quiet screen, sounds a tone and waits for a key. After an internal
// failure of the tow resolution it saves ship.hst with the changes made so
// far; otherwise it closes the log. Ends the process with `code` as exit
// code.
[[noreturn]] void Abort(RunState& state, int code, std::string_view reason = {});
