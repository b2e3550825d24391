/*
 * Looks hulls up by number, with a static empty entry so the returned reference outlives the call.
 */
#include "files/records.h"

const HullInfo& HullOf(const HullTable& table, int16_t hull) {
  static const HullInfo kNoHull{};
  if (hull < 1 || hull > kHullCount) return kNoHull;
  return table.hulls[static_cast<std::size_t>(hull - 1)];
}

bool IsGravitonicHull(int hull) { return hull >= 44 && hull <= 46; }
