// A count for each slot of a group, with the sums over the slots up to any
// slot and the slot where a running sum reaches a value, each in about
// log2(slots) steps (a binary indexed tree).
#pragma once

#include <array>
#include <cstdint>

#include "files/records.h"

class SlotCounts {
 public:
  // Slots 1 to `slots`, every count 0.
  void Reset(int slots);
  void Add(int slot, int delta);
  // The sum of the counts of slots 1 to `slot` (0 for slot 0).
  int SumTo(int slot) const;
  int Total() const { return total_; }
  // The lowest slot whose sum reaches `k` (1 to Total()), or 0 when none does.
  int SlotOfSum(int k) const;

 private:
  std::array<int16_t, kMaxShipCount + 1> tree_;  // set for slots 0 to slots_ by Reset
  int slots_ = 0;
  int top_bit_ = 0;  // the highest power of two not above slots_
  int total_ = 0;
};
