#include "tow/apply_pair.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tow/integer_root.h"
#include "tow/strength.h"

namespace {

// A new warp out of the 16-bit range, possible only for out-of-range tower
// warps, is held at the range's end.
int16_t ClampToField(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

bool IsGravitonic(const GameTables& game, int16_t ship) {
  return HullOf(game.hulls, GetField(game.ships[ship], ShipField::Hull)).Gravitonic;
}

void Stop(ShipRecord& ship) {
  SetField(ship, ShipField::Warp, 0);
  SetField(ship, ShipField::WaypointDX, 0);
  SetField(ship, ShipField::WaypointDY, 0);
}

void LimitWarp(GameTables& game, int16_t tower, int16_t towed) {
  ShipRecord& ship = game.ships[towed];
  int64_t limit = GetField(game.ships[tower], ShipField::Warp);
  if (IsGravitonic(game, tower)) limit *= 2;
  if (GetField(ship, ShipField::Warp) < limit) return;
  if (limit == 0) {
    Stop(ship);
  } else {
    SetField(ship, ShipField::Warp, ClampToField(limit - 1));
  }
}

// The offset `offset` scaled to `reach` / sqrt(`distance_squared`), toward zero.
int16_t ScaledOffset(int64_t offset, int64_t reach, int64_t distance_squared) {
  __extension__ typedef __int128 Wide;
  Wide product = static_cast<Wide>(offset) * reach;
  WideUnsigned magnitude = static_cast<WideUnsigned>(product < 0 ? -product : product);
  uint64_t root = IntegerSqrt(magnitude * magnitude / static_cast<WideUnsigned>(distance_squared));
  int64_t scaled = static_cast<int64_t>(root);
  return ClampToField(offset < 0 ? -scaled : scaled);
}

void LimitWaypoint(GameTables& game, int16_t towed) {
  ShipRecord& ship = game.ships[towed];
  const int64_t dx = GetField(ship, ShipField::WaypointDX);
  const int64_t dy = GetField(ship, ShipField::WaypointDY);
  const int64_t warp = GetField(ship, ShipField::Warp);
  const int64_t distance_squared = dx * dx + dy * dy;
  const int64_t reach = warp * warp;
  if (distance_squared <= reach * reach) return;
  SetField(ship, ShipField::WaypointDX, ScaledOffset(dx, reach, distance_squared));
  SetField(ship, ShipField::WaypointDY, ScaledOffset(dy, reach, distance_squared));
}

void CapWarp(GameTables& game, int16_t tower, int16_t towed) {
  const int64_t tower_warp = GetField(game.ships[tower], ShipField::Warp);
  const bool towed_gravitonic = IsGravitonic(game, towed);
  const bool tower_gravitonic = IsGravitonic(game, tower);
  const uint64_t square = static_cast<uint64_t>(tower_warp * tower_warp);
  int64_t limit = tower_warp;
  if (towed_gravitonic && !tower_gravitonic) limit = static_cast<int64_t>(IntegerSqrt(square / 2));
  if (!towed_gravitonic && tower_gravitonic)
    limit = static_cast<int64_t>(IntegerSqrt(static_cast<WideUnsigned>(square) * 2));
  if (towed_gravitonic != tower_gravitonic && tower_warp < 0) limit = -limit;
  ShipRecord& ship = game.ships[towed];
  if (GetField(ship, ShipField::Warp) > limit) SetField(ship, ShipField::Warp, ClampToField(limit));
}

// The warp that lowering one step at a time stops at when the engine term
// falls as the warp rises (a negative engine count). From the lowest warp
// whose square reaches the waypoint's distance upwards, the strength only
// grows as the warp falls, so none of those warps will do when the first
// did not. Below it the strength is the warp's square (doubled or not) plus
// the engine term, which falls to a least value and then rises: the highest
// warp that will do lies on the rising side, found by halving.
int64_t WarpForFallingEngineTerm(const StrengthTerms& terms, StrengthValue limit, int64_t warp) {
  const auto distance = static_cast<uint64_t>(terms.distance);
  const uint64_t root = IntegerSqrt(distance);
  const auto reaching = static_cast<int64_t>(root * root < distance ? root + 1 : root);
  const int64_t high = std::min(warp, reaching - 1);
  if (high < 1) return 0;
  auto at = [&terms](int64_t w) { return StrengthAtWarp(terms, w); };
  int64_t low = 1;
  int64_t top = high;
  while (low < top) {  // the first warp from which the strength no longer falls
    const int64_t middle = low + (top - low) / 2;
    if (at(middle + 1) >= at(middle)) {
      top = middle;
    } else {
      low = middle + 1;
    }
  }
  if (at(low) > limit) return 0;
  top = high;
  while (low < top) {  // the highest warp on the rising side that will do
    const int64_t middle = low + (top - low + 1) / 2;
    if (at(middle) <= limit) {
      low = middle;
    } else {
      top = middle - 1;
    }
  }
  return low;
}

void ContestStrength(GameTables& game, int16_t tower, int16_t towed) {
  ShipRecord& ship = game.ships[towed];
  if (GetField(game.ships[tower], ShipField::Warp) == 0) {
    Stop(ship);
    return;
  }
  // The towed ship's warp goes down one at a time until it pulls no harder
  // than its tower; a warp of 0 or below is never lowered, so this ends for
  // any tower. Only the warp changes, so the rest of its strength is fixed,
  // and the warp it stops at is found without taking the steps.
  const StrengthValue limit = BreakFreeStrength(game, tower);
  const StrengthTerms terms = BreakFreeStrengthTerms(game, towed);
  int64_t warp = GetField(ship, ShipField::Warp);
  if (warp <= 0 || StrengthAtWarp(terms, warp) <= limit) return;
  if (terms.per_warp >= 0) {
    // Then the strength never grows as the warp falls, and the warp it stops
    // at is the largest below that pulls no harder (or 0): found by halving.
    int64_t low = 0;
    int64_t high = warp;  // pulls harder
    while (high - low > 1) {
      const int64_t middle = low + (high - low) / 2;
      (StrengthAtWarp(terms, middle) <= limit ? low : high) = middle;
    }
    warp = low;
  } else {
    warp = WarpForFallingEngineTerm(terms, limit, warp);
  }
  SetField(ship, ShipField::Warp, static_cast<int16_t>(warp));
}

}  // namespace

void ApplyTowPair(GameTables& game, int16_t break_free_mode, int16_t tower, int16_t towed) {
  switch (break_free_mode) {
    case 0: Stop(game.ships[towed]); break;
    case 1: LimitWaypoint(game, towed); break;
    case 2: LimitWarp(game, tower, towed); break;
    case 3:
      LimitWarp(game, tower, towed);
      LimitWaypoint(game, towed);
      break;
    case 4: CapWarp(game, tower, towed); break;
    case 5: ContestStrength(game, tower, towed); break;
    default: break;  // 6: the towed ship keeps its orders
  }
}
