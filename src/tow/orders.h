// Tow orders as the ship records carry them: Mission 7 with the ship to be
// towed in TowTarget.
#pragma once

#include <cstdint>

#include "run/run_state.h"

inline bool IsTower(const RunState& state, int16_t ship) {
  return GetField(state.ships[ship], ShipField::Mission) == kTowMission;
}

inline int16_t TowTargetOf(const RunState& state, int16_t ship) {
  return GetField(state.ships[ship], ShipField::TowTarget);
}

inline void CancelTowOrder(RunState& state, int16_t ship) {
  SetField(state.ships[ship], ShipField::Mission, 0);
  SetField(state.ships[ship], ShipField::TowTarget, 0);
}

// The group index of `ship`; a ship the bookkeeping says is there but is not
// is an internal failure, ended through Abort with `code`.
int16_t IndexInGroup(RunState& state, int16_t ship, int code);
