// Unevaluated sums of two doubles (hi + lo, |lo| at most half an ulp of hi)
// and the error-free transformations behind them. Only the basic IEEE
// operations in round-to-nearest: no fused multiply-add, so every compiler
// and processor gives the same bits.
#pragma once

#include <cmath>

namespace quirnel::math::detail {

struct dd {
  double hi;
  double lo;
};

// a + b exactly, for any a and b.
inline dd twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, where |a| >= |b| or a is zero.
inline dd fastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a * b exactly (Dekker's product with Veltkamp's split), for |a|, |b| below
// 2^996 and products away from the subnormal range.
inline dd twoProduct(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double ta = kSplitter * a;
  const double ah = ta - (ta - a);
  const double al = a - ah;
  const double tb = kSplitter * b;
  const double bh = tb - (tb - b);
  const double bl = b - bh;
  const double p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline dd add(dd a, dd b) {
  dd s = twoSum(a.hi, b.hi);
  const dd t = twoSum(a.lo, b.lo);
  s = fastTwoSum(s.hi, s.lo + t.hi);
  return fastTwoSum(s.hi, s.lo + t.lo);
}

inline dd add(dd a, double b) {
  const dd s = twoSum(a.hi, b);
  return fastTwoSum(s.hi, s.lo + a.lo);
}

inline dd negate(dd a) { return {-a.hi, -a.lo}; }

inline dd subtract(dd a, dd b) { return add(a, negate(b)); }

inline dd multiply(dd a, dd b) {
  const dd p = twoProduct(a.hi, b.hi);
  return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline dd multiply(dd a, double b) {
  const dd p = twoProduct(a.hi, b);
  return fastTwoSum(p.hi, p.lo + a.lo * b);
}

// The second quotient, of a remainder some 2^-53 of the first, needs no
// correct rounding: a product with 1 / b.hi (divided while q is) does.
inline dd divide(dd a, dd b) {
  const double inverse = 1.0 / b.hi;
  const double q = a.hi / b.hi;
  const dd p = twoProduct(q, b.hi);
  const double rest = (((a.hi - p.hi) - p.lo) + a.lo) - q * b.lo;
  return fastTwoSum(q, rest * inverse);
}

// The square root of a non-negative a, to about 100 bits.
inline dd squareRoot(dd a) {
  if (a.hi <= 0.0) return {a.hi, 0.0};
  const double s = std::sqrt(a.hi);
  const dd p = twoProduct(s, s);
  return fastTwoSum(s, (((a.hi - p.hi) - p.lo) + a.lo) / (2.0 * s));
}

}  // namespace quirnel::math::detail
