// The trigonometric functions and their inverses. sin, cos and tan reduce
// their argument to r = x - k pi/2 in double-double: with four parts of pi/2
// below 2^20 (three leave an error of 2^-123 in pi/2, which k up to 2^19.4
// makes 2^-103.5, too much where r itself is near 2^-60), and with the bits of 2/pi (Payne and Hanek's
// method) above, so even the arguments closest to a multiple of pi/2 keep all their bits. The inverses reduce
// to arctan of a small argument around a multiple of 1/8.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/double_double.h"
#include "engine/elementary_kernels.h"
#include "engine/elementary_tables.h"
#include "engine/series_coefficients.h"
#include "engine/standard_functions.h"

namespace quirnel::math {
namespace {

using detail::Dd;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool IsNaN(double x) { return x != x; }

double Magnitude(double x) { return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~(1ULL << 63)); }

double WithSignOf(double v, double x) {
  return std::bit_cast<double>((std::bit_cast<uint64_t>(v) & ~(1ULL << 63)) |
                               (std::bit_cast<uint64_t>(x) & (1ULL << 63)));
}

// x = (k + quadrant-multiple-of-4) pi/2 + r with |r| <= about pi/4.
struct Reduced {
  Dd r;
  int quadrant;  // k mod 4
};

// Cody and Waite's reduction for 0 <= a < 2^20.
Reduced ReduceMedium(double a) {
  using namespace detail;
  const double kd = NearestWhole(a * kTwoOverPi);
  const double b = a - kd * kHalfPiPart1;  // exact: both parts have few bits
  const Dd c = TwoSum(b, -kd * kHalfPiPart2);
  const Dd p = TwoProduct(kd, kHalfPiPart3);
  Dd r = TwoSum(c.hi, -p.hi);
  r = FastTwoSum(r.hi, r.lo + ((c.lo - p.lo) - kd * kHalfPiPart4));
  return {r, static_cast<int>(kd) & 3};
}

// Payne and Hanek's reduction for finite a >= 2^20: a = m 2^e with a 53-bit
// integer m, and a * 2/pi is m times the bits of 2/pi that fall within four
// below the point and 190 above it; the ones before add a multiple of 4.
Reduced ReduceLarge(double a) {
  using namespace detail;
  constexpr int kWords = 8;
  const uint64_t bits = std::bit_cast<uint64_t>(a);
  const uint64_t m = (bits & 0x000fffffffffffffULL) | (1ULL << 52);
  const int e = static_cast<int>(bits >> 52) - 1075;
  const int first = e >= 2 ? (e - 2) / 32 : 0;
  // The product m * words, least significant 32-bit limb first.
  uint32_t words[kWords];
  for (int i = 0; i < kWords; ++i) words[i] = kTwoOverPiWords[first + kWords - 1 - i];
  const uint64_t m_part[2] = {m & 0xffffffffULL, m >> 32};
  uint32_t limb[kWords + 2] = {};
  for (int i = 0; i < kWords; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < 2; ++j) {
      const uint64_t t = static_cast<uint64_t>(words[i]) * m_part[j] + limb[i + j] + carry;
      limb[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    limb[i + 2] = static_cast<uint32_t>(carry);
  }
  // The point of the product lies `point` bits above its least significant bit.
  const int point = 32 * (first + kWords) - e;
  auto limb_at = [&](int i) -> uint64_t { return i >= 0 && i < kWords + 2 ? limb[i] : 0; };
  auto bits_from = [&](int position) -> uint64_t {  // the 64 bits from `position` up, position >= 0
    const int i = position >> 5;
    const int shift = position & 31;
    const uint64_t low = limb_at(i) | (limb_at(i + 1) << 32);
    const uint64_t high = limb_at(i + 2);
    return shift == 0 ? low : (low >> shift) | (high << (64 - shift));
  };
  int quadrant = static_cast<int>(bits_from(point) & 3);
  uint64_t f0 = bits_from(point - 64);
  uint64_t f1 = bits_from(point - 128);
  uint64_t f2 = bits_from(point - 192);
  bool negative = false;
  if (f0 >> 63) {  // a fraction of a half or more rounds k up, and r = (f - 1) pi/2
    ++quadrant;
    negative = true;
    f0 = ~f0;
    f1 = ~f1;
    f2 = ~f2;
    if (++f2 == 0 && ++f1 == 0) ++f0;
  }
  int lead = 0;
  while (f0 == 0 && lead < 128) {
    f0 = f1;
    f1 = f2;
    f2 = 0;
    lead += 64;
  }
  if (f0 == 0) return {{0.0, 0.0}, quadrant & 3};
  const int s = std::countl_zero(f0);
  if (s != 0) {
    f0 = (f0 << s) | (f1 >> (64 - s));
    f1 = (f1 << s) | (f2 >> (64 - s));
  }
  lead += s;
  const double hi = static_cast<double>(f0 >> 11) * PowerOfTwo(-53 - lead);
  const double lo = static_cast<double>(((f0 & 0x7ff) << 42) | (f1 >> 22)) * PowerOfTwo(-106 - lead);
  Dd r = Multiply(FastTwoSum(hi, lo), kHalfPi);
  if (negative) r = Negate(r);
  return {r, quadrant & 3};
}

Reduced Reduce(double a) {
  if (a <= 0x1.921fb54442d18p-1) return {{a, 0.0}, 0};
  return a < 0x1p20 ? ReduceMedium(a) : ReduceLarge(a);
}

// sin r and cos r for |r| <= about pi/4, their leading `exact` terms in
// double-double; the accurate evaluations take all of them, which leaves
// only the double-double operations' error, about 2^-100. The fast
// evaluation (FastSinOrCos) stays within kFast, with the reduction's error
// (below 2^-90) included and a margin.
constexpr double kFast = 0x1p-60;

Dd SinOf(Dd r, int exact) {
  using namespace detail;
  const Dd z = Multiply(r, r);
  return Multiply(r, Polynomial(z, kSinSeries.data(), static_cast<int>(kSinSeries.size()), exact));
}

Dd CosOf(Dd r, int exact) {
  using namespace detail;
  const Dd z = Multiply(r, r);
  return Polynomial(z, kCosSeries.data(), static_cast<int>(kCosSeries.size()), exact);
}

// sin r or cos r for |r| <= about pi/4, fast, from a table: |r| = j/64 + s
// with |s| <= 1/128 (s = |r.hi| - j/64 is exact), and with S = sin(j/64), C
// = cos(j/64) split into 26 bits and the rest,
//   sin|r| = S + C s + S (cos s - 1) + C (sin s - s),
//   cos r  = C - S s + C (cos s - 1) - S (sin s - s).
// C s and S s are exact for s's first 27 bits; the series of sin s - s (to
// s^7) and cos s - 1 (to s^6) leave below 2^-70 of the result, and their
// plain-double terms, at most 2^-14 of it (j >= 1, where the result is at
// least sin(1/128)) or s^2/6 (j = 0, where it is about s), lose under 2^-64
// of it: within kFast.
[[gnu::always_inline]] inline Dd FastSinOrCos(Dd r, bool cosine) {
  using namespace detail;
  const bool negative = r.hi < 0.0;
  const double a = negative ? -r.hi : r.hi;
  const double a_lo = negative ? -r.lo : r.lo;
  const int j = static_cast<int>(a * 64.0 + 0.5);
  const double sh = a - j * 0x1p-6;
  const double s2 = sh * sh;
  // sin s - s and cos s - 1, with the low part of s to first order.
  const double sin_tail =
      a_lo + sh * s2 * (kSinSeries[1].hi + s2 * (kSinSeries[2].hi + s2 * kSinSeries[3].hi));
  const double cos_tail =
      s2 * (kCosSeries[1].hi + s2 * (kCosSeries[2].hi + s2 * kCosSeries[3].hi)) - sh * a_lo;
  const double s_top = std::bit_cast<double>(std::bit_cast<uint64_t>(sh) & ~((1ULL << 26) - 1));
  const double s_rest = sh - s_top;
  const Dd sj = kSinOfSixtyFourths[j];
  const Dd cj = kCosOfSixtyFourths[j];
  if (cosine) {
    const Dd m = FastTwoSum(cj.hi, -(sj.hi * s_top));
    const double rest = m.lo + (cj.lo - ((sj.hi * s_rest + sj.lo * sh) + (sj.hi + sj.lo) * sin_tail) +
                                (cj.hi + cj.lo) * cos_tail);
    return FastTwoSum(m.hi, rest);
  }
  const Dd m = FastTwoSum(sj.hi, cj.hi * s_top);
  const double rest = m.lo + (sj.lo + ((cj.hi * s_rest + cj.lo * sh) + (cj.hi + cj.lo) * sin_tail) +
                              (sj.hi + sj.lo) * cos_tail);
  const Dd v = FastTwoSum(m.hi, rest);
  return negative ? Negate(v) : v;
}

// sin r (or cos r for an odd quadrant), rounded: the fast evaluation when it
// rounds surely, else the accurate one.
double SinOrCos(const Reduced& red, bool cosine) {
  const bool odd = (red.quadrant & 1) != cosine;
  const Dd v = FastSinOrCos(red.r, odd);
  if (detail::RoundsSurely(v, kFast)) return v.hi;
  return odd ? CosOf(red.r, static_cast<int>(detail::kCosSeries.size())).hi
             : SinOf(red.r, static_cast<int>(detail::kSinSeries.size())).hi;
}

// arctan(num / den) for non-negative num and den, not both zero, within
// 2^-600..2^600 of each other: with t = num / den at most 1 (or its inverse,
// from pi/2), arctan t = arctan c + arctan((num - c den) / (den + c num)) for
// c = j/8 the eighth nearest t, which leaves an argument below 1/16.
Dd ArcTanOfRatio(Dd num, Dd den) {
  using namespace detail;
  const bool inverse = num.hi > den.hi;
  if (inverse) std::swap(num, den);
  // The nearest eighth of num / den by comparisons, not a division.
  const double num16 = 16.0 * num.hi;
  int j = 0;
  for (int i = 1; i < 16; i += 2) j += num16 > i * den.hi ? 1 : 0;
  Dd u;
  if (j == 0) {
    u = Divide(num, den);
  } else {
    const double c = j * 0.125;
    u = Divide(Subtract(num, Multiply(den, c)), Add(den, Multiply(num, c)));
  }
  // For |u| <= 1/16: fifteen terms leave u^30/31 < 2^-124 of u, and with the
  // first six in double-double the plain-double ones (from u^12/13, below
  // 2^-51) lose under 2^-104. (With two, u^4/5 rounded in plain double left
  // 2^-73, too little to round the results the fast evaluation cannot.)
  const Dd z = Multiply(u, u);
  const Dd v = Multiply(u, Polynomial(z, kAtanSeries.data(), static_cast<int>(kAtanSeries.size()), 6));
  const Dd t = Add(kArcTanOfEighths[j], v);
  return inverse ? Subtract(kHalfPi, t) : t;
}

// arctan a for 2^-27 <= a <= 2^60, fast: as ArcTanOfRatio, with c = j/8 the
// eighth nearest a (or 1/a, from pi/2), and u = (a - c)/(1 + c a) (or
// (1 - c a)/(a + c)) to about 2^-103 from one reciprocal, the remainder and
// one correction. arctan u - u = u^3 (-1/3 + u^2/5 - ... + u^16/19) in plain
// double, for |u| <= 1/16, is off by a few of its ulps: 2^-53 u^2 <= 2^-61 of
// arctan a for c = 0, below 2^-62 for the others (arctan c >= 1/8), and the
// terms left out are below 2^-80 of u. kArcTanFast leaves a margin.
constexpr double kArcTanFast = 0x1p-59;

// The eighth nearest num / den (num <= den, both positive), near enough:
// the odd sixteenths below it counted by products, which cost less than a
// division; the roundings of the products can only move a boundary by a
// relative 2^-53, which leaves |u| at most 1/16 to that much.
[[gnu::always_inline]] inline int NearestEighth(double num, double den) {
  const double num16 = 16.0 * num;
  int j = 0;
  for (int i = 1; i < 16; i += 2) j += num16 > i * den ? 1 : 0;
  return j;
}

Dd FastArcTan(double a) {
  using namespace detail;
  const bool inverse = a > 1.0;
  const int j = inverse ? NearestEighth(1.0, a) : NearestEighth(a, 1.0);
  const double c = j * 0.125;
  Dd num;
  Dd den;
  const Dd ca = TwoProduct(c, a);  // exact: c has at most four bits
  if (inverse) {
    const Dd d = TwoSum(1.0, -ca.hi);
    num = FastTwoSum(d.hi, d.lo - ca.lo);
    den = TwoSum(a, c);
  } else {
    num = {a - c, 0.0};  // exact: c is within 1/16 of a, and both are multiples of a's ulp
    const Dd d = TwoSum(1.0, ca.hi);
    den = FastTwoSum(d.hi, d.lo + ca.lo);
  }
  const Dd u = DivideFast(num, den);
  const double u2 = u.hi * u.hi;
  double s = kAtanSeries[9].hi;
  for (int n = 8; n >= 1; --n) s = kAtanSeries[n].hi + u2 * s;
  const double tail = u.hi * (u2 * s) + u.lo;  // arctan u - u.hi
  const Dd base = kArcTanOfEighths[j];
  const Dd sum = TwoSum(base.hi, u.hi);
  Dd r = FastTwoSum(sum.hi, sum.lo + (base.lo + tail));
  if (inverse) {
    const Dd d = TwoSum(kHalfPi.hi, -r.hi);
    r = FastTwoSum(d.hi, d.lo + (kHalfPi.lo - r.lo));
  }
  return r;
}

// arctan(num / den) as FastArcTan, for the arguments of ArcTanOfRatio: the
// same bound, from u = (num - c den) / (den + c num) in double-double.
Dd FastArcTanOfRatio(Dd num, Dd den) {
  using namespace detail;
  const bool inverse = num.hi > den.hi;
  if (inverse) std::swap(num, den);
  const int j = NearestEighth(num.hi, den.hi);
  const double c = j * 0.125;
  Dd cd = TwoProduct(c, den.hi);  // c has at most four bits: c den.lo loses 2^-106
  cd.lo += c * den.lo;
  Dd cn = TwoProduct(c, num.hi);
  cn.lo += c * num.lo;
  const Dd d0 = TwoSum(num.hi, -cd.hi);
  const Dd n = FastTwoSum(d0.hi, d0.lo + (num.lo - cd.lo));
  const Dd d1 = TwoSum(den.hi, cn.hi);
  const Dd d = FastTwoSum(d1.hi, d1.lo + (den.lo + cn.lo));
  const Dd u = DivideFast(n, d);
  const double u2 = u.hi * u.hi;
  double s = kAtanSeries[9].hi;
  for (int i = 8; i >= 1; --i) s = kAtanSeries[i].hi + u2 * s;
  const double tail = u.hi * (u2 * s) + u.lo;
  const Dd base = kArcTanOfEighths[j];
  const Dd sum = TwoSum(base.hi, u.hi);
  Dd r = FastTwoSum(sum.hi, sum.lo + (base.lo + tail));
  if (inverse) {
    const Dd e = TwoSum(kHalfPi.hi, -r.hi);
    r = FastTwoSum(e.hi, e.lo + (kHalfPi.lo - r.lo));
  }
  return r;
}

// arctan(num / den), the fast evaluation when it rounds surely (the bound
// covers pi - arctan too, which is larger), else the accurate one.
Dd SureArcTanOfRatio(Dd num, Dd den, bool from_pi) {
  Dd fast = FastArcTanOfRatio(num, den);
  if (from_pi) fast = detail::Subtract(detail::kPi, fast);
  if (detail::RoundsSurely(fast, kArcTanFast)) return fast;
  const Dd t = ArcTanOfRatio(num, den);
  return from_pi ? detail::Subtract(detail::kPi, t) : t;
}

// sqrt(1 - x^2) for |x| <= 1, from the exact (1 - |x|)(1 + |x|).
Dd CosOfArcSin(double a) {
  using namespace detail;
  return SquareRoot(Multiply(TwoSum(1.0, -a), TwoSum(1.0, a)));
}

// arcsin a (or arccos a, from pi for negative x) for 0 <= a <= 1. The fast
// evaluation takes w = 1 - a^2 to 2^-105 from a^2 exact (1 - its high part
// is an exact sum, and adding its low part, at most 2^-53 of it, rounds
// within 2^-105 of the difference), and scales both sides of the ratio by s
// = sqrt(w.hi) rounded: with e = w - s^2 (at most 2^-52 of s^2), s sqrt(w)
// = s^2 + e/2 to 2^-106, which spares the division a square root's
// correction takes. The accurate evaluation, where the fast one cannot round
// surely, takes CosOfArcSin.
double SureArcSin(double a, bool cosine, bool from_pi) {
  using namespace detail;
  if (a == 1.0) return cosine ? (from_pi ? kPi.hi : 0.0) : kHalfPi.hi;  // w = 0
  const Dd p = TwoProduct(a, a);
  const Dd d = TwoSum(1.0, -p.hi);
  const Dd w = FastTwoSum(d.hi, d.lo - p.lo);
  const double s = std::sqrt(w.hi);
  const Dd ss = TwoProduct(s, s);
  const Dd root = FastTwoSum(ss.hi, ss.lo + 0.5 * (((w.hi - ss.hi) - ss.lo) + w.lo));  // s sqrt(w)
  const Dd as = TwoProduct(a, s);
  Dd fast = cosine ? FastArcTanOfRatio(root, as) : FastArcTanOfRatio(as, root);
  if (from_pi) fast = Subtract(kPi, fast);
  if (RoundsSurely(fast, kArcTanFast)) return fast.hi;
  const Dd ca = CosOfArcSin(a);
  const Dd t = cosine ? ArcTanOfRatio(ca, {a, 0.0}) : ArcTanOfRatio({a, 0.0}, ca);
  return (from_pi ? Subtract(kPi, t) : t).hi;
}

}  // namespace

double Sin(double x) {
  if (IsNaN(x)) return x + x;
  const double a = Magnitude(x);
  if (a == kInf) return kNaN;
  if (a < 0x1p-27) return x;
  const Reduced red = Reduce(a);
  const double v = SinOrCos(red, false);
  return WithSignOf(1.0, x) * (red.quadrant & 2 ? -v : v);
}

double Cos(double x) {
  if (IsNaN(x)) return x + x;
  const double a = Magnitude(x);
  if (a == kInf) return kNaN;
  if (a < 0x1p-27) return 1.0;
  const Reduced red = Reduce(a);
  const double v = SinOrCos(red, true);
  return ((red.quadrant + 1) & 2) ? -v : v;
}

double Tan(double x) {
  if (IsNaN(x)) return x + x;
  const double a = Magnitude(x);
  if (a == kInf) return kNaN;
  if (a < 0x1p-27) return x;
  const Reduced red = Reduce(a);
  // The quotient adds the errors of sine and cosine, and its own 2^-104.
  auto quotient = [&](Dd s, Dd c) {
    return (red.quadrant & 1) ? detail::Negate(detail::Divide(c, s)) : detail::Divide(s, c);
  };
  const Dd s = FastSinOrCos(red.r, false);
  const Dd c = FastSinOrCos(red.r, true);
  Dd t = (red.quadrant & 1) ? detail::Negate(detail::DivideFast(c, s)) : detail::DivideFast(s, c);
  if (!detail::RoundsSurely(t, 2 * kFast)) {
    t = quotient(SinOf(red.r, static_cast<int>(detail::kSinSeries.size())),
                 CosOf(red.r, static_cast<int>(detail::kCosSeries.size())));
  }
  return WithSignOf(1.0, x) * t.hi;
}

double ArcTan(double x) {
  if (IsNaN(x)) return x + x;
  const double a = Magnitude(x);
  if (a < 0x1p-27) return x;
  if (a > 0x1p60) return WithSignOf(detail::kHalfPi.hi, x);
  const Dd fast = FastArcTan(a);
  if (detail::RoundsSurely(fast, kArcTanFast)) return WithSignOf(fast.hi, x);
  return WithSignOf(ArcTanOfRatio({a, 0.0}, {1.0, 0.0}).hi, x);
}

double ArcSin(double x) {
  if (IsNaN(x)) return x + x;
  const double a = Magnitude(x);
  if (a > 1.0) return kNaN;
  if (a < 0x1p-27) return x;
  return WithSignOf(SureArcSin(a, false, false), x);
}

double ArcCos(double x) {
  if (IsNaN(x)) return x + x;
  const double a = Magnitude(x);
  if (a > 1.0) return kNaN;
  return SureArcSin(a, true, x < 0.0);
}

// The special cases are those of IEEE 754 and C's atan2.
double ArcTan2(double y, double x) {
  if (IsNaN(x) || IsNaN(y)) return x + y;
  const double ax = Magnitude(x);
  const double ay = Magnitude(y);
  const bool left = std::bit_cast<uint64_t>(x) >> 63;  // x < 0 or x is -0
  if (ay == 0.0) return WithSignOf(left ? detail::kPi.hi : 0.0, y);
  if (ax == 0.0) return WithSignOf(detail::kHalfPi.hi, y);
  if (ay == kInf) {
    if (ax == kInf) return WithSignOf(left ? 0x1.2d97c7f3321d2p+1 : 0x1.921fb54442d18p-1, y);
    return WithSignOf(detail::kHalfPi.hi, y);
  }
  if (ax == kInf) return WithSignOf(left ? detail::kPi.hi : 0.0, y);
  // Bring both within 2^-400..2^424 by the same power of two; beyond a ratio
  // of 2^60 the result is pi/2 or the ratio itself, within an ulp.
  double sx = ax;
  double sy = ay;
  const double larger = ax > ay ? ax : ay;
  if (larger > 0x1p400) {
    sx *= 0x1p-600;
    sy *= 0x1p-600;
  } else if (larger < 0x1p-400) {
    sx *= 0x1p600;
    sy *= 0x1p600;
  }
  Dd t;
  if (sy > sx * 0x1p60) {
    t = detail::kHalfPi;
  } else if (sx > sy * 0x1p60) {
    if (!left) return WithSignOf(ay / ax, y);
    t = {sy / sx, 0.0};
  } else {
    return WithSignOf(SureArcTanOfRatio({sy, 0.0}, {sx, 0.0}, left).hi, y);
  }
  if (left) t = detail::Subtract(detail::kPi, t);
  return WithSignOf(t.hi, y);
}

}  // namespace quirnel::math
