// Exact square roots of whole numbers, so that no result depends on the
// rounding of floating-point arithmetic.
#pragma once

#include <cstdint>

__extension__ typedef unsigned __int128 WideUnsigned;

// The largest k with k * k <= n.
uint64_t IntegerSqrt(WideUnsigned n);

// The whole number nearest to the square root of n: 0 for 0, otherwise the k
// with k * k - k < n <= k * k + k.
uint64_t RoundedSqrt(uint64_t n);
