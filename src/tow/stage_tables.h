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
// Only the slots of the group are set, when the list is made; a slot's links
// lie together, so that a small group's lie on one page.
struct TowersOf {
  struct Links {
    int16_t first;  // of the entries naming this one
    int16_t last;
    int16_t next;  // after this one, on the list of the entry it names
  };
  std::array<Links, kMaxShipCount + 1> of;  // by slot
};

// Where the rings are opened, strongest first. Each pass opens the ring of
// the strongest entry left (the lowest slot among equals), and strengths do
// not change here. When the group is made of rings alone, as the earlier
// stages leave it, each pass settles exactly one ring, so the rings are
// ranked once by their strongest ships. Otherwise every entry is ranked, in
// a heap, and the entries settled meanwhile are passed over as they come up.
// The slots are ranked by the strengths the group holds for them.
struct OpeningOrder {
  size_t count = 0;
  size_t next = 0;
  bool heap = false;
  std::array<int16_t, kMaxShipCount> ranked;  // slots; set as they are ranked
};

struct StageTables {
  TowersOf towers;
  OpeningOrder order;
};
