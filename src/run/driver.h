// A whole run: settings, log, game files, every position once, save.
#pragma once

#include <string>
#include <vector>

#include "run/run_state.h"

// Reads the command line, takes the game's lock, opens the log and loads the
// game files; false when the command line asked only for the version, which it
// has shown.
bool InitRun(RunState& state, const std::vector<std::string>& parameters);

// Resolves every map position once, each decision a log line; an internal
// failure ends the run through Abort.
void VisitPositions(RunState& state);

// Writes the log gathered so far, then ship.hst; a failure ends the run
// through Abort with its code.
void SaveShips(RunState& state);

// SaveShips, then closes the log.
void SaveAndCloseLog(RunState& state);

// The run from start to normal end; returns the exit code 0. Every failure
// ends the process through Abort instead. A dry run writes neither ship.hst
// nor the log; a report is put in place only once ship.hst has been saved.
int RunSkyhaul(RunState& state, const std::vector<std::string>& parameters);
