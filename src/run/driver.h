// A whole run: settings, log, game files, every position once, save.
#pragma once

#include <string>
#include <vector>

#include "run/run_state.h"

// Reads the command line, opens the log and loads the game files.
void InitRun(RunState& state, const std::vector<std::string>& parameters);

// Resolves every map position once, starting from its lowest-numbered ship.
void VisitPositions(RunState& state);

// The run from start to normal end; returns the exit code 0. Every failure
// ends the process through Abort instead.
int RunSkyhaul(RunState& state, const std::vector<std::string>& parameters);
