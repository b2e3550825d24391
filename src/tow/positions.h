// Which ships stand together: every ship linked to the next higher-numbered
// ship at its position, found once for all positions by sorting, so that
// gathering a position reads only its own ships.
#pragma once

#include <array>
#include <cstdint>

#include "files/records.h"

struct ShipsByPosition {
  // By ship number: the next higher-numbered ship at the same position, or 0.
  std::array<int16_t, kMaxShipCount + 1> next{};
};

// The links for the positions the ships stand at now.
void LinkShipsByPosition(const ShipTable& ships, ShipsByPosition& links);
