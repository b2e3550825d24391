#include "tow/strength.h"

#include "tow/integer_root.h"

namespace {

StrengthTerms Terms(const ShipRecord& ship, int64_t engines, bool gravitonic) {
  const int64_t engine_type = GetField(ship, ShipField::EngineType);
  const int64_t dx = GetField(ship, ShipField::WaypointDX);
  const int64_t dy = GetField(ship, ShipField::WaypointDY);
  StrengthTerms terms;
  terms.per_warp = StrengthValue{163} * engines * engine_type * engine_type;
  terms.distance = static_cast<int64_t>(RoundedSqrt(static_cast<uint64_t>(dx * dx + dy * dy)));
  terms.doubled = gravitonic;
  return terms;
}

StrengthTerms TowStrengthTerms(const RunState& state, int16_t ship) {
  const ShipRecord& record = state.ships[ship];
  const HullInfo& hull = HullOf(state.hulls, GetField(record, ShipField::Hull));
  int64_t engines = hull.Engines;
  if (hull.Gravitonic) engines += state.MaxEngines;
  return Terms(record, engines, hull.Gravitonic);
}

int64_t WarpOf(const RunState& state, int16_t ship) {
  return GetField(state.ships[ship], ShipField::Warp);
}

}  // namespace

StrengthValue StrengthAtWarp(const StrengthTerms& terms, int64_t warp) {
  int64_t distance = terms.distance;
  const int64_t reach = warp * warp;
  if (reach < distance) distance = reach;
  if (terms.doubled) distance *= 2;
  return terms.per_warp * warp + distance;
}

StrengthTerms BreakFreeStrengthTerms(const RunState& state, int16_t ship) {
  const ShipRecord& record = state.ships[ship];
  const HullInfo& hull = HullOf(state.hulls, GetField(record, ShipField::Hull));
  int64_t engines = hull.Engines;
  if (hull.Gravitonic) engines *= 2;
  return Terms(record, engines, hull.Gravitonic);
}

StrengthValue TowStrength(const RunState& state, int16_t ship) {
  return StrengthAtWarp(TowStrengthTerms(state, ship), WarpOf(state, ship));
}

StrengthValue BreakFreeStrength(const RunState& state, int16_t ship) {
  return StrengthAtWarp(BreakFreeStrengthTerms(state, ship), WarpOf(state, ship));
}
