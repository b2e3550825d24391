// A whole run: settings, log, game files, every position once, save.
#pragma once

#include <string>
#include <vector>

#include "run/run_state.h"

// The run from start to end: reads the command line, takes the game's lock,
// opens the log, loads the game files, resolves every position and saves.
// Returns the exit code: 0, or, once Abort has ended the failed run, the
// code of the failure that ended it. A dry run writes neither ship.hst nor
// the log; a report is put in place only once ship.hst has been saved.
int RunSkyhaul(RunState& state, const std::vector<std::string>& parameters);
