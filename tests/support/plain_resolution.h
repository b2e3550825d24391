// The tow resolution done the plain way, for tests to hold the real one
// against: every position gathered by scanning the higher-numbered ships,
// the group a table whose removals move the entries above down by one, the
// walk visiting one entry at a time round and round, every contest and ring
// scanning the whole group, and mode 5 lowering the warp one step at a time.
// Slow on purpose, and written to be checked line by line against the rules.
#pragma once

#include <string>
#include <vector>

#include "tow/resolution.h"

struct PlainOutcome {
  std::vector<std::string> lines;  // the text of every decision, in order
  TowFailure failure = kNoTowFailure;
};

// Resolves every position of `game` as ResolveAllPositions does.
PlainOutcome ResolvePlainly(GameTables& game, const TowSettings& settings);
