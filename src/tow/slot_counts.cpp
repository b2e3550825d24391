/*
 * Keeps its counts in a tree whose entry i covers the i & -i slots ending at i; Reset must run
 * before the other calls.
 */
#include "tow/slot_counts.h"

void SlotCounts::Reset(int slots) {
  slots_ = slots;
  total_ = 0;
  for (int i = 0; i <= slots; ++i) tree_[static_cast<size_t>(i)] = 0;
  top_bit_ = 1;
  while (top_bit_ * 2 <= slots) top_bit_ *= 2;
}

// The slot must be at least 1: at 0, i & -i is 0 and the loop never ends.
void SlotCounts::Add(int slot, int delta) {
  total_ += delta;
  for (int i = slot; i <= slots_; i += i & -i) {
    tree_[static_cast<size_t>(i)] = static_cast<int16_t>(tree_[static_cast<size_t>(i)] + delta);
  }
}

int SlotCounts::SumTo(int slot) const {
  int sum = 0;
  for (int i = slot; i > 0; i -= i & -i) sum += tree_[static_cast<size_t>(i)];
  return sum;
}

// Needs counts of 0 or more, since it walks to the last slot whose sum is below k: counts 1, 0, 1
// with k 2 pass slot 2 and give 3.
int SlotCounts::SlotOfSum(int k) const {
  if (k < 1 || k > total_) return 0;
  int slot = 0;
  for (int bit = top_bit_; bit > 0; bit /= 2) {
    const int next = slot + bit;
    if (next <= slots_ && tree_[static_cast<size_t>(next)] < k) {
      slot = next;
      k -= tree_[static_cast<size_t>(next)];
    }
  }
  return slot + 1;
}
