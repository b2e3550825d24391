#include "tow/integer_root.h"

#include <cmath>

uint64_t IntegerSqrt(WideUnsigned n) {
  // A floating-point estimate, then exact correction steps; a double holds
  // the smaller numbers exactly, and is quicker to take the root of.
  constexpr WideUnsigned kExactInDouble = WideUnsigned{1} << 53;
  uint64_t root = n < kExactInDouble
                      ? static_cast<uint64_t>(std::sqrt(static_cast<double>(n)))
                      : static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
  while (static_cast<WideUnsigned>(root) * root > n) --root;
  while (static_cast<WideUnsigned>(root + 1) * (root + 1) <= n) ++root;
  return root;
}

uint64_t RoundedSqrt(uint64_t n) {
  uint64_t root = 0;
  if (n < (uint64_t{1} << 52)) {
    // A waypoint's distance always fits here: the same steps in 64 bits.
    root = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (root * root > n) --root;
    while ((root + 1) * (root + 1) <= n) ++root;
  } else {
    root = IntegerSqrt(n);
  }
  return n > root * root + root ? root + 1 : root;
}
