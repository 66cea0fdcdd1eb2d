// elementary-accuracy: how far each elementary standard function is from
// the exact result, on random arguments per range, against MPFR at 200 bits:
// the largest error in ulps and the share of correctly rounded results.
//   elementary-accuracy [arguments per range, default 1000000]
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "engine/standard_functions.h"

namespace {

using UnaryMpfr = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using BinaryMpfr = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// A logarithmic range needs both ends nonzero and of the same sign, because Draw takes the
// logarithm of their magnitudes and the sign from `lo`.
struct Range {
  double lo, hi;
  bool logarithmic;
};

// `worst` is in ulps, and 1e9 in it marks a wrong answer where no ulp can be measured. `worst_at2`
// is the second argument and stays 0 for functions of one.
struct Tally {
  double worst = 0.0;
  double worst_at = 0.0, worst_at2 = 0.0;
  long correct = 0;
  long total = 0;
};

// Error of `got` in ulps of the correctly rounded result, from the exact value.
void Count(Tally& t, double got, mpfr_srcptr exact, double a, double b) {
  const double want = mpfr_get_d(exact, MPFR_RNDN);
  ++t.total;
  // A NaN differs from itself, so the second test accepts a NaN where a NaN is wanted. Zeros of
  // either sign compare equal.
  if (got == want || (got != got && want != want)) {
    ++t.correct;
  }
  // Zero, infinity and NaN give no useful spacing to divide by. A wrong answer here scores 1e9,
  // and later ones leave the recorded arguments alone.
  if (!std::isfinite(want) || want == 0.0) {
    if (got != want && !(got != got && want != want) && t.worst < 1e9) {
      t.worst = 1e9;
      t.worst_at = a;
      t.worst_at2 = b;
    }
    return;
  }
  mpfr_t d;
  mpfr_init2(d, 200);
  // The difference is taken from the 200-bit value and not from `want`, which would give whole
  // ulps only. A correctly rounded result therefore still shows its error of up to half an ulp.
  mpfr_sub_d(d, exact, got, MPFR_RNDN);
  const double aw = std::fabs(want);
  // The ulp is the gap to the next double above, 2^-52 for a result of 1. Above the largest double
  // comes infinity, so there the gap below is used.
  double ulp = std::nextafter(aw, std::numeric_limits<double>::infinity()) - aw;
  if (std::isinf(ulp)) ulp = aw - std::nextafter(aw, 0.0);
  const double e = std::fabs(mpfr_get_d(d, MPFR_RNDN)) / ulp;
  mpfr_clear(d);
  if (e > t.worst) {
    t.worst = e;
    t.worst_at = a;
    t.worst_at2 = b;
  }
}

// A logarithmic range gives each power of ten the same share: in 1e-300 to 1e300, u = 0.5 lands
// near 1. For -1e100 to -1e-100 the magnitude runs downwards as u grows, and u = 0.5 gives about
// -1.
double Draw(std::mt19937_64& g, const Range& r) {
  const double u = std::uniform_real_distribution<double>(0.0, 1.0)(g);
  if (!r.logarithmic) return r.lo + u * (r.hi - r.lo);
  const double sign = r.lo < 0 ? -1.0 : 1.0;
  const double lo = std::fabs(r.lo), hi = std::fabs(r.hi);
  return sign * std::exp(std::log(lo) + u * (std::log(hi) - std::log(lo)));
}

// The arguments are printed in hexadecimal with %a, so the worst case can be fed back exactly.
void Print(const char* name, const Tally& t) {
  std::printf("%-8s max %.3f ulp (at %a, %a)  correctly rounded %.5f %%  (%ld)\n", name, t.worst, t.worst_at,
              t.worst_at2, 100.0 * t.correct / t.total, t.total);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quirnel;
  // The count is per range: by default a function of one argument is tried 3,000,000 times and a
  // function of two 2,000,000 times.
  const long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  struct Unary {
    const char* name;
    double (*ours)(double);
    UnaryMpfr exact;
    Range ranges[3];
  };
  // Exp runs from results near the smallest subnormal, at -745, to just below overflow, which
  // starts near 709.78. The ranges up to 1e300 make the trigonometric functions reduce huge
  // arguments.
  const Unary unary[] = {
      {"Exp", math::Exp, mpfr_exp, {{-1, 1, false}, {-745, 709.7, false}, {1e-20, 1e-3, true}}},
      {"Ln", math::Ln, mpfr_log, {{0.5, 2, false}, {1e-300, 1e300, true}, {1 - 1e-3, 1 + 1e-3, false}}},
      {"Log2", math::Log2, mpfr_log2, {{0.5, 2, false}, {1e-300, 1e300, true}, {1 - 1e-3, 1 + 1e-3, false}}},
      {"Log10",
       math::Log10,
       mpfr_log10,
       {{0.5, 2, false}, {1e-300, 1e300, true}, {1 - 1e-3, 1 + 1e-3, false}}},
      {"Sin", math::Sin, mpfr_sin, {{-4, 4, false}, {1e-8, 1e6, true}, {1e6, 1e300, true}}},
      {"Cos", math::Cos, mpfr_cos, {{-4, 4, false}, {1e-8, 1e6, true}, {1e6, 1e300, true}}},
      {"Tan", math::Tan, mpfr_tan, {{-4, 4, false}, {1e-8, 1e6, true}, {1e6, 1e300, true}}},
      {"ArcSin", math::ArcSin, mpfr_asin, {{-1, 1, false}, {1e-10, 1, true}, {0.9, 1, false}}},
      {"ArcCos", math::ArcCos, mpfr_acos, {{-1, 1, false}, {1e-10, 1, true}, {0.9, 1, false}}},
      {"ArcTan", math::ArcTan, mpfr_atan, {{-4, 4, false}, {1e-10, 1e20, true}, {-1, 1, false}}},
      {"Sinh", math::Sinh, mpfr_sinh, {{-1, 1, false}, {1e-10, 710, true}, {-30, 30, false}}},
      {"Cosh", math::Cosh, mpfr_cosh, {{-1, 1, false}, {1e-10, 710, true}, {-30, 30, false}}},
      {"Tanh", math::Tanh, mpfr_tanh, {{-1, 1, false}, {1e-10, 25, true}, {-5, 5, false}}},
  };
  // The fixed seed makes runs repeatable. All functions share this one generator, so a change to
  // the count, the ranges or the order of the tables changes the arguments of what follows.
  std::mt19937_64 g(20270102);
  mpfr_t x, y, r;
  mpfr_inits2(200, r, nullptr);
  // 53 bits hold any double, so setting x and y does not round and MPFR sees the same arguments as
  // the function under test.
  mpfr_inits2(53, x, y, nullptr);
  for (const Unary& f : unary) {
    Tally t;
    for (const Range& range : f.ranges) {
      for (long i = 0; i < n; ++i) {
        const double a = Draw(g, range);
        mpfr_set_d(x, a, MPFR_RNDN);
        f.exact(r, x, MPFR_RNDN);
        Count(t, f.ours(a), r, a, 0.0);
      }
    }
    Print(f.name, t);
  }
  struct Binary {
    const char* name;
    double (*ours)(double, double);
    BinaryMpfr exact;
    Range first[2], second[2];
  };
  // Ranges pair up by index: `first[k]` goes with `second[k]`, each drawn on its own. The bases of
  // Power are never negative. ArcTan2 takes y first, and its second pair has y > 0 and x < 0, so
  // the angles lie between pi/2 and pi.
  const Binary binary[] = {
      {"Power",
       math::Power,
       mpfr_pow,
       {{0, 10, false}, {1e-3, 1e3, true}},
       {{-5, 5, false}, {-30, 30, false}}},
      {"ArcTan2",
       math::ArcTan2,
       mpfr_atan2,
       {{-10, 10, false}, {1e-100, 1e100, true}},
       {{-10, 10, false}, {-1e100, -1e-100, true}}},
  };
  for (const Binary& f : binary) {
    Tally t;
    for (int k = 0; k < 2; ++k) {
      for (long i = 0; i < n; ++i) {
        const double a = Draw(g, f.first[k]);
        const double b = Draw(g, f.second[k]);
        mpfr_set_d(x, a, MPFR_RNDN);
        mpfr_set_d(y, b, MPFR_RNDN);
        f.exact(r, x, y, MPFR_RNDN);
        Count(t, f.ours(a, b), r, a, b);
      }
    }
    Print(f.name, t);
  }
  mpfr_clears(x, y, r, nullptr);
}
