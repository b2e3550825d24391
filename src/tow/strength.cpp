/*
 * Turns a ship's record and hull into a strength in two steps: TermsOf gathers the parts that do
 * not depend on warp, then StrengthAtWarp combines them with a warp. Towing and breaking free
 * differ only in how the engines of a gravitonic hull count.
 */
#include "tow/strength.h"

#include "tow/integer_root.h"

namespace {

// A gravitonic hull counts MaxEngines more engines when it tows, and its own
// engines twice when it breaks free.
enum class Measure { kTow, kBreakFree };

StrengthTerms TermsOf(const GameTables& game, int16_t ship, Measure measure) {
  const ShipRecord& record = game.ships[ship];
  const HullInfo& hull = HullOf(game.hulls, GetField(record, ShipField::Hull));
  int64_t engines = hull.Engines;
  // With 3 engines and MaxEngines 10, a gravitonic hull tows with 13 and breaks free with 6.
  if (hull.Gravitonic) engines = measure == Measure::kTow ? engines + game.MaxEngines : engines * 2;
  const int64_t engine_type = GetField(record, ShipField::EngineType);
  const int64_t dx = GetField(record, ShipField::WaypointDX);
  const int64_t dy = GetField(record, ShipField::WaypointDY);
  StrengthTerms terms;
  terms.per_warp = StrengthValue{163} * engines * engine_type * engine_type;
  terms.distance = static_cast<int64_t>(RoundedSqrt(static_cast<uint64_t>(dx * dx + dy * dy)));
  terms.doubled = hull.Gravitonic;
  return terms;
}

int64_t WarpOf(const GameTables& game, int16_t ship) {
  return GetField(game.ships[ship], ShipField::Warp);
}

}  // namespace

StrengthValue StrengthAtWarp(const StrengthTerms& terms, int64_t warp) {
  int64_t distance = terms.distance;
  // The cap comes before the doubling: a distance of 100 at warp 6 is cut to 36 and then counts
  // 72.
  const int64_t reach = warp * warp;
  if (reach < distance) distance = reach;
  if (terms.doubled) distance *= 2;
  // For extreme fields this product passes 64 bits, so per_warp has to be a StrengthValue already.
  return terms.per_warp * warp + distance;
}

StrengthTerms BreakFreeStrengthTerms(const GameTables& game, int16_t ship) {
  return TermsOf(game, ship, Measure::kBreakFree);
}

StrengthValue TowStrength(const GameTables& game, int16_t ship) {
  return StrengthAtWarp(TermsOf(game, ship, Measure::kTow), WarpOf(game, ship));
}

StrengthValue BreakFreeStrength(const GameTables& game, int16_t ship) {
  return StrengthAtWarp(BreakFreeStrengthTerms(game, ship), WarpOf(game, ship));
}
