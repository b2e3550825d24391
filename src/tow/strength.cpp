#include "tow/strength.h"

#include "tow/integer_root.h"

namespace {

StrengthValue Strength(const ShipRecord& ship, int64_t engines, bool gravitonic) {
  const int64_t warp = GetField(ship, ShipField::Warp);
  const int64_t engine_type = GetField(ship, ShipField::EngineType);
  const int64_t dx = GetField(ship, ShipField::WaypointDX);
  const int64_t dy = GetField(ship, ShipField::WaypointDY);

  StrengthValue engine_term = StrengthValue{163} * warp * engines * engine_type * engine_type;

  int64_t distance = static_cast<int64_t>(RoundedSqrt(static_cast<uint64_t>(dx * dx + dy * dy)));
  const int64_t reach = warp * warp;
  if (reach < distance) distance = reach;
  if (gravitonic) distance *= 2;
  return engine_term + distance;
}

}  // namespace

StrengthValue TowStrength(const RunState& state, int16_t ship) {
  const ShipRecord& record = state.ships[ship];
  const HullInfo& hull = HullOf(state.hulls, GetField(record, ShipField::Hull));
  int64_t engines = hull.Engines;
  if (hull.Gravitonic) engines += state.MaxEngines;
  return Strength(record, engines, hull.Gravitonic);
}

StrengthValue BreakFreeStrength(const RunState& state, int16_t ship) {
  const ShipRecord& record = state.ships[ship];
  const HullInfo& hull = HullOf(state.hulls, GetField(record, ShipField::Hull));
  int64_t engines = hull.Engines;
  if (hull.Gravitonic) engines *= 2;
  return Strength(record, engines, hull.Gravitonic);
}
