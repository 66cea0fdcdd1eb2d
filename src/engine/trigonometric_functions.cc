// The trigonometric functions and their inverses, each a fast evaluation
// with a proven bound on its error and, where that cannot decide the
// rounding (about one argument in a thousand), an accurate one. sin, cos and
// tan below 2^20 reduce their argument by steps of pi/256 and take sin and
// cos of the step from a table; the accurate evaluations reduce it to r = x -
// k pi/2 in double-double: with four parts of pi/2 below 2^20 (three leave an
// error of 2^-123 in pi/2, which k up to 2^19.4 makes 2^-103.5, too much
// where r itself is near 2^-60), and with the bits of 2/pi (Payne and
// Hanek's method) above, so even the arguments closest to a multiple of pi/2
// keep all their bits. The fast inverses sum Taylor series around the
// nearest sixty-fourth from tables; the accurate ones reduce to arctan of a
// small argument around a multiple of 1/8.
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
#include "engine/trigonometric_tables.h"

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

// x with its last `bits` bits cleared, in the vector unit: through the
// integer registers the round trip would cost more than the operation.
using Lanes = double __attribute__((vector_size(16)));
using LaneBits = uint64_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline double Top(double x, int bits) {
  const Lanes v = {x, 0.0};
  const LaneBits mask = {~((1ULL << bits) - 1), 0};
  return std::bit_cast<Lanes>(std::bit_cast<LaneBits>(v) & mask)[0];
}

// a > b ? if_greater : otherwise without a branch (the choice follows the
// data, and a mispredicted branch costs more than the work), in the vector
// unit.
[[gnu::always_inline]] inline double IfGreater(double a, double b, double if_greater, double otherwise) {
  const LaneBits mask = std::bit_cast<LaneBits>(Lanes{a, 0.0} > Lanes{b, 0.0});
  return std::bit_cast<Lanes>((std::bit_cast<LaneBits>(Lanes{if_greater, 0.0}) & mask) |
                              (std::bit_cast<LaneBits>(Lanes{otherwise, 0.0}) & ~mask))[0];
}

// a b as hi + lo within 2^-78 of it, for the fast evaluations: a's top 26
// bits and b's top 27 split both, and of the four partial products only
// the one of their rests (27 and 26 bits) rounds. Cheaper than Dekker's
// exact product, whose split takes three operations for each factor.
[[gnu::always_inline]] inline Dd NearProduct(double a, double b) {
  const double ah = Top(a, 27);
  const double al = a - ah;
  const double bh = Top(b, 26);
  const double bl = b - bh;
  const double p = a * b;
  return {p, ((ah * bh - p) + (ah * bl + al * bh)) + al * bl};
}

struct Octant {
  Dd offset;
  double sign;
};

// By 2 left + swapped: atan t, pi/2 - atan t, pi - atan t, pi/2 + atan t.
constexpr Octant kOctants[4] = {
    {{0.0, 0.0}, 1.0}, {detail::kHalfPi, -1.0}, {detail::kPi, -1.0}, {detail::kHalfPi, 1.0}};

// f(t) for t = th + tl (|tl| at most 2^-52 th, 0 <= th <= the last node +
// 1/128) from a table of f's Taylor coefficients around c = j/64 (arcsin's
// or arctan's):
//   f(c + d) = A0 + A1 d + d^2 (A2 + ... + A11 d^9),  d = th - c exact
// (|d| <= 1/128, both multiples of th's ulp), the rest below 2^-75 of the
// result; A0 is a pair, A1 its top 26 bits, whose product with d's top 27
// is exact, and the rest. The low part of t enters with the derivative to
// first order in d. The sum of the pair and the exact product is exact and
// at least the small parts (f(c) >= 1/64 > 1.16/128 >= A1 |d| for j >= 1,
// or A0 = 0). Those stay below 2^-14.4 of the result (d^2 A2: at most
// 0.385 2^-14 for arcsin, at c = 1/2, 0.325 2^-14 for arctan, at c = 1/3^(1/2),
// against results above 1/2), and in all
// rounds d^2 times the series about five times, 2^-65.1 of the result,
// and the sums of the small parts three times, 2^-65.8: within 2^-64.4. The
// pair is left as the exact sum and the small parts (below 2^-14.3 of it):
// the caller's next sum, within 2^-53 of those, adds 2^-67.3, 2^-64.2 in all.
[[gnu::always_inline]] inline Dd FromNodes(const double (*nodes)[14], double th, double tl) {
  using namespace detail;
  constexpr double kShifter = 0x1.8p52;
  const double shifted = th * 64.0 + kShifter;
  const double c = (shifted - kShifter) * 0x1p-6;
  const double* q = nodes[std::bit_cast<uint64_t>(shifted) & 127];
  const double d = th - c;
  const double d_top = Top(d, 26);
  const double d2 = d * d;
  const double d4 = d2 * d2;
  const double series = ((q[4] + d * q[5]) + d2 * (q[6] + d * q[7])) +
                        d4 * (((q[8] + d * q[9]) + d2 * (q[10] + d * q[11])) + d4 * (q[12] + d * q[13]));
  const Dd m = FastTwoSum(q[0], q[2] * d_top);
  const double small =
      q[1] + ((q[2] * (d - d_top) + q[3] * d) + (((q[2] + q[3]) + 2.0 * d * q[4]) * tl + d2 * series));
  return {m.hi, m.lo + small};  // not normalized: the callers' sums do it
}

// The fast arctangent: atan2(y, x) for positive y and |x| within 2^-60..
// 2^60 of each other and 2^-500..2^500 (`left` for a negative x), as off +
// sign arctan t with t = n/d, n and d the smaller and the larger: t from one
// reciprocal, its low part from the remainder of products within 2^-78
// (NearProduct), FromNodes(arctan) of it within 2^-64.2, and the offset (0,
// pi/2 or pi, at least the angle it is added to or taken from) keeps that
// relative bound, adding 2^-104. kArcTanFast leaves a margin over 2^-64.1.
constexpr double kArcTanFast = 0x1p-63;

[[gnu::always_inline]] inline Dd FastArcTan2(double y, double x, bool left) {
  using namespace detail;
  const bool swapped = y > x;
  const double n = x < y ? x : y;
  const double d = x < y ? y : x;
  const double inverse = 1.0 / d;
  const double th = n * inverse;
  const Dd p = NearProduct(th, d);
  const Dd t = FromNodes(kArcTanNodes, th, ((n - p.hi) - p.lo) * inverse);
  const Octant& o = kOctants[2 * static_cast<int>(left) + static_cast<int>(swapped)];
  const Dd w = FastTwoSum(o.offset.hi, o.sign * t.hi);
  return FastTwoSum(w.hi, w.lo + (o.offset.lo + o.sign * t.lo));
}

// atan2(y, x) as FastArcTan2, or the accurate evaluation where that cannot
// be rounded surely.
double SureArcTan2(double y, double x, bool left) {
  const Dd fast = FastArcTan2(y, x, left);
  if (detail::RoundsSurely(fast, kArcTanFast)) return fast.hi;
  const Dd t = ArcTanOfRatio({y, 0.0}, {x, 0.0});
  return (left ? detail::Subtract(detail::kPi, t) : t).hi;
}

// The fast arcsine and arccosine, for 2^-55 <= a = |x| < 1: arcsin a from
// the table of arcsin around c = j/64 (j = 0..32) for a <= 1/2, and for a >
// 1/2 as pi/2 - 2 arcsin t with t = sqrt(z), z = (1 - a)/2 (exact), t <=
// 1/2; both are computed, and the choice made without a branch, since which
// applies follows the data. t as a pair: with its top 26 bits, t^2 is exact
// to 2^-105 of z, and the low part (z - t^2) / 2t within 2^-103 of t.
// FromNodes leaves 2^-64.2; pi/2 - 2 arcsin t (at least pi/6, from at most
// pi/3) doubles that; the other forms, arccos = pi/2 -+ arcsin a, 2 arcsin t
// and pi - 2 arcsin t, do not: kArcSinFast leaves a margin over 2^-63.1.
constexpr double kArcSinFast = 0x1p-62;

// By 4 cosine + 2 negative + beyond a half: the offset and the factor of the
// table's arcsine.
constexpr Octant kArcSinForms[8] = {
    {{0.0, 0.0}, 1.0},       {detail::kHalfPi, -2.0}, {{0.0, 0.0}, 1.0},      {detail::kHalfPi, -2.0},
    {detail::kHalfPi, -1.0}, {{0.0, 0.0}, 2.0},       {detail::kHalfPi, 1.0}, {detail::kPi, -2.0},
};

[[gnu::always_inline]] inline Dd FastArcSinOrCos(double a, bool cosine, bool negative) {
  using namespace detail;
  const bool beyond_half = a > 0.5;
  const double z = (1.0 - a) * 0.5;
  const double root = std::sqrt(z);
  const double root_top = Top(root, 27);
  const double root_rest = root - root_top;
  const double excess = ((z - root_top * root_top) - 2.0 * root_top * root_rest) - root_rest * root_rest;
  const double th = IfGreater(a, 0.5, root, a);
  const double tl = IfGreater(a, 0.5, excess / (2.0 * root), 0.0);
  const Dd p = FromNodes(kArcSinNodes, th, tl);
  const Octant& o = kArcSinForms[4 * static_cast<int>(cosine) + 2 * static_cast<int>(negative) +
                                 static_cast<int>(beyond_half)];
  const Dd w = FastTwoSum(o.offset.hi, o.sign * p.hi);
  return FastTwoSum(w.hi, w.lo + (o.offset.lo + o.sign * p.lo));
}

// sqrt(1 - x^2) for |x| <= 1, from the exact (1 - |x|)(1 + |x|).
Dd CosOfArcSin(double a) {
  using namespace detail;
  return SquareRoot(Multiply(TwoSum(1.0, -a), TwoSum(1.0, a)));
}

// arcsin a (or arccos a, from pi for negative x) for 0 <= a <= 1, by the
// accurate evaluation: arctan of a over sqrt((1 - a)(1 + a)).
double AccurateArcSin(double a, bool cosine, bool from_pi) {
  using namespace detail;
  if (a == 1.0) return cosine ? (from_pi ? kPi.hi : 0.0) : kHalfPi.hi;
  const Dd ca = CosOfArcSin(a);
  const Dd t = cosine ? ArcTanOfRatio(ca, {a, 0.0}) : ArcTanOfRatio({a, 0.0}, ca);
  return (from_pi ? Subtract(kPi, t) : t).hi;
}

// The fast sine and cosine, for |x| < 2^20: x = k pi/256 + r, |r| <= pi/512
// (to 2^-25 of it, from the rounding of x 256/pi), and with S = sin(k
// pi/256) and C = cos(k pi/256) from one table of the sine over the circle
// (C is entry k + 128, and cos x = sin(x + pi/2) takes entries k + 128 and k
// + 256), sin x = S cos r + C sin r. The table's nodes include every zero of
// both functions, where S is exactly 0 and C exactly 1 or -1: near a zero
// the result is C sin r, with no cancellation.
//
// The reduction: k times the first two parts of pi/256 is exact (|k| <
// 2^26.4, parts of 26 bits), x - k p1 exact by Sterbenz's lemma (or k = 0),
// and that minus k p2 exact too: both are multiples of 2^-60 (x is at least
// 2^-8 where k is not 0) and the difference is below 2^-7. The third part
// leaves 2^-114 of pi/256 and its product with k rounds by at most 2^-85:
// r = rh + rl (exact sum of the last two) is within kStepReductionError of x
// - k pi/256.
constexpr double kStepReductionError = 0x1p-84;

// tan(r)/r - 1 in powers of r^2 from r^2: 1/3, 2/15, 17/315, 62/2835.
constexpr double kTanSeries[4] = {1.0 / 3.0, 2.0 / 15.0, 17.0 / 315.0, 62.0 / 2835.0};

struct StepReduced {
  double hi;
  double lo;
  uint32_t k;  // k mod 2^32
};

[[gnu::always_inline]] inline StepReduced ReduceByStep(double x) {
  using namespace detail;
  constexpr double kShifter = 0x1.8p52;  // the sum's last bits are k, in two's complement
  const double shifted = x * k256OverPi + kShifter;
  const double kd = shifted - kShifter;
  const double u = (x - kd * kPiOver256Part1) - kd * kPiOver256Part2;
  const Dd r = TwoSum(u, -(kd * kPiOver256Part3));
  return {r.hi, r.lo, static_cast<uint32_t>(std::bit_cast<uint64_t>(shifted))};
}

// What the sine's and cosine's evaluations share: r's powers and the tails
// sin r - rh and cos r - 1, with rl to first order (sin r - rh = rl + sin rh
// - rh, cos r - 1 = cos rh - 1 - rh rl), and rh's top 27 bits.
struct StepSeries {
  double r;
  double r_top;
  double sin_tail;
  double cos_tail;
  uint32_t k;
};

[[gnu::always_inline]] inline StepSeries SeriesOfStep(const StepReduced& red) {
  using namespace detail;
  const double rh = red.hi;
  const double r2 = rh * rh;
  return {rh, Top(rh, 26),
          red.lo + rh * r2 * (kSinSeries[1].hi + r2 * (kSinSeries[2].hi + r2 * kSinSeries[3].hi)),
          r2 * (kCosSeries[1].hi + r2 * (kCosSeries[2].hi + r2 * kCosSeries[3].hi)) - rh * red.lo, red.k};
}

// sin(k pi/256 + r), or cos for an `offset` of 128: with the table's entry
// k + offset as S (and the one 128 beyond as C), as S + C rt + (S's and C's low parts, C (r - rt), C (sin r -
// r) and S (cos r - 1)): S's top part plus C's top part times rt (r's top 27 bits) is exact, and is at least
// sin(pi/256) - pi/512 > pi/512 where S is not 0, at least the small parts' sum, below 2^-14.7 of the result
// (S (cos r - 1) is at most (pi/512)^2/2 S, and S at most twice the result, at k = 1 and r = -pi/512) or
// 2^-15.3 of it (S = 0).
//
// Error, relative to the result: the series stop at r^7/7! and r^6/6!, which
// leaves below 2^-77 (r^8/9! relative to sin r, twice (pi/512)^8/8! for S
// times cos r); rl^2 and rl (cos r - 1) left out, below 2^-68.7; the table's
// low parts carry 2^-79 of S and C. The roundings: S (cos r - 1), at most
// 2^-14.7 of the result, through r^2, the series, its product and S's full
// part, five of them, 5 2^-53 2^-14.7 = 2^-65.4; C (sin r - r), below 2^-21
// of the result, and C's top part times r's rest, 2^-27 of it, at most
// 2^-73; the four sums of those parts, each within 2^-53 of a sum below
// 2^-14.6 of the result, 2^-65.6 together; the last sum rounds its low part
// within 2^-106. With the reduction's error, C times up to kStepReductionError
// (relative to the result: divided by it, which the absolute part of the
// test covers), below 2^-64.3: kStepFast leaves a margin.
constexpr double kStepFast = 0x1p-64;

[[gnu::always_inline]] inline Dd SinOfStep(const StepSeries& r, uint32_t offset) {
  using namespace detail;
  const Dd s = kSinOfPiOver256[(r.k + offset) & 511];
  const Dd c = kSinOfPiOver256[(r.k + offset + 128) & 511];
  const Dd m = FastTwoSum(s.hi, c.hi * r.r_top);
  const double small =
      (c.hi * (r.r - r.r_top) + c.lo * r.r) + ((c.hi + c.lo) * r.sin_tail + (s.hi + s.lo) * r.cos_tail);
  return FastTwoSum(m.hi, m.lo + (s.lo + small));
}

// Whether v.hi is v rounded for every value within `relative` |v.hi| plus
// `absolute` of v.
[[gnu::always_inline]] inline bool RoundsWithin(Dd v, double relative, double absolute) {
  const double e = relative * Magnitude(v.hi) + absolute;
  return v.hi + (v.lo + e) == v.hi + (v.lo - e);
}

// sin or cos of a rounded by the accurate evaluation, from Reduce(a).
double AccurateSinOrCos(const Reduced& red, bool cosine) {
  const bool odd = (red.quadrant & 1) != cosine;
  return odd ? CosOf(red.r, static_cast<int>(detail::kCosSeries.size())).hi
             : SinOf(red.r, static_cast<int>(detail::kSinSeries.size())).hi;
}

}  // namespace

// Below 2^20 the fast evaluation by the table of pi/256 steps, which rounds
// surely but for about one argument in 1500; beyond, and where it cannot,
// the reduction by quarter turns (whose own fast evaluation leaves more
// error, so the accurate one follows more often).
double Sin(double x) {
  const double a = Magnitude(x);
  if (a < 0x1p20) {
    if (a < 0x1p-27) return x;
    const Dd v = SinOfStep(SeriesOfStep(ReduceByStep(x)), 0);
    if (RoundsWithin(v, kStepFast, kStepReductionError)) return v.hi;
    const Reduced red = Reduce(a);
    const double w = AccurateSinOrCos(red, false);
    return WithSignOf(1.0, x) * (red.quadrant & 2 ? -w : w);
  }
  if (IsNaN(x)) return x + x;
  if (a == kInf) return kNaN;
  const Reduced red = Reduce(a);
  const double v = SinOrCos(red, false);
  return WithSignOf(1.0, x) * (red.quadrant & 2 ? -v : v);
}

double Cos(double x) {
  const double a = Magnitude(x);
  if (a < 0x1p20) {
    if (a < 0x1p-27) return 1.0;
    const Dd v = SinOfStep(SeriesOfStep(ReduceByStep(x)), 128);
    if (RoundsWithin(v, kStepFast, kStepReductionError)) return v.hi;
    const Reduced red = Reduce(a);
    const double w = AccurateSinOrCos(red, true);
    return ((red.quadrant + 1) & 2) ? -w : w;
  }
  if (IsNaN(x)) return x + x;
  if (a == kInf) return kNaN;
  const Reduced red = Reduce(a);
  const double v = SinOrCos(red, true);
  return ((red.quadrant + 1) & 2) ? -v : v;
}

// The fast tangent, for |x| < 2^20 reduced as the sine is: with t = tan r,
//   tan x = (S + C t) / (C - S t),
// both sums formed as SinOfStep's (S's or C's top part plus the other's top
// part times t's top 27 bits, exact, and at least the rest: where C is not
// 0, |S t| <= tan(pi/512) < sin(pi/256) <= |C|). tan r - rh = rl (1 + rh^2)
// + rh^3 (1/3 + ... + 62/2835 rh^6), the rest below 2^-80 of r. Each sum's
// small parts stay below 2^-15.9 of it (t - r is at most r^3/3, and |C r|
// or |S r| at most about the sum, at k = 1 or 127 and r = -pi/512 or
// pi/512); t's terms rounded four times, 2^-51 of them, and the three sums
// of small parts, 2^-53 each, leave below 2^-66 of each sum; the quotient,
// from one reciprocal and the remainder of products within 2^-78, 2^-77.
// Where either sum is below 2^-16, the reduction's error relative to it
// could pass 2^-68, and the accurate evaluation takes over.
constexpr double kTanFast = 0x1p-64;

[[gnu::always_inline]] inline Dd TanOfStep(const StepReduced& red) {
  using namespace detail;
  const double rh = red.hi;
  const double r2 = rh * rh;
  const double t_lo = (red.lo + red.lo * r2) + (rh * r2) * ((kTanSeries[0] + r2 * kTanSeries[1]) +
                                                            (r2 * r2) * (kTanSeries[2] + r2 * kTanSeries[3]));
  const double t_top = Top(rh, 26);
  const double t_rest = rh - t_top;
  const Dd s = kSinOfPiOver256[red.k & 511];
  const Dd c = kSinOfPiOver256[(red.k + 128) & 511];
  const Dd m = FastTwoSum(s.hi, c.hi * t_top);
  const Dd num = FastTwoSum(m.hi, m.lo + (s.lo + ((c.hi * t_rest + c.lo * rh) + (c.hi + c.lo) * t_lo)));
  const Dd e = FastTwoSum(c.hi, -(s.hi * t_top));
  const Dd den = FastTwoSum(e.hi, e.lo + (c.lo - ((s.hi * t_rest + s.lo * rh) + (s.hi + s.lo) * t_lo)));
  if (Magnitude(num.hi) < 0x1p-16 || Magnitude(den.hi) < 0x1p-16) return {kNaN, 0.0};
  const double inverse = 1.0 / den.hi;
  const double q = num.hi * inverse;
  const Dd p = NearProduct(q, den.hi);
  return FastTwoSum(q, ((((num.hi - p.hi) - p.lo) + num.lo) - q * den.lo) * inverse);
}

double Tan(double x) {
  const double a = Magnitude(x);
  if (a < 0x1p20) {
    if (a < 0x1p-27) return x;
    const Dd t = TanOfStep(ReduceByStep(x));
    if (detail::RoundsSurely(t, kTanFast)) return t.hi;  // false for the NaN of a small sum
  }
  if (IsNaN(x)) return x + x;
  if (a == kInf) return kNaN;
  const Reduced red = Reduce(a);
  // The quotient adds the errors of sine and cosine, and its own 2^-104.
  auto quotient = [&](Dd s, Dd c) {
    return (red.quadrant & 1) ? detail::Negate(detail::Divide(c, s)) : detail::Divide(s, c);
  };
  Dd t{0.0, 0.0};
  bool sure = false;
  if (a >= 0x1p20) {
    const Dd s = FastSinOrCos(red.r, false);
    const Dd c = FastSinOrCos(red.r, true);
    t = (red.quadrant & 1) ? detail::Negate(detail::DivideFast(c, s)) : detail::DivideFast(s, c);
    sure = detail::RoundsSurely(t, 2 * kFast);
  }
  if (!sure) {
    t = quotient(SinOf(red.r, static_cast<int>(detail::kSinSeries.size())),
                 CosOf(red.r, static_cast<int>(detail::kCosSeries.size())));
  }
  return WithSignOf(1.0, x) * t.hi;
}

double ArcTan(double x) {
  const double a = Magnitude(x);
  if (a >= 0x1p-27 && a <= 0x1p60) {
    const Dd fast = FastArcTan2(a, 1.0, false);
    if (detail::RoundsSurely(fast, kArcTanFast)) return WithSignOf(fast.hi, x);
    return WithSignOf(ArcTanOfRatio({a, 0.0}, {1.0, 0.0}).hi, x);
  }
  if (IsNaN(x)) return x + x;
  if (a < 0x1p-27) return x;
  return WithSignOf(detail::kHalfPi.hi, x);
}

double ArcSin(double x) {
  const double a = Magnitude(x);
  if (a >= 0x1p-27 && a < 1.0) {
    const Dd v = FastArcSinOrCos(a, false, false);
    if (detail::RoundsSurely(v, kArcSinFast)) return WithSignOf(v.hi, x);
    return WithSignOf(AccurateArcSin(a, false, false), x);
  }
  if (IsNaN(x)) return x + x;
  if (a > 1.0) return kNaN;
  if (a < 0x1p-27) return x;
  return WithSignOf(AccurateArcSin(a, false, false), x);
}

// Below 2^-55 the result is pi/2 rounded (its low part, 2^-53.9, keeps it
// more than 2^-55 from either midpoint), which spares the fast evaluation
// products that would leave the normal range.
double ArcCos(double x) {
  const double a = Magnitude(x);
  if (a >= 0x1p-55 && a < 1.0) {
    const Dd v = FastArcSinOrCos(a, true, x < 0.0);
    if (detail::RoundsSurely(v, kArcSinFast)) return v.hi;
    return AccurateArcSin(a, true, x < 0.0);
  }
  if (IsNaN(x)) return x + x;
  if (a > 1.0) return kNaN;
  if (a < 0x1p-55) return detail::kHalfPi.hi;
  return AccurateArcSin(a, true, x < 0.0);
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
    return WithSignOf(SureArcTan2(sy, sx, left), y);
  }
  if (left) t = detail::Subtract(detail::kPi, t);
  return WithSignOf(t.hi, y);
}

}  // namespace quirnel::math
