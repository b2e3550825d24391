// The tables the contests and rings of a position use, which the resolution
// keeps from the first position that needs them to the last.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "files/records.h"
#include "tow/group.h"

// The entries whose TowTarget names each entry, in ascending order, as the
// orders stand when the list is made. This stage only ever cancels orders and
// removes entries, so whatever names an entry later is on its list, and a
// contest or the opening of a ring reads its own ships only instead of the
// whole group.
// Only the slots of the group are set, when the list is made.
struct TowersOf {
  std::array<int16_t, kMaxShipCount + 1> first;  // by slot of the named entry
  std::array<int16_t, kMaxShipCount + 1> last;
  std::array<int16_t, kMaxShipCount + 1> next;  // by slot of the naming entry
};

// Where the rings are opened, strongest first. Each pass opens the ring of
// the strongest entry left (the lowest slot among equals), and strengths do
// not change here. When the group is made of rings alone, as the earlier
// stages leave it, each pass settles exactly one ring, so the rings are
// ranked once by their strongest ships. Otherwise every entry is ranked, in
// a heap, and the entries settled meanwhile are passed over as they come up.
struct Ranked {
  StrengthValue strength;
  int16_t slot;
};

struct OpeningOrder {
  std::array<Ranked, kMaxShipCount> ranked;
  size_t count = 0;
  size_t next = 0;
  bool heap = false;
};

struct StageTables {
  TowersOf towers;
  OpeningOrder order;
};
