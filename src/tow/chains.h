// The second stage of resolving a position: chains are broken and simple tow
// pairs settled, walking the group from every ship that nobody tows.
#pragma once

#include "tow/resolution.h"

// Drops every ship that neither tows nor is towed.
void PruneGroup(Resolution& r);

// Walks the group in a cycle until a whole round passes with no change:
// an untowed tower whose target tows too has its target's order cancelled,
// and an untowed tower whose target has no other tower forms a pair, which is
// applied and leaves the group. What is left are contests and rings. Stops at
// an internal failure and returns it.
[[nodiscard]] TowFailure WalkChainsAndPairs(Resolution& r);
