// The log, Skyhaul.log in the match directory: every report of a run as one
// line, on the screen and in the file.
#pragma once

#include <string_view>

#include "run/run_state.h"

// Creates the log anew and writes its two opening lines; aborts with 15 when
// it cannot be created.
void OpenLog(RunState& state);

// Writes one line to the console, then to the log; aborts with 16 when the
// log reports a failure.
void WriteLogLine(RunState& state, std::string_view text);

// Closes the log if it is open; false when closing it failed.
bool CloseLog(RunState& state);

inline constexpr std::string_view kLogFileName = "Skyhaul.log";
