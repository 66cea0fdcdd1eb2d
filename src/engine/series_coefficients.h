// The Taylor coefficients the elementary functions evaluate, built at compile
// time from the tables: every fourth, odd or even term, with alternating signs
// where the series has them.
#pragma once

#include <array>

#include "engine/elementary_tables.h"

namespace quirnel::math::detail {

// source[first + step * i], negated for odd i when `alternate`.
template <int kN>
constexpr std::array<Dd, kN> EveryOther(const Dd* source, int first, int step, bool alternate) {
  std::array<Dd, kN> c{};
  for (int i = 0; i < kN; ++i) {
    const Dd v = source[first + step * i];
    c[i] = alternate && i % 2 == 1 ? Dd{-v.hi, -v.lo} : v;
  }
  return c;
}

// sin(r) / r and sinh(r) / r in powers of r^2: (-1)^n / (2n+1)!, 1 / (2n+1)!
inline constexpr std::array<Dd, 11> kSinSeries = EveryOther<11>(kInverseFactorial, 1, 2, true);
inline constexpr std::array<Dd, 12> kSinhSeries = EveryOther<12>(kInverseFactorial, 1, 2, false);
// log1p(u) / u in powers of u: (-1)^n / (n+1)
inline constexpr std::array<Dd, 17> kLog1pSeries = EveryOther<17>(kInverse, 1, 1, true);
// (cosh(r) - 1) / r^2 in powers of r^2: 1 / (2n+2)!
inline constexpr std::array<Dd, 10> kCoshMinusOneSeries = EveryOther<10>(kInverseFactorial, 2, 2, false);
// cos(r) in powers of r^2: (-1)^n / (2n)!
inline constexpr std::array<Dd, 12> kCosSeries = EveryOther<12>(kInverseFactorial, 0, 2, true);
// atan(u) / u in powers of u^2: (-1)^n / (2n+1)
inline constexpr std::array<Dd, 15> kAtanSeries = EveryOther<15>(kInverse, 1, 2, true);

}  // namespace quirnel::math::detail
