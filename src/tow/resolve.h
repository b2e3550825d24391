// Settling every tow order at one map position.
#pragma once

#include <cstdint>

#include "run/run_state.h"

// Gathers ship `first` (the lowest-numbered ship at its position not yet
// resolved) and every higher-numbered ship there, marks them Done, rejects
// impossible orders, breaks chains, settles pairs, contests and rings, and
// applies every final pair. Each decision is one log line.
void ResolvePosition(RunState& state, int16_t first);
