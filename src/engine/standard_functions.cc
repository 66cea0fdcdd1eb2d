// The exponential, the logarithms, the power and the hyperbolic functions,
// correctly rounded. Each first evaluates in plain double from tables whose
// entries multiply or add exactly, with a proven bound on its error (stated
// where it is defined), and returns when every value within that bound
// rounds to the same double; otherwise (rarely, or outside the fast path's
// range) the older evaluations decide: a second fast one with its own test,
// then one whose series is carried in double-double to about 2^-100. Only
// basic IEEE operations in round-to-nearest: the same bits everywhere.
#include "engine/standard_functions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

#include "engine/double_double.h"
#include "engine/elementary_kernels.h"
#include "engine/elementary_tables.h"
#include "engine/exp_log_tables.h"
#include "engine/series_coefficients.h"

namespace quirnel::math {
namespace {

using detail::Dd;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// exp(hi + lo) = m * 2^k with m near 1, for |hi| below about 750.
struct Scaled {
  Dd m;
  int k;
};

// The fast evaluations' bounds on their relative error, for Ziv's test
// (detail::RoundsSurely): when it fails, the accurate evaluation, with every
// term of its series in double-double (about 2^-100), gives the result.
// exp's fast kernel: its series stops at r^6/720, which leaves r^7/5040 <
// 2^-64.7, and its plain-double terms add under 2^-68; 2^-62 leaves a margin.
constexpr double kExpFast = 0x1p-62;
// sinh's and cosh's fast evaluations add the error of their division, or of
// a series with three double-double terms (the next, z^3/7!, below 2^-12.3,
// rounded in plain double), under 2^-64; tanh's quotient doubles it.
constexpr double kHyperbolicFast = 0x1p-61;

// x = (64 k + j) ln2/64 + r with |r| <= ln2/128, so exp x = 2^k 2^(j/64) exp r.
Scaled ExpKernel(double hi, double lo, bool accurate = false) {
  using namespace detail;
  const double kd = NearestWhole(hi * (64.0 * kInvLn2.hi));
  const int k = static_cast<int>(kd);
  const int j = k & 63;
  // hi - kd ln2/64, exactly: kd times the first part is exact and close to hi.
  const double a = hi - kd * (kLn2Part1 / 64.0);
  const Dd p = TwoProduct(kd, kLn2Part2 / 64.0);
  Dd r = TwoSum(a, -p.hi);
  r = FastTwoSum(r.hi, r.lo + ((lo - p.lo) - kd * (kLn2Part3 / 64.0)));
  Dd em1;
  double em1_lo;
  if (accurate) {
    // exp r - 1 = r (1 + r/2 + ... + r^10/11!), five terms in double-double:
    // the sixth is below 2^-47 and the first left out below 2^-111.
    em1 = Multiply(r, Polynomial(r, kInverseFactorial + 1, 11, 5));
    em1_lo = em1.lo;
  } else {
    // exp r - 1 = r + r^2 (1/2 + r/6 + ... + r^4/720), the rest below 2^-64.7.
    const double h = r.hi;
    double q = kInverseFactorial[6].hi;
    for (int n = 5; n >= 2; --n) q = kInverseFactorial[n].hi + h * q;
    em1 = FastTwoSum(h, h * h * q);
    em1_lo = em1.lo + r.lo;
  }
  const Dd t = kExp2OfSixtyFourths[j];
  const Dd te = TwoProduct(t.hi, em1.hi);
  const Dd m = TwoSum(t.hi, te.hi);
  const double rest = t.lo + te.lo + (t.hi * em1_lo + t.lo * em1.hi);
  return {FastTwoSum(m.hi, m.lo + rest), (k - j) / 64};
}

// The fast exponential: x = (64 k + j) ln2/64 + r as in ExpKernel, with
// ln2/64 in parts whose products with k are exact for |k| < 2^17 (|hi| below
// 746), and 2^(j/64) = t1 + t2 with t1 of 26 bits: t1 times r's first 27
// bits is exact, and the products left are below 2^-34 of the result. exp r
// - 1 = r + r^2 (1/2 + ... + r^4/720) leaves r^7/5040 < 2^-64.7, the plain
// double terms add under 2^-68: within kExpFast.
[[gnu::always_inline]] inline Scaled FastExpKernel(double hi, double lo) {
  using namespace detail;
  const double kd = NearestWhole(hi * (64.0 * kInvLn2.hi));
  const int k = static_cast<int>(kd);
  const int j = k & 63;
  const Dd r0 = TwoSum(hi - kd * kLn2Over64Part1, -(kd * kLn2Over64Part2));
  const double r = r0.hi;
  const double r_lo = r0.lo + (lo - kd * kLn2Over64Part3);
  const double r2 = r * r;
  const double q =
      kInverseFactorial[2].hi +
      r * (kInverseFactorial[3].hi +
           r * (kInverseFactorial[4].hi + r * (kInverseFactorial[5].hi + r * kInverseFactorial[6].hi)));
  // exp(r + r_lo) - 1 - r, with r_lo (up to 2^-46, from a caller's lo) times
  // e^r to its r^2 term: what is left of that is below 2^-71.
  const double p = r2 * q + r_lo * ((1.0 + r) + 0.5 * r2);
  const double r_top = std::bit_cast<double>(std::bit_cast<uint64_t>(r) & ~((1ULL << 26) - 1));
  const Dd t = kExp2OfSixtyFourthsSplit[j];
  const Dd m = FastTwoSum(t.hi, t.hi * r_top);
  const double rest = m.lo + (t.lo + (t.hi * ((r - r_top) + p) + t.lo * (r + p)));
  return {FastTwoSum(m.hi, rest), (k - j) / 64};
}

// The fast exponential: x + x_lo = k ln2/4096 + r' with k = 4096 e + 64 j1 +
// j2, so exp(x + x_lo) = 2^e t1 t2 exp r, t1 and t2 from the tables (t1 t2
// exact, a double) and r = r' - d1 - d2 what their logarithms leave.
// For |x| < 707 (|k| < 2^22, and 2^e (t1 t2 + b) a normal double):
// - a = x - kd ln2/4096's first part is exact: that product is (31 + 22
//   bits), and for k != 0 both are multiples of 2^-66 (|x| >= 2^-14) with
//   |a| < 2^-13. The second part's product, the table's d (each below 2^-26,
//   to 2^-79) and x_lo (below 2^-40) form c to within 2^-76.5; |r| =
//   |a + c| < 2^-13.5.
// - exp r - 1 = r + r^2 (1/2 + r/6 + r^2/24), the rest below r^5/120 <
//   2^-74.4; the polynomial's rounding adds under 2^-79.
// - s = a + (c + p) is rounded once more, by at most 2^-67, and b = t1 t2 s
//   (t1 t2 < 2) by at most 2^-66.
// So t1 t2 + b is within 2^-64.98 of exp(x + x_lo) / 2^e, which lies within
// 1/2 .. 2: kExpFastError, absolute, leaves room for the rounding of b +-
// the error in the test (2^-66).
constexpr double kExpFastError = 0x1p-64;

struct FastExpResult {
  double t;  // t1 t2, exactly
  double b;  // t1 t2 (exp r - 1)
  int64_t e;
};

[[gnu::always_inline]] inline FastExpResult FastExpOf(double x, double x_lo) {
  using namespace detail;
  constexpr double kShifter = 0x1.8p52;
  const double shifted = x * kScaleTo4096ths + kShifter;
  const double kd = shifted - kShifter;
  const int64_t k = std::bit_cast<int64_t>(shifted) - std::bit_cast<int64_t>(kShifter);
  const ExpEntry& coarse = kExpCoarse[(k >> 6) & 63];
  const ExpEntry& fine = kExpFine[k & 63];
  const double a = x - kd * kLn2Over4096Part1;
  const double c = (x_lo - kd * kLn2Over4096Part2) - (coarse.d + fine.d);
  const double r = a + c;
  const double r2 = r * r;
  const double q = (0.5 + r * kInverseFactorial[3].hi) + r2 * kInverseFactorial[4].hi;
  const double s = a + (c + r2 * q);
  const double t = coarse.t * fine.t;
  return {t, t * s, k >> 12};
}

// v 2^e for v within 1/2 .. 4 and -1021 <= e <= 1021: exact, the exponent's bits.
inline double TimesPowerOfTwo(double v, int64_t e) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(v) + (static_cast<uint64_t>(e) << 52));
}

// Whether a + b, known to within `error` (absolute), rounds to one double
// whatever the error: rounding is monotonic, so it is the same for all of
// a + (b - error) .. a + (b + error) when it is for both ends. The rounding
// of b +- error itself moves the ends by at most half an ulp of b, which the
// callers' errors include. Only the error's size matters, not its sign.
[[gnu::always_inline]] inline bool SumRoundsSurely(double a, double b, double error, double& result) {
  result = a + (b + error);
  return result == a + (b - error);
}

// The fast logarithm's pieces: x = 2^e m, m within about sqrt(1/2) ..
// sqrt(2) (m = M, or M/2 with e one more where the mantissa M is at least 1
// + 53/128), and ln x = e ln2 + L + log1p u with L = -ln r from the table
// and u = m r - 1 exact (r has eight significant bits, |u| <= 2^-7: r times
// m's top 45 bits is exact and near 1, r times the rest exact, and their sum
// a multiple of 2^-60 below 2^-7).
// log1p u = u - u^2/2 + u^3 (1/3 - u/4 + ... - u^7/10), the rest below
// u^11/11 < 2^-80.4. u^2 = uh^2 + ul (u + uh) with uh u's first 26 bits:
// uh^2 is exact, so w = u - uh^2/2 is an exact pair. The polynomial's
// rounding is within 2^-51.4 of u^3/3, below 2^-74, and each of the five
// additions of the low parts within 2^-75 (they are below 2^-22).
// - Where e = 0 and the table's L is 0 (x within 2^-7 of 1), ln x is about
//   u and all of that is within 2^-65.5 of it.
// - Elsewhere |ln x| >= 2^-8 (the intervals beside 1), and it is within
//   2^-73 of 2^-8: 2^-65 of the result.
// hi = e ln2's first part + L's first part is exact (both multiples of
// 2^-42, below 2^10), and hi + w.hi an exact pair (hi is 0, or of a higher
// binade than w.hi, the table's tool checks that).
constexpr double kLnFastError = 0x1p-64;  // relative
// Log10's and Log2's: 2^-63.5 (relative), as said where they are used.
constexpr double kLog10And2FastError = 0x1.6a09e667f3bcdp-64;

// x = 2^e m and u = m r - 1 as the logarithms reduce them, i the table's index.
struct LogReduction {
  int64_t e;
  int i;
  double u;
};

[[gnu::always_inline]] inline LogReduction ReduceForLog(uint64_t bits) {
  using namespace detail;
  // Subtracting 1 + 53/128 less one binade moves mantissas at or above it
  // into the next binade: e and m come out of the bits without a branch.
  const uint64_t shifted = bits - 0x3fe6a00000000000ULL;
  const int64_t e = static_cast<int64_t>(shifted) >> 52;
  const int i = static_cast<int>(bits >> 45) & 127;
  const uint64_t mb = bits - (static_cast<uint64_t>(e) << 52);
  const double m = std::bit_cast<double>(mb);
  const double m_top = std::bit_cast<double>(mb & ~0xffULL);
  const double r = kLogReciprocals[i];
  return {e, i, (r * m_top - 1.0) + r * (m - m_top)};
}

// ln x = hi + w_hi + low, for x = 2^e m with e = 0 (x within 0.707 ..
// 1.414), where only a relative bound will do; the logarithms take e ln2
// into account with the absolute bound below elsewhere.
struct FastLnPieces {
  double hi;  // the table's L, a multiple of 2^-42
  double w_hi;
  double low;
};

[[gnu::always_inline]] inline FastLnPieces FastLnOf(uint64_t bits) {
  using namespace detail;
  const auto [e, i, u] = ReduceForLog(bits);
  const double uh = std::bit_cast<double>(std::bit_cast<uint64_t>(u) & ~((1ULL << 27) - 1));
  const double ul = u - uh;
  const Dd w = FastTwoSum(u, (-0.5 * uh) * uh);
  const double u2 = u * u;
  const double c0 = kInverse[3].hi - u * kInverse[4].hi;
  const double c1 = kInverse[5].hi - u * kInverse[6].hi;
  const double c2 = kInverse[7].hi - u * kInverse[8].hi;
  const double c3 = kInverse[9].hi - u * kInverse[10].hi;
  const double u4 = u2 * u2;
  const double q = (c0 + u2 * c1) + u4 * (c2 + u2 * c3);
  const LogEntry& l = kMinusLogOfReciprocalsSplit[i];
  const double low = w.lo + ((-0.5 * ul) * (u + uh) + ((u * u2) * q + l.lo));
  return {l.hi, w.hi, low};
}

// ln x to within an absolute error: for Power, which multiplies it by y,
// and for the logarithms where e != 0 (|ln x| >= 0.34). As FastLnOf, with
// u^2 in plain double (2^-54 u^2 <= 2^-68 in its half), the series one
// term shorter (its rest below u^10/10 < 2^-73.3) and hi + u as the exact
// pair; two additions of parts below 2^-15 round within 2^-69 each, the
// others within 2^-76, the polynomial as in FastLnOf (2^-73.5). ln x = a +
// b (or ln m, without e ln2) to within 2^-66.9.
struct PowerLn {
  double a;
  double b;
};

[[gnu::always_inline]] inline PowerLn PowerLnOf(uint64_t bits, bool with_exponent = true) {
  using namespace detail;
  const auto [e, i, u] = ReduceForLog(bits);
  const double u2 = u * u;
  const double c0 = kInverse[3].hi - u * kInverse[4].hi;
  const double c1 = kInverse[5].hi - u * kInverse[6].hi;
  const double c2 = kInverse[7].hi - u * kInverse[8].hi;
  const double u4 = u2 * u2;
  const double q = (c0 + u2 * c1) + u4 * (c2 + u2 * kInverse[9].hi);
  const LogEntry& l = kMinusLogOfReciprocalsSplit[i];
  const double ed = with_exponent ? static_cast<double>(e) : 0.0;
  const Dd s = FastTwoSum(ed * kLn2High + l.hi, u);
  return {s.hi, s.lo + (-0.5 * u2 + ((u * u2) * q + (ed * kLn2Low + l.lo)))};
}

// log2(1 + u) = u/ln2 + u^2 (c[2] + c[3] u + ... + c[9] u^7), c[n] =
// (-1)^(n+1) / (n ln2) rounded (products of two doubles: within 2^-52 of
// themselves, which the terms from u^3 on make 2^-73).
constexpr std::array<double, 10> kLog2Series = [] {
  std::array<double, 10> c{};
  c[2] = -0.5 * detail::kInvLn2.hi;
  for (int n = 3; n < 10; ++n) c[n] = (n % 2 ? 1.0 : -1.0) * (detail::kInvLn2.hi * detail::kInverse[n].hi);
  return c;
}();

// x's first 26 significant bits.
inline double Top26(double x) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~((1ULL << 27) - 1));
}

// Whether x is positive, finite and normal: the fast logarithms' domain.
inline bool IsPositiveNormal(uint64_t bits) { return bits - 0x0010000000000000ULL < 0x7fe0000000000000ULL; }

// Whether x = 2^e m has e = 0 (x within 0.707 .. 1.414).
inline bool HasNoExponent(uint64_t bits) { return bits - 0x3fe6a00000000000ULL < (1ULL << 52); }

// A constant's first 27 bits and the nearest double to what they leave, for
// products with a double's first 26 bits that are exact.
struct SplitConstant {
  double hi;
  double lo;
  double whole;  // the nearest double
};

constexpr SplitConstant Split(detail::Dd c) {
  const double hi = std::bit_cast<double>(std::bit_cast<uint64_t>(c.hi) & ~((1ULL << 26) - 1));
  return {hi, (c.hi - hi) + c.lo, c.hi};
}
constexpr SplitConstant kInvLn2Split = Split(detail::kInvLn2);
constexpr SplitConstant kInvLn10Split = Split(detail::kInvLn10);

// (a + b) c as x + y, x = (a's first 26 bits) times c's first 27 exactly:
// y is within 2^-77 |a c| + 2^-52 |b c| of the rest.
[[gnu::always_inline]] inline detail::Dd TimesSplit(double a, double b, SplitConstant c) {
  const double a_top = std::bit_cast<double>(std::bit_cast<uint64_t>(a) & ~((1ULL << 27) - 1));
  return {a_top * c.hi, ((a - a_top) * c.hi + a * c.lo) + b * c.whole};
}

// ln x = e ln2 + ln m for a positive finite x, with m within sqrt(1/2)..sqrt(2).
struct Logarithm {
  int e;
  Dd ln_m;
};

Logarithm LogKernel(double x, bool accurate = false) {
  using namespace detail;
  int e = 0;
  if (x < 0x1p-1022) {
    x *= 0x1p54;
    e = -54;
  }
  const uint64_t b = std::bit_cast<uint64_t>(x);
  e += static_cast<int>(b >> 52) - 1023;
  double m = std::bit_cast<double>((b & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
  if (m > 0x1.6a09e667f3bcdp+0) {
    m *= 0.5;
    ++e;
  }
  // ln m = ln c + log1p(m/c - 1) with c the nearest 0.6875 + j/64: the table
  // holds 1/c rounded, and the logarithm of exactly that; |u| < 0.0115.
  const int j = static_cast<int>((m - 0.6875) * 64.0 + 0.5);
  const Dd p = TwoProduct(m, kLogInverses[j]);
  const Dd u = FastTwoSum(p.hi - 1.0, p.lo);  // p.hi - 1 is exact
  if (accurate) {
    // log1p u = u (1 - u/2 + ... + u^16/17), eight terms in double-double:
    // the ninth is below 2^-54 and the first left out below 2^-106.
    const int n = static_cast<int>(kLog1pSeries.size());
    return {e, Add(kLogOfInverses[j], Multiply(u, Polynomial(u, kLog1pSeries.data(), n, 8)))};
  }
  // log1p u = u - u^2/2 + u^3 (1/3 - u/4 + ... - u^9/12), the rest below 2^-78.
  const double h = u.hi;
  double q = -kInverse[12].hi;
  for (int n = 11; n >= 3; --n) q = (n % 2 ? kInverse[n].hi : -kInverse[n].hi) + h * q;
  const Dd square = TwoProduct(h, h);
  const Dd a = TwoSum(h, -0.5 * square.hi);
  const Dd log1p = FastTwoSum(a.hi, a.lo + ((u.lo - 0.5 * square.lo) - h * u.lo + h * square.hi * q));
  return {e, Add(kLogOfInverses[j], log1p)};
}

// ln m for the fast logarithm: x = 2^e m with m within about sqrt(1/2) ..
// sqrt(2), and ln m = -ln r + log1p(u) with u = m r - 1 exact (r from the
// table has eight significant bits and |u| <= 2^-7: r times m's top 45 bits
// is exact and near 1, r times the rest exact, and their sum a multiple of
// 2^-60 below 2^-7). log1p u = u - u^2/2 + u^3 (1/3 - u/4 + ... + u^8/11),
// the rest below u^12/12; u^2 is exact, and u^3 times the rest loses under
// 2^-51.3 of it, below 2^-73.9: relative to |ln m| that is 2^-66.9 where the
// table's term is 0 (ln m is about u) and 2^-65.9 elsewhere (|ln m| >=
// 2^-8). With ln m's low parts added in plain double (2^-76 of e ln2), the
// result is within 2^-65.5 of it: kLogFast leaves a margin.
constexpr double kLogFast = 0x1p-64;

struct FastLogarithm {
  int e;
  Dd minus_log_r;  // -ln r
  Dd log1p_u;      // u - u^2/2 as a pair, the rest in lo
};

// Inlined: returned through memory, the pieces would cost more than the work.
[[gnu::always_inline]] inline FastLogarithm FastLogKernel(double x) {
  using namespace detail;
  int e = 0;
  if (x < 0x1p-1022) {
    x *= 0x1p54;
    e = -54;
  }
  const uint64_t b = std::bit_cast<uint64_t>(x);
  const int i = static_cast<int>(b >> 45) & 127;
  e += static_cast<int>(b >> 52) - 1023;
  uint64_t mb = (b & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
  if (i >= 53) {  // m = M/2
    mb -= 1ULL << 52;
    ++e;
  }
  const double m = std::bit_cast<double>(mb);
  const double m_top = std::bit_cast<double>(mb & ~0xffULL);
  const double r = kLogReciprocals[i];
  const double u = (r * m_top - 1.0) + r * (m - m_top);
  const Dd square = TwoProduct(u, u);
  const double u2 = square.hi;
  const double c3 = kInverse[3].hi + u * -kInverse[4].hi;
  const double c5 = kInverse[5].hi + u * -kInverse[6].hi;
  const double c7 = kInverse[7].hi + u * -kInverse[8].hi;
  const double c9 = kInverse[9].hi + u * -kInverse[10].hi;
  const double u4 = u2 * u2;
  const double q = (c3 + u2 * c5) + u4 * ((c7 + u2 * c9) + u4 * kInverse[11].hi);
  const Dd w = FastTwoSum(u, -0.5 * square.hi);
  return {e, kMinusLogOfReciprocals[i], {w.hi, w.lo + (-0.5 * square.lo + u * u2 * q)}};
}

// ln x = e ln2 - ln r + log1p u, within kLogFast.
[[gnu::always_inline]] inline Dd FastNaturalLog(const FastLogarithm& l) {
  using namespace detail;
  const double ed = l.e;
  const Dd t = TwoSum(ed * kLn2Part1, l.minus_log_r.hi);
  const Dd s = TwoSum(t.hi, l.log1p_u.hi);
  const double low = (l.minus_log_r.lo + (ed * kLn2Part2 + ed * kLn2Part3)) + l.log1p_u.lo;
  return FastTwoSum(s.hi, s.lo + (t.lo + low));
}

// ln m = -ln r + log1p u alone, within kLogFast.
[[gnu::always_inline]] inline Dd FastLogOfMantissa(const FastLogarithm& l) {
  using namespace detail;
  const Dd s = TwoSum(l.minus_log_r.hi, l.log1p_u.hi);
  return FastTwoSum(s.hi, s.lo + (l.minus_log_r.lo + l.log1p_u.lo));
}

Dd NaturalLog(const Logarithm& l) {
  using namespace detail;
  const double ed = l.e;
  const Dd r = TwoSum(ed * kLn2Part1, l.ln_m.hi);
  return FastTwoSum(r.hi, r.lo + (l.ln_m.lo + (ed * kLn2Part2 + ed * kLn2Part3)));
}

// exp(hi + lo) rounded: the fast kernel where its result rounds surely in
// the normal range (below it, results round on a coarser grid).
double ExpOf(double hi, double lo) {
  const Scaled s = FastExpKernel(hi, lo);
  if (s.k > -1020 && detail::RoundsSurely(s.m, kExpFast)) return detail::ScaleByPowerOfTwo(s.m.hi, s.k);
  const Scaled accurate = ExpKernel(hi, lo, true);
  return detail::ScaleByPowerOfTwo(accurate.m, accurate.k);
}

bool IsNaN(double x) { return x != x; }

// sinh and cosh of 0 <= a < 40 as double-doubles: fast below 22 (within
// kHyperbolicFast), or accurate. The accurate sinh sums its series only below
// 1/2, where its twelve terms leave 2^-108.
Dd SinhOf(double a, bool accurate = false) {
  using namespace detail;
  const int n = static_cast<int>(kSinhSeries.size());
  if (a < (accurate ? 0.5 : 1.0)) {
    const Dd z = TwoProduct(a, a);
    return Multiply(Polynomial(z, kSinhSeries.data(), n, accurate ? n : 3), a);
  }
  const Scaled s = (accurate ? ExpKernel(a, 0.0, true) : FastExpKernel(a, 0.0));
  const double f = PowerOfTwo(s.k);
  const Dd e = {s.m.hi * f, s.m.lo * f};
  const Dd d = Subtract(e, Divide({1.0, 0.0}, e));
  return {0.5 * d.hi, 0.5 * d.lo};
}

Dd CoshOf(double a, bool accurate = false) {
  using namespace detail;
  const Scaled s = (accurate ? ExpKernel(a, 0.0, true) : FastExpKernel(a, 0.0));
  const double f = PowerOfTwo(s.k);
  const Dd e = {s.m.hi * f, s.m.lo * f};
  const Dd d = Add(e, Divide({1.0, 0.0}, e));
  return {0.5 * d.hi, 0.5 * d.lo};
}

double Magnitude(double x) { return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~(1ULL << 63)); }

// e^a / 2 for 22 <= a <= 711, as sinh a (or cosh a) rounded: e^-a / 2 is
// below 2^-63.4 of it, within the fast bound; the accurate evaluation takes
// it into account while it is above 2^-115 (a < 40).
double HalfExp(double a, bool cosh) {
  using namespace detail;
  const Scaled s = FastExpKernel(a, 0.0);
  if (RoundsSurely(s.m, kExpFast + 0x1p-63)) return ScaleByPowerOfTwo(s.m.hi, s.k - 1);
  if (a < 40.0) return cosh ? CoshOf(a, true).hi : SinhOf(a, true).hi;
  const Scaled e = ExpKernel(a, 0.0, true);
  return ScaleByPowerOfTwo(e.m.hi, e.k - 1);
}

double WithSignOf(double v, double x) {
  return std::bit_cast<double>((std::bit_cast<uint64_t>(v) & ~(1ULL << 63)) |
                               (std::bit_cast<uint64_t>(x) & (1ULL << 63)));
}

// Whether m.lo is within 2^-12 of half the gap from m.hi to its neighbour
// on m.lo's side (a quarter ulp below a power of two).
bool NearMidpoint(Dd m) {
  const uint64_t exponent = std::bit_cast<uint64_t>(m.hi) & 0x7ff0000000000000ULL;
  const double ulp = std::bit_cast<double>(exponent) * 0x1p-52;
  const double r = Magnitude(m.lo) / ulp;
  return Magnitude(r - 0.5) < 0x1p-12 || Magnitude(r - 0.25) < 0x1p-12;
}

// m 2^e (m < 2^64) rounded once to a double, halves to even, subnormals and
// overflow included.
double RoundExactly(uint64_t m, int e) {
  using namespace detail;
  const int bits = 64 - std::countl_zero(m);
  const int ulp = std::max(e + bits - 53, -1074);
  if (ulp > e) {
    const int shift = ulp - e;
    if (shift > 63) return 0.0;
    const uint64_t half = 1ULL << (shift - 1);
    const uint64_t rest = m & ((half << 1) - 1);
    m >>= shift;
    if (rest > half || (rest == half && (m & 1))) ++m;
    e = ulp;
  }
  const double v = static_cast<double>(m);  // exact: at most 2^53
  if (e < -900) return v * PowerOfTwo(e + 200) * PowerOfTwo(-200);
  return ScaleByPowerOfTwo(v, e);
}

// ax^y for positive finite ax when it has a finite binary expansion of at
// most 64 significant bits. With ax = m 2^e (m odd) and y = n 2^-f (n odd):
// for m > 1 that needs y > 0 and m a 2^f-th power; for m = 1, e y whole.
std::optional<double> ExactPower(double ax, double y) {
  const uint64_t xb = std::bit_cast<uint64_t>(ax);
  const int xe = static_cast<int>(xb >> 52);
  uint64_t m = (xb & 0x000fffffffffffffULL) | (xe != 0 ? 1ULL << 52 : 0);
  int e = (xe != 0 ? xe : 1) - 1075;
  const int tz = std::countr_zero(m);
  m >>= tz;
  e += tz;
  const uint64_t yb = std::bit_cast<uint64_t>(Magnitude(y));
  const int ye = static_cast<int>(yb >> 52);
  if (ye == 0) return std::nullopt;  // |y| below 2^-1022: ax^y is 1 or irrational
  uint64_t n = (yb & 0x000fffffffffffffULL) | (1ULL << 52);
  int ny = ye - 1075;  // |y| = n 2^ny
  const int ytz = std::countr_zero(n);
  n >>= ytz;
  ny += ytz;
  if (m == 1) {
    // 2^(e y): whole only for small exponents, beyond which it overflows anyway.
    if (ny >= 12) return std::nullopt;
    const Dd p = detail::TwoProduct(static_cast<double>(e), y);
    if (p.lo != 0.0 || std::trunc(p.hi) != p.hi || Magnitude(p.hi) > 1200.0) return std::nullopt;
    return RoundExactly(1, static_cast<int>(p.hi));
  }
  if (y < 0.0 || ny >= 7 || n > 64) return std::nullopt;  // m^n beyond 64 bits or irrational
  for (int f = ny; f < 0; ++f) {                          // m = t^2 for a whole t, f times
    const uint64_t t = static_cast<uint64_t>(std::sqrt(static_cast<double>(m)));
    if (t * t != m) return std::nullopt;
    if (e % 2 != 0) return std::nullopt;
    m = t;
    e /= 2;
  }
  // m^(n 2^max(ny, 0)) and e times the same.
  const uint64_t power = n << std::max(ny, 0);
  if (power > 64) return std::nullopt;
  uint64_t r = 1;
  for (uint64_t i = 0; i < power; ++i) {
    if (__builtin_mul_overflow(r, m, &r)) return std::nullopt;
  }
  const int64_t scale = static_cast<int64_t>(e) * static_cast<int64_t>(power);
  if (scale < -1200 || scale > 1200) return std::nullopt;
  return RoundExactly(r, static_cast<int>(scale));
}

[[gnu::noinline]] double SlowExp(double x) {
  if (IsNaN(x)) return x + x;
  if (x > 709.8) return kInf;
  if (x < -746.0) return 0.0;
  return ExpOf(x, 0.0);
}

// Where the fast paths below do not apply or cannot round surely: a
// second evaluation and its test, else the accurate kernel (about 2^-100).
[[gnu::noinline]] double SlowLn(double x) {
  if (IsNaN(x)) return x + x;
  if (x < 0.0) return kNaN;
  if (x == 0.0) return -kInf;
  if (x == kInf) return x;
  const Dd v = FastNaturalLog(FastLogKernel(x));
  if (detail::RoundsSurely(v, kLogFast)) return v.hi;
  return NaturalLog(LogKernel(x, true)).hi;
}

// The product with 1/ln10 adds under 2^-100 to the fast bound.
[[gnu::noinline]] double SlowLog10(double x) {
  if (IsNaN(x)) return x + x;
  if (x < 0.0) return kNaN;
  if (x == 0.0) return -kInf;
  if (x == kInf) return x;
  const Dd v = detail::Multiply(FastNaturalLog(FastLogKernel(x)), detail::kInvLn10);
  if (detail::RoundsSurely(v, kLogFast + 0x1p-100)) return v.hi;
  return detail::Multiply(NaturalLog(LogKernel(x, true)), detail::kInvLn10).hi;
}

// e + log2 m: where e is not 0, |log2 m| <= 1/2 is at most |e + log2 m|, so
// the bound relative to log2 m holds for the sum.
[[gnu::noinline]] double SlowLog2(double x) {
  using namespace detail;
  if (IsNaN(x)) return x + x;
  if (x < 0.0) return kNaN;
  if (x == 0.0) return -kInf;
  if (x == kInf) return x;
  const FastLogarithm fast = FastLogKernel(x);
  const Dd f = Multiply(FastLogOfMantissa(fast), kInvLn2);
  const Dd r = TwoSum(static_cast<double>(fast.e), f.hi);
  const Dd v = FastTwoSum(r.hi, r.lo + f.lo);
  if (RoundsSurely(v, kLogFast + 0x1p-100)) return v.hi;
  const Logarithm l = LogKernel(x, true);
  const Dd fa = Multiply(l.ln_m, kInvLn2);
  const Dd ra = TwoSum(static_cast<double>(l.e), fa.hi);
  return ra.hi + (ra.lo + fa.lo);
}

}  // namespace

double detail::ProductThenDifference(double a, double b) { return a * a - b; }

double Exp(double x) {
  if (Magnitude(x) < 707.0) {
    const FastExpResult f = FastExpOf(x, 0.0);
    double v;
    if (SumRoundsSurely(f.t, f.b, kExpFastError, v)) return TimesPowerOfTwo(v, f.e);
  }
  return SlowExp(x);
}

double Ln(double x) {
  using namespace detail;
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  if (IsPositiveNormal(bits)) {
    double v;
    if (!HasNoExponent(bits)) {
      const PowerLn l = PowerLnOf(bits);
      if (SumRoundsSurely(l.a, l.b, kLnFastError * l.a, v)) return v;
    } else {
      const FastLnPieces p = FastLnOf(bits);
      const Dd s = FastTwoSum(p.hi, p.w_hi);
      if (SumRoundsSurely(s.hi, s.lo + p.low, kLnFastError * s.hi, v)) return v;
    }
  }
  return SlowLn(x);
}

// ln x times 1/ln10: the product's split adds 2^-66 (its low part's
// rounding, relative to the whole where the logarithm's own low part is
// largest) to the logarithm's 2^-65.
double Log10(double x) {
  using namespace detail;
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  if (IsPositiveNormal(bits)) {
    Dd l;
    if (!HasNoExponent(bits)) {
      const PowerLn p = PowerLnOf(bits);
      l = TimesSplit(p.a, p.b, kInvLn10Split);
    } else {
      const FastLnPieces p = FastLnOf(bits);
      const Dd s = FastTwoSum(p.hi, p.w_hi);
      l = TimesSplit(s.hi, s.lo + p.low, kInvLn10Split);
    }
    double v;
    if (SumRoundsSurely(l.hi, l.lo, kLog10And2FastError * l.hi, v)) return v;
  }
  return SlowLog10(x);
}

// Where e is not 0 (|log2 x| >= 1/2): e - log2 r + log2(1 + u), with e -
// log2 r exact (a multiple of 2^-42 below 2^11) and its sum with u's first
// 26 bits times 1/ln2's first 27 (exact) an exact pair. The rest is within
// 2^-65.1: u^2 times the series rounds within 2^-66.3 (u^2 <= 2^-14 and
// |c[2]| < 0.73, three roundings), the three additions of parts below
// 2^-14 within 2^-67 each, the series' rest below 2^-73; relative to the
// result, 2^-64.1. Where e is 0, ln m as in Ln times 1/ln2, as in Log10.
double Log2(double x) {
  using namespace detail;
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  if (IsPositiveNormal(bits)) {
    double v;
    if (!HasNoExponent(bits)) {
      const LogReduction red = ReduceForLog(bits);
      const double u = red.u;
      const double u2 = u * u;
      const std::array<double, 10>& c = kLog2Series;
      const double q = ((c[2] + u * c[3]) + u2 * (c[4] + u * c[5])) +
                       (u2 * u2) * ((c[6] + u * c[7]) + u2 * (c[8] + u * c[9]));
      const double u_top = std::bit_cast<double>(std::bit_cast<uint64_t>(u) & ~((1ULL << 27) - 1));
      const LogEntry& t = kMinusLog2OfReciprocalsSplit[red.i];
      const Dd a = FastTwoSum(static_cast<double>(red.e) + t.hi, u_top * kInvLn2Split.hi);
      const double b = a.lo + (t.lo + (((u - u_top) * kInvLn2Split.hi + u * kInvLn2Split.lo) + u2 * q));
      if (SumRoundsSurely(a.hi, b, kLog10And2FastError * a.hi, v)) return v;
    } else {
      const FastLnPieces p = FastLnOf(bits);
      const Dd s = FastTwoSum(p.hi, p.w_hi);
      const Dd l = TimesSplit(s.hi, s.lo + p.low, kInvLn2Split);
      if (SumRoundsSurely(l.hi, l.lo, kLog10And2FastError * l.hi, v)) return v;
    }
  }
  return SlowLog2(x);
}

namespace {

// The special cases of IEEE 754 and C's pow, and the arguments the fast path
// leaves: a negative or subnormal x, results beyond the fast exponential's
// range, and those it cannot round surely.
[[gnu::noinline]] double SlowPower(double x, double y) {
  if (y == 0.0 || x == 1.0) return 1.0;
  if (IsNaN(x) || IsNaN(y)) return x + y;
  const double ax = Magnitude(x);
  const double ay = Magnitude(y);
  if (ay == kInf) {
    if (ax == 1.0) return 1.0;
    return (ax < 1.0) == (y > 0.0) ? 0.0 : kInf;
  }
  const bool whole = ay >= 0x1p52 || std::trunc(y) == y;
  const bool odd = whole && ay < 0x1p53 && std::trunc(y * 0.5) * 2.0 != y;
  if (x == 0.0) {
    if (y < 0.0) return odd ? WithSignOf(kInf, x) : kInf;
    return odd ? x : 0.0;
  }
  if (ax == kInf) {
    const double r = y < 0.0 ? 0.0 : kInf;
    return x < 0.0 && odd ? -r : r;
  }
  if (x < 0.0 && !whole) return kNaN;
  const double sign = x < 0.0 && odd ? -1.0 : 1.0;
  const Dd l = FastNaturalLog(FastLogKernel(ax));
  const double t = y * l.hi;
  if (t > 710.0) return sign * kInf;
  if (t < -746.0) return sign * 0.0;
  const Dd p = detail::TwoProduct(y, l.hi);
  const Dd z = detail::FastTwoSum(p.hi, p.lo + y * l.lo);
  Scaled s = FastExpKernel(z.hi, z.lo);
  // The fast logarithm's error, below 2^-73 whatever its size (what its
  // plain-double terms lose, and the rounding of its low parts), and the
  // product's 2^-100 of it, become y times that in the result.
  const double bound = kExpFast + ay * 0x1p-72 + Magnitude(z.hi) * 0x1p-98;
  if (s.k > -1020 && detail::RoundsSurely(s.m, bound)) {
    return sign * detail::ScaleByPowerOfTwo(s.m.hi, s.k);
  }
  // Exact powers can fall on a midpoint, where no approximation can tell
  // which way to round: there (and below the normal range, where midpoints
  // lie on a coarser grid) the exact result decides if there is one.
  if (s.k < -1021 || NearMidpoint(s.m)) {
    if (const std::optional<double> exact = ExactPower(ax, y)) return sign * *exact;
  }
  const Dd la = NaturalLog(LogKernel(ax, true));
  const Dd pa = detail::TwoProduct(y, la.hi);
  const Dd za = detail::FastTwoSum(pa.hi, pa.lo + y * la.lo);
  s = ExpKernel(za.hi, za.lo, true);
  return sign * detail::ScaleByPowerOfTwo(s.m, s.k);
}

[[gnu::noinline]] double SlowSinh(double x) {
  if (IsNaN(x)) return x + x;
  const double a = Magnitude(x);
  if (a < 0x1p-27) return x;
  if (a < 22.0) {
    const Dd v = SinhOf(a);
    return WithSignOf(detail::RoundsSurely(v, kHyperbolicFast) ? v.hi : SinhOf(a, true).hi, x);
  }
  if (a > 711.0) return WithSignOf(kInf, x);
  return WithSignOf(HalfExp(a, false), x);
}

[[gnu::noinline]] double SlowCosh(double x) {
  using namespace detail;
  if (IsNaN(x)) return x + x;
  const double a = Magnitude(x);
  if (a < 0x1p-27) return 1.0;
  if (a < 0x1p-4) {
    // 1 + a^2/2 + ...: e^a + e^-a would leave the part beyond a^2/2 below the
    // double-double's reach, and at a = 2^-26 that part decides a tie. With
    // two terms in double-double, c = cosh a - 1 is within 2^-68 of itself
    // (the plain-double terms start at z^2/720 for z = a^2 <= 2^-8), so 1 + c
    // is within 2^-68 c <= 2^-77 of the result. (A bound relative to c would
    // fall below the reach of the test's low part where c is near 2^-53.)
    // Where that cannot be rounded surely, every term in double-double
    // leaves 2^-100 of c.
    const Dd z = TwoProduct(a, a);
    const int n = static_cast<int>(kCoshMinusOneSeries.size());
    const Dd c = Multiply(Polynomial(z, kCoshMinusOneSeries.data(), n, 2), z);
    const Dd s = TwoSum(1.0, c.hi);
    const Dd v = FastTwoSum(s.hi, s.lo + c.lo);
    if (RoundsSurely(v, 0x1p-76)) return v.hi;
    return OnePlus(Multiply(Polynomial(z, kCoshMinusOneSeries.data(), n, n), z));
  }
  if (a < 22.0) {
    const Dd v = CoshOf(a);
    return RoundsSurely(v, kHyperbolicFast) ? v.hi : CoshOf(a, true).hi;
  }
  if (a > 711.0) return kInf;
  return HalfExp(a, true);
}

[[gnu::noinline]] double SlowTanh(double x) {
  using namespace detail;
  if (IsNaN(x)) return x + x;
  const double a = Magnitude(x);
  if (a < 0x1p-27) return x;
  if (a >= 22.0) return WithSignOf(1.0, x);
  // The fast quotient's 2^-103 is well within the fast bound.
  auto tanh_of = [a](bool accurate) {
    auto quotient = [accurate](Dd n, Dd d) { return accurate ? Divide(n, d) : DivideFast(n, d); };
    if (a < 1.0) {  // sinh / sqrt(1 + sinh^2), where exp would cancel
      const Dd s = SinhOf(a, accurate);
      return quotient(s, SquareRoot(Add(Multiply(s, s), 1.0)));
    }
    // (e^2a - 1) / (e^2a + 1)
    const Scaled e = (accurate ? ExpKernel(a, 0.0, true) : FastExpKernel(a, 0.0));
    const double f = PowerOfTwo(2 * e.k);
    Dd e2 = Multiply(e.m, e.m);
    e2 = {e2.hi * f, e2.lo * f};
    return quotient(Add(e2, -1.0), Add(e2, 1.0));
  };
  const Dd v = tanh_of(false);
  return WithSignOf(RoundsSurely(v, 2 * kHyperbolicFast) ? v.hi : tanh_of(true).hi, x);
}

// e^a / 2 and e^-a / 2 for 0 < a < 700, each as an exact double and its low
// part (both from the fast exponential, each within 2^-64.97 of itself).
struct HalfExps {
  double plus, plus_low, minus, minus_low;
};

[[gnu::always_inline]] inline HalfExps HalfExpsOf(double a) {
  using namespace detail;
  // -a reduces with -k (rounding is symmetric, so -a's k is -k, ties
  // included) to -(a - k ln2/4096's first part), exactly, and the same
  // second part negated: only the tables' entries and the series differ.
  constexpr double kShifter = 0x1.8p52;
  const double shifted = a * kScaleTo4096ths + kShifter;
  const double kd = shifted - kShifter;
  const int64_t k = std::bit_cast<int64_t>(shifted) - std::bit_cast<int64_t>(kShifter);
  const double reduced = a - kd * kLn2Over4096Part1;
  const double second = kd * kLn2Over4096Part2;
  auto half_exp = [](int64_t n, double a_part, double c_part, double& t, double& b) {
    const ExpEntry& coarse = kExpCoarse[(n >> 6) & 63];
    const ExpEntry& fine = kExpFine[n & 63];
    const double c = c_part - (coarse.d + fine.d);
    const double r = a_part + c;
    const double r2 = r * r;
    const double q = (0.5 + r * kInverseFactorial[3].hi) + r2 * kInverseFactorial[4].hi;
    const double s = a_part + (c + r2 * q);
    const double scale = PowerOfTwo(static_cast<int>(n >> 12) - 1);
    const double tt = coarse.t * fine.t;
    t = tt * scale;
    b = (tt * s) * scale;
  };
  HalfExps h;
  half_exp(k, reduced, -second, h.plus, h.plus_low);
  half_exp(-k, -reduced, second, h.minus, h.minus_low);
  return h;
}

// The hyperbolic functions' fast bounds, relative to the sum of e^a / 2
// and e^-a / 2 (sinh, cosh) or to the result (tanh). Each exponential is
// within 2^-64.97 of itself; the low parts (below 2^-12 of their exact
// parts) are added with two roundings of 2^-66 each, and the test's own
// rounding adds 2^-66: 2^-63.9 in all.
constexpr double kHyperbolicFastError = 0x1.6a09e667f3bcdp-64;  // 2^-63.5
// tanh a = (E - 1) / (E + 1) with E = e^2a: E's relative error (2^-64.97)
// becomes 2E / (E^2 - 1) <= 2 / (E - 1) times as much in the quotient; E - 1
// is an exact pair, E + 1's low part rounds within 2^-66 of it, and the
// division adds 2^-75.9. So q is within q (2^-63.97 / (E - 1) + 2^-65.9) =
// 2^-63.97 / (E + 1) + 2^-65.9 q: kTanhFastError times those, with room
// for 1 / d.hi's rounding.
constexpr double kTanhFastError = 0x1p-63;

// For 2^-27 <= |x| < 2^-5 (z = x^2 < 2^-10), sinh x = x + x z P(z) and
// tanh x = x + x z Q(z) with the Taylor coefficients rounded: P's rest is
// below 2^-75 of the result (the first term left out, z^5/11!), Q's below
// 2^-79 (z^7 times 929569/638512875). Their evaluation in plain double
// leaves x z P within five roundings (2^-50.7) of itself, x z Q within six
// (2^-50.4), which are at most z/6 < 2^-12.58 of the result (z/3 <
// 2^-11.58), and the test's own rounding of t +- error adds 2^-65.6: within
// 2^-63.0 (sinh) and 2^-61.9 (tanh) of the result, relative.
constexpr double kSmallSinhError = 0x1.6a09e667f3bcdp-63;  // 2^-62.5
constexpr double kSmallTanhError = 0x1.6a09e667f3bcdp-62;  // 2^-61.5

[[gnu::always_inline]] inline double SmallSinhTerm(double x) {
  const double z = x * x;
  const double p = (1.0 / 6.0) + z * ((1.0 / 120.0) + z * ((1.0 / 5040.0) + z * (1.0 / 362880.0)));
  return x * (z * p);
}

[[gnu::always_inline]] inline double SmallTanhTerm(double x) {
  const double z = x * x;
  const double z2 = z * z;
  const double q =
      ((-1.0 / 3.0) + z * (2.0 / 15.0)) + z2 * (((-17.0 / 315.0) + z * (62.0 / 2835.0)) +
                                                z2 * ((-1382.0 / 155925.0) + z * (21844.0 / 6081075.0)));
  return x * (z * q);
}

}  // namespace

// x^y for positive normal x: z = y ln x, with y and the logarithm's first
// part each split in 26 bits and the rest, so that the first parts'
// product is exact and the others are below 2^-24 |z|: their three
// additions round within 2^-75.4 |z|. The logarithm's 2^-66.9 becomes y
// 2^-66.9 in z. Both become relative errors of the result, and absolute ones
// of t + b (below 2) twice as large.
double Power(double x, double y) {
  using namespace detail;
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  if (IsPositiveNormal(bits)) {
    const PowerLn l = PowerLnOf(bits);
    constexpr uint64_t kTop = ~((1ULL << 27) - 1);
    const double y_top = std::bit_cast<double>(std::bit_cast<uint64_t>(y) & kTop);
    const double a_top = std::bit_cast<double>(std::bit_cast<uint64_t>(l.a) & kTop);
    const double y_rest = y - y_top;
    const double a_rest = l.a - a_top;
    const Dd z = FastTwoSum(y_top * a_top, (y_top * a_rest + y_rest * l.a) + y * l.b);
    if (Magnitude(z.hi) < 707.0) {
      const FastExpResult f = FastExpOf(z.hi, z.lo);
      const double error = kExpFastError + (Magnitude(y) * 0x1p-65 + Magnitude(z.hi) * 0x1p-74);
      double v;
      if (SumRoundsSurely(f.t, f.b, error, v)) return TimesPowerOfTwo(v, f.e);
    }
  }
  return SlowPower(x, y);
}

// sinh a = e^a / 2 - e^-a / 2, the difference of the exact parts an exact
// pair (the first is at least 1/2, the second at most), for 1/32 <= a < 700.
// The bound is absolute, relative to the sum: the difference loses coth a
// of it to cancellation, so below 1/32 the series takes over.
double Sinh(double x) {
  using namespace detail;
  const double a = Magnitude(x);
  double v;
  if (a < 0x1p-5) {
    if (a >= 0x1p-27 && SumRoundsSurely(x, SmallSinhTerm(x), kSmallSinhError * x, v)) return v;
  } else if (a < 700.0) {
    const HalfExps h = HalfExpsOf(a);
    const Dd s = FastTwoSum(h.plus, -h.minus);
    if (SumRoundsSurely(s.hi, s.lo + (h.plus_low - h.minus_low), kHyperbolicFastError * (h.plus + h.minus),
                        v)) {
      return WithSignOf(v, x);
    }
  }
  return SlowSinh(x);
}

// cosh a = e^a / 2 + e^-a / 2, for 2^-27 <= a < 700 (the first is at least
// 1/2, the second at most, so their sum is an exact pair).
double Cosh(double x) {
  using namespace detail;
  const double a = Magnitude(x);
  if (a >= 0x1p-27 && a < 700.0) {
    const HalfExps h = HalfExpsOf(a);
    const Dd s = FastTwoSum(h.plus, h.minus);
    double v;
    if (SumRoundsSurely(s.hi, s.lo + (h.plus_low + h.minus_low), kHyperbolicFastError * s.hi, v)) return v;
  }
  return SlowCosh(x);
}

// tanh a = (E - 1) / (E + 1), E = e^2a, for 1/32 <= a < 18: E - 1 and E + 1
// as exact pairs (1 < E < 2^52, so E - 1 is exact: both are multiples of
// E's ulp, and it is at least E/2; and it is larger than E's low part),
// their low parts added once. Below 1/32, where the bound grows as 1/a,
// the test would fail too often: the series takes over; from 18 on, the
// older evaluation (nearly all its results are 1 or its neighbour).
double Tanh(double x) {
  using namespace detail;
  const double a = Magnitude(x);
  double v;
  if (a < 0x1p-5) {
    if (a >= 0x1p-27 && SumRoundsSurely(x, SmallTanhTerm(x), kSmallTanhError * x, v)) return v;
  } else if (a < 18.0) {
    const FastExpResult f = FastExpOf(2.0 * a, 0.0);
    const double scale = PowerOfTwo(static_cast<int>(f.e));
    const double e = f.t * scale;
    const double e_low = f.b * scale;
    const Dd n = FastTwoSum(e - 1.0, e_low);
    const Dd d0 = FastTwoSum(e, 1.0);
    const Dd d = FastTwoSum(d0.hi, d0.lo + e_low);
    // n / d: q from the reciprocal, and the remainder n - q d from q d.hi
    // in four products of 26- and 27-bit halves, three of them exact, the
    // first near n.hi (so n.hi less it is exact too), the others below
    // 2^-24 |n|: their roundings leave the remainder within 2^-76 |n|, and
    // q plus its quotient within 2^-75.9 of n / d.
    const double inverse = 1.0 / d.hi;
    const double q = n.hi * inverse;
    const double q_top = Top26(q);
    const double d_top = Top26(d.hi);
    const double q_rest = q - q_top;
    const double d_rest = d.hi - d_top;
    const double remainder =
        ((((n.hi - q_top * d_top) - (q_top * d_rest + q_rest * d_top)) - q_rest * d_rest) + n.lo) - q * d.lo;
    const double error = kTanhFastError * (inverse + 0.25 * q);
    if (SumRoundsSurely(q, remainder * inverse, error, v)) return WithSignOf(v, x);
  }
  return SlowTanh(x);
}

}  // namespace quirnel::math
