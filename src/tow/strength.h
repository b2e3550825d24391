// How strongly a ship pulls: an engine term (warp, engine count, engine type)
// plus a movement term (the length of its waypoint offset, at most the square
// of its warp, doubled for a gravitonic hull). All arithmetic is exact for any
// field values a file may hold.
#pragma once

#include <cstdint>

#include "files/records.h"
#include "tow/group.h"

// A tower's strength; a gravitonic hull counts MaxEngines more engines.
StrengthValue TowStrength(const GameTables& game, int16_t ship);

// A towed ship's strength against its tower; a gravitonic hull counts its
// engines twice.
StrengthValue BreakFreeStrength(const GameTables& game, int16_t ship);

// The parts of a ship's break-free strength that do not depend on its warp,
// so that the strength at other warps is quick to find.
struct StrengthTerms {
  StrengthValue per_warp = 0;  // the engine term at warp 1
  int64_t distance = 0;        // the waypoint's rounded distance
  bool doubled = false;        // a gravitonic hull doubles the movement term
};

StrengthTerms BreakFreeStrengthTerms(const GameTables& game, int16_t ship);

// The strength of a ship with `terms` at `warp`.
StrengthValue StrengthAtWarp(const StrengthTerms& terms, int64_t warp);
