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

bool IsGravitonic(const RunState& state, int16_t ship) {
  return HullOf(state.hulls, GetField(state.ships[ship], ShipField::Hull)).Gravitonic;
}

void Stop(ShipRecord& ship) {
  SetField(ship, ShipField::Warp, 0);
  SetField(ship, ShipField::WaypointDX, 0);
  SetField(ship, ShipField::WaypointDY, 0);
}

void LimitWarp(RunState& state, int16_t tower, int16_t towed) {
  ShipRecord& ship = state.ships[towed];
  int64_t limit = GetField(state.ships[tower], ShipField::Warp);
  if (IsGravitonic(state, tower)) limit *= 2;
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

void LimitWaypoint(RunState& state, int16_t towed) {
  ShipRecord& ship = state.ships[towed];
  const int64_t dx = GetField(ship, ShipField::WaypointDX);
  const int64_t dy = GetField(ship, ShipField::WaypointDY);
  const int64_t warp = GetField(ship, ShipField::Warp);
  const int64_t distance_squared = dx * dx + dy * dy;
  const int64_t reach = warp * warp;
  if (distance_squared <= reach * reach) return;
  SetField(ship, ShipField::WaypointDX, ScaledOffset(dx, reach, distance_squared));
  SetField(ship, ShipField::WaypointDY, ScaledOffset(dy, reach, distance_squared));
}

void CapWarp(RunState& state, int16_t tower, int16_t towed) {
  const int64_t tower_warp = GetField(state.ships[tower], ShipField::Warp);
  const bool towed_gravitonic = IsGravitonic(state, towed);
  const bool tower_gravitonic = IsGravitonic(state, tower);
  const uint64_t square = static_cast<uint64_t>(tower_warp * tower_warp);
  int64_t limit = tower_warp;
  if (towed_gravitonic && !tower_gravitonic) limit = static_cast<int64_t>(IntegerSqrt(square / 2));
  if (!towed_gravitonic && tower_gravitonic)
    limit = static_cast<int64_t>(IntegerSqrt(static_cast<WideUnsigned>(square) * 2));
  if (towed_gravitonic != tower_gravitonic && tower_warp < 0) limit = -limit;
  ShipRecord& ship = state.ships[towed];
  if (GetField(ship, ShipField::Warp) > limit) SetField(ship, ShipField::Warp, ClampToField(limit));
}

void ContestStrength(RunState& state, int16_t tower, int16_t towed) {
  ShipRecord& ship = state.ships[towed];
  if (GetField(state.ships[tower], ShipField::Warp) == 0) {
    Stop(ship);
    return;
  }
  // The towed ship's warp goes down one at a time until it pulls no harder
  // than its tower; a warp of 0 or below is never lowered, so this ends for
  // any tower. Only the warp changes, so the rest of its strength is fixed.
  const StrengthValue limit = BreakFreeStrength(state, tower);
  const StrengthTerms terms = BreakFreeStrengthTerms(state, towed);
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
    while (warp > 0 && StrengthAtWarp(terms, warp) > limit) --warp;
  }
  SetField(ship, ShipField::Warp, static_cast<int16_t>(warp));
}

}  // namespace

void ApplyTowPair(RunState& state, int tower_index, int towed_index) {
  const int16_t tower = state.group[tower_index].ShipId;
  const int16_t towed = state.group[towed_index].ShipId;
  switch (state.settings.BreakFreeMode) {
    case 0: Stop(state.ships[towed]); break;
    case 1: LimitWaypoint(state, towed); break;
    case 2: LimitWarp(state, tower, towed); break;
    case 3:
      LimitWarp(state, tower, towed);
      LimitWaypoint(state, towed);
      break;
    case 4: CapWarp(state, tower, towed); break;
    case 5: ContestStrength(state, tower, towed); break;
    default: break;  // 6: the towed ship keeps its orders
  }
}
