// Tow orders as the ship records carry them: Mission 7 with the ship to be
// towed in TowTarget.
#pragma once

#include <cstdint>

#include "files/records.h"

inline bool IsTower(const ShipTable& ships, int16_t ship) {
  return GetField(ships[ship], ShipField::Mission) == kTowMission;
}

inline int16_t TowTargetOf(const ShipTable& ships, int16_t ship) {
  return GetField(ships[ship], ShipField::TowTarget);
}

inline void CancelTowOrder(ShipTable& ships, int16_t ship) {
  SetField(ships[ship], ShipField::Mission, 0);
  SetField(ships[ship], ShipField::TowTarget, 0);
}
