// The log, Skyhaul.log in the match directory: every report of a run as one
// line, on the screen and in the file.
//
// The lines are gathered in memory and written to the file in large writes:
// FlushLog writes all of them, and the run calls it before ship.hst is
// replaced and before the key wait of a failed run, so that whenever ship.hst
// has changed, the log on disk names every change.
#pragma once

#include <string_view>

#include "run/run_state.h"
#include "run/run_status.h"

// Creates the log anew and writes its two opening lines; 15 when it cannot
// be created. A dry run creates none, and fails where one could not be
// created.
[[nodiscard]] RunStatus OpenLog(RunState& state);

// Writes one line to the console (unless the screen is quiet), then to the
// log; 16 when the log reports a failure for the lines gathered.
[[nodiscard]] RunStatus WriteLogLine(RunState& state, std::string_view text);

// Shows everything written to the console and writes every line gathered to
// the log; 16 when the log reports a failure.
[[nodiscard]] RunStatus FlushLog(RunState& state);

// Writes what is left and closes the log if it is open; false when either
// failed, and then in `why`, where given, the first failure's reason.
bool CloseLog(RunState& state, FileError* why = nullptr);

// CloseLog; 19, saying why, when it fails.
[[nodiscard]] RunStatus FinishLog(RunState& state);
