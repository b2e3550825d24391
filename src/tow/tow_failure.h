// The internal consistency failures of the tow resolution. Given a group as
// the earlier stages leave it none of them can happen; each is handed back to
// the caller, which ends the run with its number as exit code.
#pragma once

#include <cstdint>

enum TowFailure : int16_t {
  kNoTowFailure = 0,
  kNegativeShipCount = 21,
  kNeitherTowerNorTowed = 22,
  kTowedByTooFewTowers = 23,
  kOneShipLeftInRing = 24,
};
