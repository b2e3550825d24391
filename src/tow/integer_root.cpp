#include "tow/integer_root.h"

#include <cmath>

uint64_t IntegerSqrt(WideUnsigned n) {
  // A floating-point estimate, then exact correction steps.
  uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
  while (static_cast<WideUnsigned>(root) * root > n) --root;
  while (static_cast<WideUnsigned>(root + 1) * (root + 1) <= n) ++root;
  return root;
}

uint64_t RoundedSqrt(uint64_t n) {
  uint64_t root = IntegerSqrt(n);
  return n > root * root + root ? root + 1 : root;
}
