// Unevaluated sums of two doubles (hi + lo, |lo| at most half an ulp of hi)
// and the error-free transformations behind them. Only the basic IEEE
// operations in round-to-nearest: no fused multiply-add, so every compiler
// and processor gives the same bits.
#pragma once

#include <cmath>

#if defined(__FAST_MATH__)
#error "the error-free transformations need IEEE arithmetic: compile without -ffast-math"
#endif

namespace quirnel::math::detail {

struct Dd {
  double hi;
  double lo;
};

// a + b exactly, for any a and b.
inline Dd TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, where |a| >= |b| or a is zero.
inline Dd FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a * b exactly (Dekker's product with Veltkamp's split), for |a|, |b| below
// 2^996 and products away from the subnormal range.
inline Dd TwoProduct(double a, double b) {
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

inline Dd Add(Dd a, Dd b) {
  Dd s = TwoSum(a.hi, b.hi);
  const Dd t = TwoSum(a.lo, b.lo);
  s = FastTwoSum(s.hi, s.lo + t.hi);
  return FastTwoSum(s.hi, s.lo + t.lo);
}

inline Dd Add(Dd a, double b) {
  const Dd s = TwoSum(a.hi, b);
  return FastTwoSum(s.hi, s.lo + a.lo);
}

inline Dd Negate(Dd a) { return {-a.hi, -a.lo}; }

inline Dd Subtract(Dd a, Dd b) { return Add(a, Negate(b)); }

inline Dd Multiply(Dd a, Dd b) {
  const Dd p = TwoProduct(a.hi, b.hi);
  return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline Dd Multiply(Dd a, double b) {
  const Dd p = TwoProduct(a.hi, b);
  return FastTwoSum(p.hi, p.lo + a.lo * b);
}

// The second quotient, of a remainder some 2^-53 of the first, needs no
// correct rounding: a product with 1 / b.hi (divided while q is) does.
inline Dd Divide(Dd a, Dd b) {
  const double inverse = 1.0 / b.hi;
  const double q = a.hi / b.hi;
  const Dd p = TwoProduct(q, b.hi);
  const double rest = (((a.hi - p.hi) - p.lo) + a.lo) - q * b.lo;
  return FastTwoSum(q, rest * inverse);
}

// a / b to about 2^-103 with one division: q from the reciprocal may be an
// ulp off, which the exact remainder corrects. For fast evaluations, whose
// bounds leave room; two divisions cost more than the product.
inline Dd DivideFast(Dd a, Dd b) {
  const double inverse = 1.0 / b.hi;
  const double q = a.hi * inverse;
  const Dd p = TwoProduct(q, b.hi);
  const double rest = (((a.hi - p.hi) - p.lo) + a.lo) - q * b.lo;
  return FastTwoSum(q, rest * inverse);
}

// The square root of a non-negative a, to about 100 bits.
inline Dd SquareRoot(Dd a) {
  if (a.hi <= 0.0) return {a.hi, 0.0};
  const double s = std::sqrt(a.hi);
  const Dd p = TwoProduct(s, s);
  return FastTwoSum(s, (((a.hi - p.hi) - p.lo) + a.lo) / (2.0 * s));
}

}  // namespace quirnel::math::detail
