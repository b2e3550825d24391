// The first half of resolving a position: gathering its ships and rejecting
// every tow order that cannot be carried out.
#pragma once

#include <cstdint>

#include "run/run_state.h"

// Fills the group with ship `first` and every higher-numbered ship at its
// position, and marks them all Done.
void GatherPosition(RunState& state, int16_t first);

// Rejects impossible tow orders (each with its line), counts the towers of
// every ship and takes the strength of every tower whose order stands.
// Returns the number of orders accepted.
int CheckTowOrders(RunState& state);

// Whether ship `target` counts as cloaked; a number outside 1 to 500 never does.
bool IsCloaked(const RunState& state, int16_t target);
