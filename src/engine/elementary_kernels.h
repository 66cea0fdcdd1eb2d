// Pieces the elementary functions share: powers of two from their bits,
// scaling, and evaluating a polynomial whose first terms need more than a
// double's precision.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/double_double.h"

namespace quirnel::math::detail {

// 2^n for -1022 <= n <= 1023.
inline double PowerOfTwo(int n) { return std::bit_cast<double>(static_cast<uint64_t>(n + 1023) << 52); }

// v * 2^k rounded once, for v near 1 and -1100 < k < 1100: overflow gives
// infinity and underflow a subnormal or zero.
inline double ScaleByPowerOfTwo(double v, int k) {
  if (k > 1000) return v * PowerOfTwo(k - 1000) * PowerOfTwo(1000);
  if (k < -1000) return v * PowerOfTwo(k + 1000) * PowerOfTwo(-1000);
  return v * PowerOfTwo(k);
}

// (m.hi + m.lo) * 2^k rounded once, for m.hi near 1 and -1100 < k < 1100,
// also where the result is subnormal: there it is rounded to the nearest
// multiple of 2^-1074 from both parts, not from the already rounded m.hi.
inline double ScaleByPowerOfTwo(Dd m, int k) {
  if (k > -1020) return ScaleByPowerOfTwo(m.hi, k);
  if (k < -1080) return 0.0;
  const double unit = PowerOfTwo(k + 1074);  // m in units of 2^-1074
  const double h = m.hi * unit;
  if (!(h < 0x1p52)) return m.hi * PowerOfTwo(k);
  const double n = (h + 0x1p52) - 0x1p52;
  const double rest = (h - n) + m.lo * unit;
  const double whole = n + ((rest > 0.5 ? 1.0 : 0.0) - (rest < -0.5 ? 1.0 : 0.0));
  return whole * 0x1p-52 * PowerOfTwo(-1022);
}

// Whether v.hi is v rounded to nearest for every value within `error` times
// |v.hi| of v.hi + v.lo (v normalized, so v.hi is v rounded): the test of
// Ziv's strategy, after which a fast evaluation needs no accurate one.
inline bool RoundsSurely(Dd v, double error) {
  const double e = error * (v.hi < 0.0 ? -v.hi : v.hi);
  return v.hi + (v.lo + e) == v.hi + (v.lo - e);
}

// hi + mid + lo rounded once, for |mid| at most an ulp of hi and |lo| at most
// half an ulp of mid: hi + mid rounded, unless it was a tie, which lo breaks.
// (hi + mid lies a whole ulp of mid or more from any midpoint it is not on.)
inline double RoundSum(double hi, double mid, double lo) {
  const Dd r = TwoSum(hi, mid);
  if (lo == 0.0 || r.lo == 0.0 || (lo > 0.0) != (r.lo > 0.0)) return r.hi;
  const double other = r.hi + 2.0 * r.lo;  // the neighbour beyond a tie, exactly
  return other - r.hi == 2.0 * r.lo ? other : r.hi;
}

// 1 + v rounded once, for |v| < 1/2.
inline double OnePlus(Dd v) {
  const Dd s = TwoSum(1.0, v.hi);
  const Dd t = TwoSum(s.lo, v.lo);
  return RoundSum(s.hi, t.hi, t.lo);
}

// To the nearest whole number, for |x| < 2^51 (halves go either way).
inline double NearestWhole(double x) {
  constexpr double kShifter = 0x1.8p52;
  return (x + kShifter) - kShifter;
}

// c[0] + z c[1] + ... + z^(n-1) c[n-1]: the first `exact` coefficients with
// their low parts, in double-double, and the rest of the terms in plain double
// (even and odd powers in two chains, which halves the wait for results). The
// series all have terms falling fast enough that adding in double-double
// needs no guard against cancellation.
inline Dd Polynomial(Dd z, const Dd* c, int n, int exact) {
  const double z1 = z.hi;
  const double z2 = z1 * z1;
  double even = 0.0;
  double odd = 0.0;
  for (int j = n - 1 - exact; j >= 0; --j) {
    if (j % 2 == 0) {
      even = c[exact + j].hi + z2 * even;
    } else {
      odd = c[exact + j].hi + z2 * odd;
    }
  }
  const double tail = even + z1 * odd;
  Dd v = TwoProduct(z1, tail);
  v.lo += z.lo * tail;
  for (int i = exact - 1; i >= 0; --i) {
    if (i != exact - 1) v = Multiply(z, v);
    const Dd s = TwoSum(c[i].hi, v.hi);
    v = FastTwoSum(s.hi, s.lo + (c[i].lo + v.lo));
  }
  return v;
}

}  // namespace quirnel::math::detail
