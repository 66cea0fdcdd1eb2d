// The predeclared functions and host values: results in both execution
// forms, errors, hiding by a script's own names, and the elementary
// functions' accuracy against MPFR.
#include "engine/standard_functions.h"

#include <gtest/gtest.h>
#if QUIRNEL_HAVE_MPFR
#include <mpfr.h>
#endif

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/script.h"
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

// `Data := expression` on input `x`, natively and interpreted; both must agree.
double RunScript(const std::string& expression, double x) {
  base::Result<Script> s = Compile(std::string(kHeader) + "begin Data := " + expression + " end;");
  EXPECT_TRUE(s.Ok()) << expression << ": " << s.error().Message();
  if (!s.Ok()) return kNaN;
  Script interpreted = *s;
  interpreted.compiled.native.reset();
  const double native = s->Sample(0, x);
  const double slow = interpreted.Sample(0, x);
  EXPECT_EQ(Bits(native), Bits(slow)) << expression << " at " << x;
  return native;
}

struct FunctionCase {
  const char* expression;
  double input;
  double result;  // the input itself where the result may not be stored
};

TEST(StandardFunctions, GiveTheirResultsInBothForms) {
  const FunctionCase cases[] = {
      {"Abs(Data)", -2.5, 2.5},
      {"Abs(Data)", -0.0, 0.0},
      {"Sqr(Data)", -3.0, 9.0},
      {"Sqrt(Data)", 2.25, 1.5},
      {"Sqrt(Data)", -1.0, -1.0},  // not-a-number: the sample passes through
      {"Exp(Data)", 0.0, 1.0},
      {"Ln(Data)", 1.0, 0.0},
      {"Ln(Data)", 0.0, 0.0},  // minus infinity passes through
      {"Log10(Data)", 1000.0, 3.0},
      {"Log2(Data)", 0.125, -3.0},
      {"Power(Data, 0.5)", 16.0, 4.0},
      {"Power(Data, 0)", kInf, 1.0},
      {"Sin(Data)", 0.0, 0.0},
      {"Cos(Data)", 0.0, 1.0},
      {"Tan(Data)", 0.0, 0.0},
      {"ArcSin(Data)", 1.0, 1.5707963267948966},
      {"ArcSin(Data)", 2.0, 2.0},
      {"ArcCos(Data)", 1.0, 0.0},
      {"ArcTan(Data)", kInf, 1.5707963267948966},
      {"ArcTan(Data * 1e308 * 10)", 1.0, 1.5707963267948966},
      {"ArcTan2(Data, -1)", 0.0, 3.141592653589793},
      {"ArcTan2(-1, Data)", 0.0, -1.5707963267948966},
      {"Sinh(Data)", 0.0, 0.0},
      {"Cosh(Data)", 0.0, 1.0},
      {"Tanh(Data)", 1000.0, 1.0},
      {"Tanh(Data)", -1000.0, -1.0},
      {"Floor(Data)", -0.5, -1.0},
      {"Ceil(Data)", -0.5, -0.0},
      {"Round(Data)", 0.5, 0.0},
      {"Round(Data)", 1.5, 2.0},
      {"Round(Data)", 2.5, 2.0},
      {"Round(Data)", -2.5, -2.0},
      {"Round(Data)", -0.4, -0.0},
      {"Round(Data)", 4503599627370495.5, 4503599627370496.0},
      {"Trunc(Data)", -1.7, -1.0},
      {"Int(Data)", 1.7, 1.0},
      {"Frac(Data)", -1.75, -0.75},
      {"Frac(Data)", kInf, kInf},
      {"Frac(Data)", -3.0, -0.0},  // the sign of x, also for whole numbers
      {"Frac(Data)", 3.0, 0.0},
      {"Frac(Data)", -0.0, -0.0},
      {"Frac(Data)", -1e300, -0.0},
      {"Frac(Data)", -0.25, -0.25},
      {"Sign(Data)", -3.0, -1.0},
      {"Sign(Data)", 0.25, 1.0},
      {"Sign(Data)", -0.0, 0.0},
      {"Sign(Data * 0 * 1e308 * 1e308)", 1.0, 0.0},  // not-a-number gives 0
      {"Min(Data, 2)", 3.0, 2.0},
      {"Min(Data, 2)", -3.0, -3.0},
      {"Max(Data, 2)", 3.0, 3.0},
      {"Max(0, Data)", -0.0, -0.0},
      {"EnsureRange(Data, -1, 1)", 5.0, 1.0},
      {"EnsureRange(Data, -1, 1)", -5.0, -1.0},
      {"EnsureRange(Data, -1, 1)", 0.25, 0.25},
      {"EnsureRange(Data, 1, -1)", 0.0, -1.0},
      {"Pi", 0.0, 3.141592653589793},
      {"Sin(Pi / 2) + Cos(0) * Max(Data, Min(1, 2))", 0.5, 2.0},
  };
  for (const FunctionCase& c : cases) {
    EXPECT_EQ(Bits(RunScript(c.expression, c.input)), Bits(c.result)) << c.expression << " at " << c.input;
  }
}

TEST(StandardFunctions, AreHiddenByTheScriptsOwnNames) {
  // A global, a local and a parameter named like predeclared ones.
  base::Result<Script> s = Compile(
      "var Sin, Tempo : Double;\nprocedure VSTProcessSample(Pi : Integer; var Data : Double);\nvar Max : "
      "Double;\n"
      "begin Sin := 2; Tempo := Sin + 1; Max := 4; Data := Sin * Tempo + Max + Pi end;");
  ASSERT_TRUE(s.Ok()) << s.error().Message();
  EXPECT_EQ(s->Sample(1, 0.0), 11.0);
  EXPECT_TRUE(s->host_cells.empty());
  // A call of a user's variable keeps the error it gives without functions.
  base::Result<Script> call =
      Compile("var Sin : Double;\n" + std::string(kHeader) + "begin Data := Sin(1) end;");
  ASSERT_FALSE(call.Ok());
  EXPECT_EQ(call.error().Message(), "3:18: expected \";\", found \"(\"");
}

TEST(HostValues, AdvancePerFrameWhilePlaying) {
  base::Result<Script> s =
      Compile(std::string(kHeader) +
              "begin if Channel = 0 then Data := SamplePosition else Data := BeatPosition end;");
  ASSERT_TRUE(s.Ok()) << s.error().Message();
  for (bool native : {true, false}) {
    Script run = *s;
    if (!native) run.compiled.native.reset();
    run.SetHost(HostState{48000.0, 120.0, true, 1000.0, 8.0, 4.0, 4.0});
    double frames[8] = {};
    run.SampleBlock(frames, frames, 2);
    run.SampleBlock(frames + 4, frames + 4, 2);
    const double beat = 120.0 / (60.0 * 48000.0);
    const double want[8] = {1000, 8, 1001, 8 + beat, 1002, 8 + 2 * beat, 1003, 8 + 3 * beat};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(frames[i], want[i]) << i << (native ? " native" : " interpreted");
    run.SetHost(HostState{48000.0, 120.0, false, 50.0, 2.0, 4.0, 4.0});
    run.SampleBlock(frames, frames, 2);
    EXPECT_EQ(frames[2], 50.0) << "stopped: the position stays";
    EXPECT_EQ(frames[3], 2.0);
  }
}

TEST(HostValues, HaveDocumentedDefaults) {
  base::Result<Script> s =
      Compile(std::string(kHeader) +
              "begin Data := SampleRate + Tempo * 10 + Playing + SamplePosition + BeatPosition + "
              "TimeSigNumerator * 1000000 + TimeSigDenominator * 100000000 end;");
  ASSERT_TRUE(s.Ok()) << s.error().Message();
  EXPECT_EQ(s->Sample(0, 0.0), 48000.0 + 1200.0 + 4000000.0 + 400000000.0);
}

// The functions' error-free transformations need every product rounded
// before it is added; a build that fuses them changes results silently.
TEST(StandardFunctions, AreCompiledWithoutFusedMultiplyAdd) {
  volatile double a = 1.0 + 0x1p-27;
  volatile double b = 1.0 + 0x1p-26;
  EXPECT_EQ(math::detail::ProductThenDifference(a, b), 0.0);
}

// A host may call with another rounding mode, or with flush-to-zero, left
// on: block entry computes the bits it computes in the default mode, both
// forms, and hands the host its mode back.
TEST(StandardFunctions, GiveTheSameBitsWhateverModeTheHostLeft) {
  base::Result<Script> s = Compile(std::string(kHeader) +
                                   "begin Data := Sin(Data * 7) + Exp(Data) * Power(Data + 2, 1.37) + "
                                   "ArcTan2(Data, 0.3) / 3 + Tanh(Data) * Ln(Data + 4) + Data * 1e-310 end;");
  ASSERT_TRUE(s.Ok()) << s.error().Message();
  std::vector<double> in(64);
  for (size_t i = 0; i < in.size(); ++i) in[i] = -1.0 + 2.0 * static_cast<double>(i) / 63.0 + 1e-3;
  auto run = [&](bool native) {
    Script r = *s;
    if (!native) r.compiled.native.reset();
    std::vector<double> out(in.size());
    r.SampleBlock(in.data(), out.data(), in.size() / 2);
    return out;
  };
  const std::vector<double> want = run(true);
  EXPECT_EQ(run(false), want);
  struct Mode {
    const char* name;
    int rounding;
    bool flush;
  };
  const Mode modes[] = {{"upward", FE_UPWARD, false},
                        {"downward", FE_DOWNWARD, false},
                        {"toward zero", FE_TOWARDZERO, false},
                        {"flush to zero", FE_TONEAREST, true}};
  for (const Mode& m : modes) {
#if defined(__x86_64__)
    const unsigned saved_csr = _mm_getcsr();
    if (m.flush) _mm_setcsr(saved_csr | 0x8040);
#else
    if (m.flush) continue;
#endif
    ASSERT_EQ(std::fesetround(m.rounding), 0);
    const std::vector<double> native = run(true);
    const std::vector<double> interpreted = run(false);
    EXPECT_EQ(std::fegetround(), m.rounding) << m.name << ": the host's mode comes back";
#if defined(__x86_64__)
    EXPECT_EQ(_mm_getcsr() & 0x8040, m.flush ? 0x8040u : 0u) << m.name;
    _mm_setcsr(saved_csr);
#endif
    std::fesetround(FE_TONEAREST);
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(Bits(native[i]), Bits(want[i])) << m.name << " native at " << in[i];
      EXPECT_EQ(Bits(interpreted[i]), Bits(want[i])) << m.name << " interpreted at " << in[i];
    }
  }
}

// MPFR, the reference for the accuracy tests, has no build for Windows: the
// Windows suite checks the exact and special results only.
#if QUIRNEL_HAVE_MPFR

// Within one ulp of the correctly rounded result, over a sweep of each
// function's domain.
TEST(StandardFunctions, ElementaryOnesAreWithinOneUlpOfMpfr) {
  using UnaryMpfr = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  struct Elementary {
    const char* name;
    double (*ours)(double);
    UnaryMpfr exact;
    double lo, hi;
  };
  const Elementary functions[] = {
      {"exp", math::Exp, mpfr_exp, -700, 700},           {"ln", math::Ln, mpfr_log, 1e-300, 1e300},
      {"log10", math::Log10, mpfr_log10, 1e-300, 1e300}, {"log2", math::Log2, mpfr_log2, 1e-300, 1e300},
      {"sin", math::Sin, mpfr_sin, -1e4, 1e4},           {"cos", math::Cos, mpfr_cos, -1e4, 1e4},
      {"tan", math::Tan, mpfr_tan, -1e4, 1e4},           {"arcsin", math::ArcSin, mpfr_asin, -1, 1},
      {"arccos", math::ArcCos, mpfr_acos, -1, 1},        {"arctan", math::ArcTan, mpfr_atan, -1e6, 1e6},
      {"sinh", math::Sinh, mpfr_sinh, -700, 700},        {"cosh", math::Cosh, mpfr_cosh, -700, 700},
      {"tanh", math::Tanh, mpfr_tanh, -20, 20},
  };
  mpfr_t x, y;
  mpfr_init2(x, 53);
  mpfr_init2(y, 53);
  auto ulps_off = [](double got, double want) {
    if (got == want) return 0.0;
    return std::fabs(got - want) / std::fabs(std::nextafter(want, kInf) - want);
  };
  for (const Elementary& f : functions) {
    const bool logarithmic = f.lo > 0;
    double worst = 0.0;
    for (int i = 0; i <= 20000; ++i) {
      const double t = i / 20000.0;
      const double v = logarithmic ? std::exp(std::log(f.lo) + t * (std::log(f.hi) - std::log(f.lo)))
                                   : f.lo + t * (f.hi - f.lo);
      mpfr_set_d(x, v, MPFR_RNDN);
      f.exact(y, x, MPFR_RNDN);
      worst = std::max(worst, ulps_off(f.ours(v), mpfr_get_d(y, MPFR_RNDN)));
    }
    EXPECT_LE(worst, 1.0) << f.name;
  }
  double worst = 0.0;
  for (int i = 0; i < 4000; ++i) {
    const double a = 0.001 + i * 0.01;
    const double b = -30.0 + i * 0.015;
    mpfr_t e;
    mpfr_init2(e, 53);
    mpfr_set_d(x, a, MPFR_RNDN);
    mpfr_set_d(e, b, MPFR_RNDN);
    mpfr_pow(y, x, e, MPFR_RNDN);
    worst = std::max(worst, ulps_off(math::Power(a, b), mpfr_get_d(y, MPFR_RNDN)));
    mpfr_atan2(y, e, x, MPFR_RNDN);
    worst = std::max(worst, ulps_off(math::ArcTan2(b, a), mpfr_get_d(y, MPFR_RNDN)));
    mpfr_clear(e);
  }
  EXPECT_LE(worst, 1.0) << "power, arctan2";
  mpfr_clear(x);
  mpfr_clear(y);
}

// Distance in ulps from the correctly rounded result, which MPFR gives from a
// wider result (so subnormal results are rounded once, like ours).
class ElementaryAccuracy : public ::testing::Test {
 protected:
  using UnaryMpfr = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  using BinaryMpfr = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

  ElementaryAccuracy() {
    mpfr_inits2(53, x_, y_, nullptr);
    mpfr_init2(exact_, 128);
  }
  ~ElementaryAccuracy() override { mpfr_clears(x_, y_, exact_, nullptr); }

  static double UlpsOff(double got, double want) {
    if (Bits(got) == Bits(want) || (got != got && want != want)) return 0.0;
    if (!std::isfinite(got) || !std::isfinite(want)) return kInf;
    const double a = std::fabs(want);
    return std::fabs(got - want) / (std::nextafter(a, kInf) - a);
  }
  double Off(double (*ours)(double), UnaryMpfr exact, double v) {
    mpfr_set_d(x_, v, MPFR_RNDN);
    exact(exact_, x_, MPFR_RNDN);
    return UlpsOff(ours(v), mpfr_get_d(exact_, MPFR_RNDN));
  }
  double Off(double (*ours)(double, double), BinaryMpfr exact, double a, double b) {
    mpfr_set_d(x_, a, MPFR_RNDN);
    mpfr_set_d(y_, b, MPFR_RNDN);
    exact(exact_, x_, y_, MPFR_RNDN);
    return UlpsOff(ours(a, b), mpfr_get_d(exact_, MPFR_RNDN));
  }

  mpfr_t x_, y_, exact_;
};

// The hard places: tiny and huge arguments, subnormals, near 1 for the
// logarithms, the overflow and underflow thresholds, and the doubles nearest
// multiples of pi/2 (up to 1e300, where the reduction needs the bits of 2/pi).
TEST_F(ElementaryAccuracy, WithinOneUlpWhereArgumentsAreHard) {
  struct Region {
    const char* name;
    double (*ours)(double);
    UnaryMpfr exact;
    double center;
    double width;  // relative to the center, or absolute for a center of 0
  };
  constexpr double kMin = std::numeric_limits<double>::denorm_min();
  const Region regions[] = {
      {"exp near 0", math::Exp, mpfr_exp, 0.0, 1e-10},
      {"exp at overflow", math::Exp, mpfr_exp, 709.782712893384, 1e-12},
      {"exp into subnormals", math::Exp, mpfr_exp, -720.0, 0.04},
      {"exp at underflow", math::Exp, mpfr_exp, -745.1332191019411, 1e-12},
      {"ln near 1", math::Ln, mpfr_log, 1.0, 1e-9},
      {"ln of subnormals", math::Ln, mpfr_log, 1e-310, 0.9},
      {"ln of huge", math::Ln, mpfr_log, 1e308, 0.5},
      {"log10 near 1", math::Log10, mpfr_log10, 1.0, 1e-12},
      {"log2 near 1", math::Log2, mpfr_log2, 1.0, 1e-14},
      {"log2 of subnormals", math::Log2, mpfr_log2, 100 * kMin, 0.9},
      {"sin tiny", math::Sin, mpfr_sin, 0.0, 1e-7},
      {"sin near pi", math::Sin, mpfr_sin, 3.141592653589793, 1e-14},
      {"sin near 1e6 pi/2", math::Sin, mpfr_sin, 1570796.3267948966, 1e-15},
      {"sin huge", math::Sin, mpfr_sin, 1e300, 1e-3},
      {"cos near pi/2", math::Cos, mpfr_cos, 1.5707963267948966, 1e-14},
      {"cos near 1e22", math::Cos, mpfr_cos, 1e22, 1e-12},
      {"cos huge", math::Cos, mpfr_cos, 1.7e308, 1e-3},
      {"tan near pi/2", math::Tan, mpfr_tan, 1.5707963267948966, 1e-14},
      {"tan near 3e5 pi", math::Tan, mpfr_tan, 942477.79607693792, 1e-15},
      {"tan huge", math::Tan, mpfr_tan, 1e300, 1e-3},
      {"arcsin near 1", math::ArcSin, mpfr_asin, 1.0, 1e-10},
      {"arccos near 1", math::ArcCos, mpfr_acos, 1.0, 1e-12},
      {"arccos near -1", math::ArcCos, mpfr_acos, -1.0, 1e-12},
      {"arctan tiny", math::ArcTan, mpfr_atan, 0.0, 1e-8},
      {"arctan huge", math::ArcTan, mpfr_atan, 1e17, 0.9},
      {"sinh near 0", math::Sinh, mpfr_sinh, 0.0, 1e-6},
      {"sinh at overflow", math::Sinh, mpfr_sinh, 710.4758600739439, 1e-12},
      {"cosh at overflow", math::Cosh, mpfr_cosh, 710.4758600739439, 1e-12},
      {"tanh near 0", math::Tanh, mpfr_tanh, 0.0, 1e-6},
      {"tanh near 19", math::Tanh, mpfr_tanh, 19.0, 0.2},
  };
  for (const Region& r : regions) {
    double worst = 0.0;
    double where = 0.0;
    for (int i = -2000; i <= 2000; ++i) {
      const double t = i / 2000.0;
      double v = r.center == 0.0 ? t * r.width : r.center * (1.0 + t * r.width);
      if (i % 3 == 0) v = std::nextafter(v, i < 0 ? -kInf : kInf);
      const double e = Off(r.ours, r.exact, v);
      if (e > worst) {
        worst = e;
        where = v;
      }
    }
    EXPECT_LE(worst, 1.0) << r.name << " at " << where;
  }
  // The doubles nearest to multiples of pi/2, the worst arguments for the
  // reduction, from small to huge.
  mpfr_t half_pi, multiple;
  mpfr_inits2(2200, half_pi, multiple, nullptr);
  mpfr_const_pi(half_pi, MPFR_RNDN);
  mpfr_div_2ui(half_pi, half_pi, 1, MPFR_RNDN);
  std::vector<double> near_multiples = {std::ldexp(6381956970095103.0, 797)};  // the closest of all doubles
  for (int e = 1; e < 1020; e += 7) {
    mpfr_set_d(multiple, std::ldexp(1.0 + e / 1000.0, e), MPFR_RNDN);
    mpfr_div(multiple, multiple, half_pi, MPFR_RNDN);
    mpfr_round(multiple, multiple);
    mpfr_mul(multiple, multiple, half_pi, MPFR_RNDN);
    near_multiples.push_back(mpfr_get_d(multiple, MPFR_RNDN));
  }
  mpfr_clears(half_pi, multiple, nullptr);
  for (double v : near_multiples) {
    for (double a : {v, std::nextafter(v, 0.0), std::nextafter(v, kInf), -v}) {
      EXPECT_LE(Off(math::Sin, mpfr_sin, a), 1.0) << "sin at " << a;
      EXPECT_LE(Off(math::Cos, mpfr_cos, a), 1.0) << "cos at " << a;
      EXPECT_LE(Off(math::Tan, mpfr_tan, a), 1.0) << "tan at " << a;
    }
  }
}

TEST_F(ElementaryAccuracy, PowerAndArcTan2WithinOneUlpOverTheirRanges) {
  double worst = 0.0;
  double where_x = 0.0;
  double where_y = 0.0;
  auto check = [&](double (*ours)(double, double), BinaryMpfr exact, double a, double b) {
    const double e = Off(ours, exact, a, b);
    if (e > worst) {
      worst = e;
      where_x = a;
      where_y = b;
    }
  };
  for (int i = 0; i < 3000; ++i) {
    const double t = i / 3000.0;
    // Results from overflow down into the subnormals, and bases near 1 with
    // large exponents.
    const double base = std::exp(-700.0 + 1400.0 * t);
    check(math::Power, mpfr_pow, base,
          (i % 2 ? 1.0 : -1.0) * 740.0 / std::fabs(std::log(base)) * (0.2 + 0.8 * t));
    const double near1 = 1.0 + std::ldexp(i % 2 ? 1.0 : -1.0, -1 - i % 52) * (1.0 + t);
    check(math::Power, mpfr_pow, near1, 700.0 * (0.5 - t) / std::fabs(std::log(near1)));
    check(math::Power, mpfr_pow, -(0.5 + 4 * t), static_cast<double>(i % 101 - 50));
    // Quotients from tiny to huge, in all four quadrants, subnormals included.
    const double x = std::ldexp((i % 4 < 2 ? 1.0 : -1.0) * (1.0 + t), i % 2140 - 1074);
    const double y = std::ldexp((i % 2 ? 1.0 : -1.0) * (2.0 - t), (i * 37) % 2140 - 1074);
    check(math::ArcTan2, mpfr_atan2, y, x);
    check(math::ArcTan2, mpfr_atan2, y, std::ldexp(y, i % 140 - 70) * (i % 3 ? 1.0 : -1.5));
  }
  EXPECT_LE(worst, 1.0) << "at " << where_x << ", " << where_y;
}

// Arguments whose results lie so near a midpoint that only the accurate
// evaluation can round them, each found by a sweep that once failed there.
TEST_F(ElementaryAccuracy, CorrectlyRoundedWhereOnlyTheAccurateEvaluationDecides) {
  struct Case {
    const char* name;
    double (*ours)(double, double);
    BinaryMpfr exact;
    double a, b;
  };
  const Case cases[] = {
      // 2^-83 of the result above a midpoint, with arctan(1/8) in the reduction.
      {"arctan2", math::ArcTan2, mpfr_atan2, 0x1.3cd34f493cffp-1, 0x1.ebfe9f9ad78f8p+2},
      // within 2^-77 of a midpoint, beyond the fast evaluation's bound
      {"arctan2", math::ArcTan2, mpfr_atan2, -0x1.232561667392dp+3, 0x1.0bcb57b563d02p+3},
      {"arctan2", math::ArcTan2, mpfr_atan2, -0x1.03de5092a54a6p+2, 0x1.32903f5ebf7ap+3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Off(c.ours, c.exact, c.a, c.b), 0.0)
        << c.name << "(" << std::hexfloat << c.a << ", " << c.b << ")";
  }
  // The nearest to a midpoint (within 2^-20 ulp or so, the logarithm's 2^-11)
  // of two million random arguments each: far inside every fast bound.
  struct UnaryCase {
    const char* name;
    double (*ours)(double);
    UnaryMpfr exact;
    double a;
    bool symmetric;  // odd or even: -a is as hard
  };
  const UnaryCase unary_cases[] = {
      {"exp", math::Exp, mpfr_exp, 0x1.53dd6e3076864p+9, false},
      {"exp", math::Exp, mpfr_exp, 0x1.0ac4381be0d3cp+9, false},
      {"ln", math::Ln, mpfr_log, 0x1.cb9c49f5b6c1fp-2, false},
      {"ln", math::Ln, mpfr_log, 0x1.31f12db34923ep+0, false},
      {"log2", math::Log2, mpfr_log2, 0x1.e8feda75bdc95p-245, false},
      {"log2", math::Log2, mpfr_log2, 0x1.4330d6812e628p+779, false},
      {"log10", math::Log10, mpfr_log10, 0x1.1036658dad388p-987, false},
      {"log10", math::Log10, mpfr_log10, 0x1.0552c1829774cp+956, false},
      {"sinh", math::Sinh, mpfr_sinh, 0x1.3fa78f508d365p-3, true},
      {"sinh", math::Sinh, mpfr_sinh, 0x1.239c1f2909fe1p-4, true},
      {"cosh", math::Cosh, mpfr_cosh, 0x1.3c9b7f0dfabap+0, true},
      {"cosh", math::Cosh, mpfr_cosh, 0x1.f3b32b5d17106p-13, true},
      {"tanh", math::Tanh, mpfr_tanh, 0x1.1bd071eaec1a9p-6, true},
      {"tanh", math::Tanh, mpfr_tanh, 0x1.7c1a5520b0171p-1, true},
  };
  for (const UnaryCase& c : unary_cases) {
    for (double v : {c.a, c.symmetric ? -c.a : c.a}) {
      EXPECT_EQ(Off(c.ours, c.exact, v), 0.0) << c.name << "(" << std::hexfloat << v << ")";
    }
  }
  // The trigonometric functions' results closest to a midpoint among a few
  // million arguments, 2^-72 to 2^-80 of them away.
  const UnaryCase trigonometric_cases[] = {
      {"sin", math::Sin, mpfr_sin, 0x1.83b494de2cb2ep+2, false},
      {"sin", math::Sin, mpfr_sin, 0x1.a2b96a3bee72ep+2, false},
      {"sin", math::Sin, mpfr_sin, -0x1.7317433e4ef2dp+8, false},
      {"cos", math::Cos, mpfr_cos, 0x1.42132a20909ecp+1, false},
      {"cos", math::Cos, mpfr_cos, 0x1.9e8f76b57cfb4p+1, false},
      {"cos", math::Cos, mpfr_cos, 0x1.b6eb73697acc8p-3, false},
      {"tan", math::Tan, mpfr_tan, 0x1.7c55c201ca08fp+2, false},
      {"tan", math::Tan, mpfr_tan, -0x1.52366ef440033p+11, false},
      {"tan", math::Tan, mpfr_tan, -0x1.2cb1d9e1f23ffp+3, false},
      {"arcsin", math::ArcSin, mpfr_asin, 0x1.79927725b1ad8p-1, false},
      {"arcsin", math::ArcSin, mpfr_asin, 0x1.9e3fa8e830b31p-1, false},
      {"arcsin", math::ArcSin, mpfr_asin, 0x1.deb1b6b481974p-2, false},
      {"arccos", math::ArcCos, mpfr_acos, 0x1.d01dbbf1815aep-1, false},
      {"arccos", math::ArcCos, mpfr_acos, 0x1.39208333a1508p-3, false},
      {"arccos", math::ArcCos, mpfr_acos, -0x1.243cfb6190aa8p-4, false},
  };
  for (const UnaryCase& c : trigonometric_cases) {
    EXPECT_EQ(Off(c.ours, c.exact, c.a), 0.0) << c.name << "(" << std::hexfloat << c.a << ")";
  }
}

// Where the fast evaluations' reduced arguments are largest and their bounds
// tightest: halfway between the sine table's nodes (k + 1/2) pi/256, and
// arcsin's and arctan's nodes (j + 1/2)/64 (for arctan also their inverses
// and ratios of two arguments), with a few doubles either side, and arcsin's
// change of form at 1/2.
TEST_F(ElementaryAccuracy, TrigonometricCorrectlyRoundedBetweenTheirTablesNodes) {
  int failures = 0;
  auto check = [&](const char* name, double (*ours)(double), UnaryMpfr exact, double v) {
    for (int k = 0; k < 4; ++k) v = std::nextafter(v, 0.0);
    for (int k = 0; k < 9; ++k, v = std::nextafter(v, kInf)) {
      for (double a : {v, -v}) {
        if (Off(ours, exact, a) != 0.0 && ++failures <= 5) {
          ADD_FAILURE() << name << "(" << std::hexfloat << a << ") not correctly rounded";
        }
      }
    }
  };
  for (int k = 0; k < 2048; k += (k < 600 ? 1 : 97)) {
    const double v = (k + 0.5) * (3.141592653589793 / 256);
    check("sin", math::Sin, mpfr_sin, v);
    check("cos", math::Cos, mpfr_cos, v);
    check("tan", math::Tan, mpfr_tan, v);
  }
  for (int j = 0; j < 64; ++j) {
    const double v = (j + 0.5) / 64;
    check("arctan", math::ArcTan, mpfr_atan, v);
    check("arctan", math::ArcTan, mpfr_atan, 1 / v);
    if (j < 32) {
      check("arcsin", math::ArcSin, mpfr_asin, v);
      check("arccos", math::ArcCos, mpfr_acos, v);
      // t = sqrt((1 - a)/2) halfway between nodes
      check("arcsin", math::ArcSin, mpfr_asin, 1 - 2 * v * v);
      check("arccos", math::ArcCos, mpfr_acos, 1 - 2 * v * v);
    }
    for (const double x : {3.0, -0.7}) {
      const double y = v * x;
      if (Off(math::ArcTan2, mpfr_atan2, y, x) != 0.0 && ++failures <= 5) {
        ADD_FAILURE() << "arctan2(" << std::hexfloat << y << ", " << x << ") not correctly rounded";
      }
    }
  }
  check("arcsin", math::ArcSin, mpfr_asin, 0.5);
  check("arccos", math::ArcCos, mpfr_acos, 0.5);
}

// Below 2^-4, cosh a = 1 + c with c = a^2/2 + ...: where 1 + c lies close to
// a midpoint between doubles near 1, only the accurate evaluation can round
// it. The doubles nearest sqrt(2 (2m + 1) 2^-53) put 1 + a^2/2 within 2^-90
// or so of the midpoints 1 + (2m + 1) 2^-53 while m is small (beyond, a^4/24
// moves them away, and they are ordinary arguments).
TEST_F(ElementaryAccuracy, CoshCorrectlyRoundedWhereOnePlusItsSeriesNearsAMidpoint) {
  int failures = 0;
  for (int m = 0; m < 20000; m += (m < 40 ? 1 : 397)) {
    double v = std::sqrt(2.0 * (2 * m + 1) * 0x1p-53);
    for (int i = 0; i < 20; ++i) v = std::nextafter(v, 0.0);
    for (int i = 0; i <= 40; ++i, v = std::nextafter(v, kInf)) {
      if (Off(math::Cosh, mpfr_cosh, v) != 0.0 && ++failures <= 5) {
        ADD_FAILURE() << "cosh(" << std::hexfloat << v << ")";
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// tanh a for 17 <= a <= 22, where 1 - tanh a falls to a few ulps of 1 and
// e^2a passes 2^53 (beyond which e^2a - 1 is no longer exact).
TEST_F(ElementaryAccuracy, TanhCorrectlyRoundedWhereItNearsOne) {
  int failures = 0;
  for (int i = 0; i <= 5000; ++i) {
    const double a = 17.0 + 5.0 * i / 5000.0;
    for (double v : {a, -a}) {
      if (Off(math::Tanh, mpfr_tanh, v) != 0.0 && ++failures <= 3) {
        ADD_FAILURE() << "tanh(" << std::hexfloat << v << ") not correctly rounded";
      }
    }
  }
}

// Correctly rounded (MPFR with the double's exponent range, so subnormal
// results are rounded once) for 200 doubles on each side of the places where
// the functions change method or the result changes range: overflow and
// underflow thresholds, subnormal arguments and results, and the cut-offs
// for tiny arguments.
TEST_F(ElementaryAccuracy, CorrectlyRoundedAtThresholdsAndSubnormals) {
  struct Place {
    const char* name;
    double (*ours)(double);
    UnaryMpfr exact;
    double at;
  };
  constexpr double kMin = std::numeric_limits<double>::denorm_min();
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kNormal = std::numeric_limits<double>::min();
  const Place places[] = {
      {"exp", math::Exp, mpfr_exp, 709.782712893384},    // overflow
      {"exp", math::Exp, mpfr_exp, -708.3964185322641},  // into the subnormals
      {"exp", math::Exp, mpfr_exp, -745.1332191019411},  // to zero
      {"exp", math::Exp, mpfr_exp, -744.4400719213812},  // 2^-1074
      {"exp", math::Exp, mpfr_exp, kMin},
      {"exp", math::Exp, mpfr_exp, -kMin},
      {"exp", math::Exp, mpfr_exp, 707.0},  // the fast path's ends
      {"exp", math::Exp, mpfr_exp, -707.0},
      {"ln", math::Ln, mpfr_log, kMin},
      {"ln", math::Ln, mpfr_log, kNormal},
      {"ln", math::Ln, mpfr_log, kMax},
      {"ln", math::Ln, mpfr_log, 1.0},
      {"ln", math::Ln, mpfr_log, 1.4140625},  // where x's exponent becomes 0 or leaves it
      {"ln", math::Ln, mpfr_log, 0.70703125},
      {"log2", math::Log2, mpfr_log2, kMin},
      {"log2", math::Log2, mpfr_log2, kNormal},
      {"log2", math::Log2, mpfr_log2, 1.0},
      {"log2", math::Log2, mpfr_log2, 1.4140625},
      {"log2", math::Log2, mpfr_log2, 0.70703125},
      {"log10", math::Log10, mpfr_log10, kMin},
      {"log10", math::Log10, mpfr_log10, kMax},
      {"log10", math::Log10, mpfr_log10, 1.0},
      {"log10", math::Log10, mpfr_log10, 1.4140625},
      {"log10", math::Log10, mpfr_log10, 0.70703125},
      {"sin", math::Sin, mpfr_sin, kMin},
      {"sin", math::Sin, mpfr_sin, kNormal},
      {"sin", math::Sin, mpfr_sin, 0x1p-27},
      {"cos", math::Cos, mpfr_cos, 0x1p-27},
      {"cos", math::Cos, mpfr_cos, 0x1p-26},
      {"tan", math::Tan, mpfr_tan, 0x1p-27},
      {"tan", math::Tan, mpfr_tan, kMin},
      {"sin", math::Sin, mpfr_sin, 0x1p20},  // the end of the table's reduction
      {"cos", math::Cos, mpfr_cos, 0x1p20},
      {"tan", math::Tan, mpfr_tan, 0x1p20},
      {"arccos", math::ArcCos, mpfr_acos, 0x1p-55},
      {"arcsin", math::ArcSin, mpfr_asin, 1.0},
      {"arccos", math::ArcCos, mpfr_acos, 1.0},
      {"arctan", math::ArcTan, mpfr_atan, 1.0},
      {"arcsin", math::ArcSin, mpfr_asin, 0x1p-27},
      {"arcsin", math::ArcSin, mpfr_asin, kMin},
      {"arctan", math::ArcTan, mpfr_atan, 0x1p-27},
      {"arctan", math::ArcTan, mpfr_atan, 0x1p60},
      {"arctan", math::ArcTan, mpfr_atan, kNormal},
      {"sinh", math::Sinh, mpfr_sinh, 710.4758600739439},  // overflow
      {"sinh", math::Sinh, mpfr_sinh, 0x1p-27},
      {"sinh", math::Sinh, mpfr_sinh, 22.0},
      {"sinh", math::Sinh, mpfr_sinh, kMin},
      {"sinh", math::Sinh, mpfr_sinh, 0x1p-5},
      {"sinh", math::Sinh, mpfr_sinh, 700.0},
      {"cosh", math::Cosh, mpfr_cosh, 710.4758600739439},
      {"cosh", math::Cosh, mpfr_cosh, 0x1p-26},
      {"cosh", math::Cosh, mpfr_cosh, 0x1p-27},
      {"cosh", math::Cosh, mpfr_cosh, 0x1p-4},
      {"cosh", math::Cosh, mpfr_cosh, 22.0},
      {"cosh", math::Cosh, mpfr_cosh, 700.0},
      {"tanh", math::Tanh, mpfr_tanh, 0x1p-27},
      {"tanh", math::Tanh, mpfr_tanh, 22.0},
      {"tanh", math::Tanh, mpfr_tanh, 1.0},
      {"tanh", math::Tanh, mpfr_tanh, kMin},
      {"tanh", math::Tanh, mpfr_tanh, 0x1p-5},
  };
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
  mpfr_t want;
  mpfr_init2(want, 53);
  for (const Place& p : places) {
    int failures = 0;
    for (double sign : {1.0, -1.0}) {
      double v = p.at * sign;
      for (int i = 0; i < 200; ++i) v = std::nextafter(v, -sign * kInf);
      for (int i = 0; i <= 400; ++i, v = std::nextafter(v, sign * kInf)) {
        mpfr_set_d(x_, v, MPFR_RNDN);
        const int inexact = p.exact(want, x_, MPFR_RNDN);
        mpfr_subnormalize(want, mpfr_check_range(want, inexact, MPFR_RNDN), MPFR_RNDN);
        const double w = mpfr_get_d(want, MPFR_RNDN);
        const double got = p.ours(v);
        if (Bits(got) != Bits(w) && !(got != got && w != w) && ++failures <= 3) {
          ADD_FAILURE() << p.name << "(" << std::hexfloat << v << ") = " << got << ", correctly rounded "
                        << w;
        }
      }
    }
  }
  mpfr_clear(want);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
}

// The logarithms at both ends of every interval of their table (mantissas
// 1 + i/128, with a few doubles either side, in a few binades): there the
// reduced argument is at its largest and the fast evaluation's bound tightest.
TEST_F(ElementaryAccuracy, LogarithmsCorrectlyRoundedAtTheirTablesEdges) {
  struct Logarithm {
    const char* name;
    double (*ours)(double);
    UnaryMpfr exact;
  };
  const Logarithm logarithms[] = {
      {"ln", math::Ln, mpfr_log}, {"log2", math::Log2, mpfr_log2}, {"log10", math::Log10, mpfr_log10}};
  int failures = 0;
  for (const Logarithm& l : logarithms) {
    for (const double binade : {0x1p-1074, 0x1p-1030, 0x1p-1, 1.0, 0x1p1, 0x1p40, 0x1p1023}) {
      for (int i = 0; i <= 128; ++i) {
        double v = (1.0 + i / 128.0) * binade;
        if (binade < 0x1p-1022) v = (1 + i) * binade;  // the subnormals' own small mantissas
        if (!std::isfinite(v)) continue;
        for (int k = 0; k < 4; ++k) v = std::nextafter(v, 0.0);
        for (int k = 0; k < 9; ++k, v = std::nextafter(v, kInf)) {
          if (Off(l.ours, l.exact, v) != 0.0 && ++failures <= 3) {
            ADD_FAILURE() << l.name << "(" << std::hexfloat << v << ") not correctly rounded";
          }
        }
      }
    }
  }
}

// Power's results that are exactly halfway between two doubles (whole
// powers of odd bases with 54 significant bits, odd powers of square roots,
// halfway below the normal range), those just beside them, and the overflow
// and underflow thresholds.
TEST_F(ElementaryAccuracy, PowerCorrectlyRoundedAtTiesAndThresholds) {
  struct Case {
    double x, y;
  };
  std::vector<Case> cases = {
      {3, 34},           {5, 23},     {7, 19},          {-5, 23},         {9, 17},
      {3 * 0x1p-40, 34}, {0.5, 1075}, {2, -1075},       {0.5, 1074.5},    {3 * 0x1p-600, 2},
      {2, 1024},         {2, 1023.5}, {2, -1074},       {2, -1022.5},     {10, 308.25},
      {10, -323.5},      {0.1, 320},  {1.0000001, 7e9}, {0.9999999, 7e9}, {-3, 35},
  };
  // Odd whole numbers from 2^26.5 squared, and from 2^(53/3) cubed, have 54
  // significant bits; their neighbours' powers lie a little off the midpoint.
  for (uint64_t m = 94906267; m < 94906267 + 400; m += 2) {
    const double v = static_cast<double>(m);
    cases.push_back({v, 2});
    cases.push_back({-v * 0x1p-700, 2});
    cases.push_back({std::nextafter(v, 0.0), 2});
  }
  for (uint64_t t = 208065; t < 208065 + 400; t += 2) {
    const double v = static_cast<double>(t);
    cases.push_back({v * v, 1.5});
    cases.push_back({v * v * 0x1p-200, 1.5});
    cases.push_back({std::nextafter(v * v, 0.0), 1.5});
  }
  for (double t = 3; t < 200; t += 2) {
    const double bits = 54.0 / std::log2(t);  // the power giving 54 bits, and the ones beside it
    for (double n = std::floor(bits) - 1; n <= std::floor(bits) + 1; ++n) {
      cases.push_back({t, n});
      cases.push_back({t * 0x1p-900, n > 1 ? n : 2});
      cases.push_back({1 / t, -n});
    }
  }
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
  mpfr_t want;
  mpfr_init2(want, 53);
  for (const Case& c : cases) {
    for (double dy : {0.0, 1e-12}) {
      const double y = c.y + dy * c.y;
      mpfr_set_d(x_, c.x, MPFR_RNDN);
      mpfr_set_d(y_, y, MPFR_RNDN);
      const int inexact = mpfr_pow(want, x_, y_, MPFR_RNDN);
      mpfr_subnormalize(want, mpfr_check_range(want, inexact, MPFR_RNDN), MPFR_RNDN);
      const double w = mpfr_get_d(want, MPFR_RNDN);
      const double got = math::Power(c.x, y);
      if (got != got && w != w) continue;
      EXPECT_EQ(Bits(got), Bits(w)) << std::hexfloat << "Power(" << c.x << ", " << y
                                    << "), correctly rounded " << w;
    }
  }
  mpfr_clear(want);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
}

// Every double nearest to k pi/2 below 2^22 (2,670,176 of them): where the
// reduction cancels most, and where a missing part of pi/2 first shows. The
// reference reduces in MPFR and sums the short series of the reduced
// argument (|r| < 2^-31, so a few terms leave less than 2^-190, below the
// 128 bits the reference carries). Sanitized
// and emulated builds take every 61st multiple.
TEST_F(ElementaryAccuracy, SinCosTanCorrectlyRoundedNearEveryMultipleOfHalfPiBelow2To22) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__x86_64__)
  constexpr int64_t kStep = 61;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  constexpr int64_t kStep = 61;
#else
  constexpr int64_t kStep = 1;
#endif
#else
  constexpr int64_t kStep = 1;
#endif
  // k pi/2 and its difference from x need 256 bits; the series of r, 128.
  mpfr_t half_pi, t, r, r2, a, b, sin_r, cos_r, tan_r, cot_r;
  mpfr_inits2(256, half_pi, t, nullptr);
  mpfr_inits2(128, r, r2, a, b, sin_r, cos_r, tan_r, cot_r, nullptr);
  mpfr_const_pi(half_pi, MPFR_RNDN);
  mpfr_div_2ui(half_pi, half_pi, 1, MPFR_RNDN);
  int64_t count = 0;
  int failures = 0;
  auto check = [&](const char* name, double got, mpfr_srcptr want, int sign, double x) {
    const double w = sign * mpfr_get_d(want, MPFR_RNDN);
    if (Bits(got) != Bits(w) && ++failures <= 10) {
      ADD_FAILURE() << name << "(" << std::hexfloat << x << ") = " << got << ", correctly rounded " << w;
    }
  };
  for (int64_t k = 1;; k += kStep) {
    mpfr_mul_ui(t, half_pi, static_cast<unsigned long>(k), MPFR_RNDN);
    const double x = mpfr_get_d(t, MPFR_RNDN);
    if (x >= 0x1p22) break;
    ++count;
    mpfr_d_sub(r, x, t, MPFR_RNDN);  // x - k pi/2, to 128 bits
    mpfr_sqr(r2, r, MPFR_RNDN);
    // sin r = r (1 - r^2/6 (1 - r^2/20)), cos r = 1 - r^2/2 (1 - r^2/12),
    // tan r = r (1 + r^2/3 + 2 r^4/15), cot r = (1 - r^2/3 (1 + r^2/15)) / r.
    auto series = [&](mpfr_ptr out, long first, long second, int sign_first, int sign_second) {
      mpfr_div_si(a, r2, second, MPFR_RNDN);
      mpfr_mul_si(a, a, sign_second, MPFR_RNDN);
      mpfr_add_ui(a, a, 1, MPFR_RNDN);
      mpfr_mul(a, a, r2, MPFR_RNDN);
      mpfr_div_si(a, a, first, MPFR_RNDN);
      mpfr_mul_si(a, a, sign_first, MPFR_RNDN);
      mpfr_add_ui(out, a, 1, MPFR_RNDN);
    };
    series(sin_r, 6, 20, -1, -1);
    mpfr_mul(sin_r, sin_r, r, MPFR_RNDN);
    series(cos_r, 2, 12, -1, -1);
    mpfr_div_ui(b, r2, 15, MPFR_RNDN);
    mpfr_mul(b, b, r2, MPFR_RNDN);
    mpfr_mul_2ui(b, b, 1, MPFR_RNDN);
    mpfr_div_ui(a, r2, 3, MPFR_RNDN);
    mpfr_add_ui(tan_r, a, 1, MPFR_RNDN);
    mpfr_add(tan_r, tan_r, b, MPFR_RNDN);
    mpfr_mul(tan_r, tan_r, r, MPFR_RNDN);
    series(cot_r, 3, 15, -1, 1);
    mpfr_div(cot_r, cot_r, r, MPFR_RNDN);
    switch (k & 3) {
      case 0:
        check("Sin", math::Sin(x), sin_r, 1, x);
        check("Cos", math::Cos(x), cos_r, 1, x);
        check("Tan", math::Tan(x), tan_r, 1, x);
        break;
      case 1:
        check("Sin", math::Sin(x), cos_r, 1, x);
        check("Cos", math::Cos(x), sin_r, -1, x);
        check("Tan", math::Tan(x), cot_r, -1, x);
        break;
      case 2:
        check("Sin", math::Sin(x), sin_r, -1, x);
        check("Cos", math::Cos(x), cos_r, -1, x);
        check("Tan", math::Tan(x), tan_r, 1, x);
        break;
      default:
        check("Sin", math::Sin(x), cos_r, -1, x);
        check("Cos", math::Cos(x), sin_r, 1, x);
        check("Tan", math::Tan(x), cot_r, -1, x);
        break;
    }
    if (k % 97 == 0) check("Sin", math::Sin(-x), k & 1 ? cos_r : sin_r, (k & 2) ? 1 : -1, -x);
  }
  EXPECT_EQ(count, (2670176 + kStep - 1) / kStep);
  EXPECT_EQ(failures, 0);
  mpfr_clears(half_pi, t, r, r2, a, b, sin_r, cos_r, tan_r, cot_r, nullptr);
}

#endif  // QUIRNEL_HAVE_MPFR

// Exact results and the special cases of IEEE 754 (and C's pow and atan2).
TEST(StandardFunctions, GiveTheExactAndSpecialResults) {
  constexpr double kPi = 3.141592653589793;
  constexpr double kHalfPi = 1.5707963267948966;
  constexpr double kMin = std::numeric_limits<double>::denorm_min();
  struct UnaryCase {
    const char* name;
    double (*f)(double);
    double x, want;
  };
  const UnaryCase unary[] = {
      {"exp", math::Exp, 0.0, 1.0},
      {"exp", math::Exp, -0.0, 1.0},
      {"exp", math::Exp, kInf, kInf},
      {"exp", math::Exp, -kInf, 0.0},
      {"exp", math::Exp, 710.0, kInf},
      {"exp", math::Exp, -746.0, 0.0},
      {"exp", math::Exp, kNaN, kNaN},
      {"ln", math::Ln, 1.0, 0.0},
      {"ln", math::Ln, 0.0, -kInf},
      {"ln", math::Ln, -0.0, -kInf},
      {"ln", math::Ln, -1.0, kNaN},
      {"ln", math::Ln, kInf, kInf},
      {"ln", math::Ln, kNaN, kNaN},
      {"log2", math::Log2, 1024.0, 10.0},
      {"log2", math::Log2, kMin, -1074.0},
      {"log10", math::Log10, 1e-5, -5.0},
      {"log10", math::Log10, 1e22, 22.0},
      {"sin", math::Sin, -0.0, -0.0},
      {"sin", math::Sin, kMin, kMin},
      {"sin", math::Sin, kInf, kNaN},
      {"sin", math::Sin, kNaN, kNaN},
      {"cos", math::Cos, -0.0, 1.0},
      {"cos", math::Cos, -kInf, kNaN},
      {"tan", math::Tan, -0.0, -0.0},
      {"tan", math::Tan, kInf, kNaN},
      {"arcsin", math::ArcSin, -0.0, -0.0},
      {"arcsin", math::ArcSin, -1.0, -kHalfPi},
      {"arcsin", math::ArcSin, 1.5, kNaN},
      {"arccos", math::ArcCos, 1.0, 0.0},
      {"arccos", math::ArcCos, -1.0, kPi},
      {"arccos", math::ArcCos, 0.0, kHalfPi},
      {"arccos", math::ArcCos, -1.5, kNaN},
      {"arctan", math::ArcTan, -0.0, -0.0},
      {"arctan", math::ArcTan, -kInf, -kHalfPi},
      {"arctan", math::ArcTan, 1e300, kHalfPi},
      {"sinh", math::Sinh, -0.0, -0.0},
      {"sinh", math::Sinh, -kInf, -kInf},
      {"sinh", math::Sinh, 711.0, kInf},
      {"cosh", math::Cosh, -kInf, kInf},
      {"cosh", math::Cosh, -0.0, 1.0},
      {"tanh", math::Tanh, -0.0, -0.0},
      {"tanh", math::Tanh, kInf, 1.0},
      {"tanh", math::Tanh, -kInf, -1.0},
      {"tanh", math::Tanh, kNaN, kNaN},
  };
  for (const UnaryCase& c : unary) {
    const double got = c.f(c.x);
    if (c.want != c.want) {
      EXPECT_NE(got, got) << c.name << "(" << c.x << ")";
    } else {
      EXPECT_EQ(Bits(got), Bits(c.want)) << c.name << "(" << c.x << ") = " << got;
    }
  }
  struct BinaryCase {
    const char* name;
    double (*f)(double, double);
    double a, b, want;
  };
  const BinaryCase binary[] = {
      {"power", math::Power, kNaN, 0.0, 1.0},
      {"power", math::Power, 1.0, kNaN, 1.0},
      {"power", math::Power, kNaN, 1.0, kNaN},
      {"power", math::Power, 2.0, kNaN, kNaN},
      {"power", math::Power, -0.0, -3.0, -kInf},
      {"power", math::Power, 0.0, -3.0, kInf},
      {"power", math::Power, -0.0, -2.0, kInf},
      {"power", math::Power, -0.0, -0.5, kInf},
      {"power", math::Power, -0.0, 3.0, -0.0},
      {"power", math::Power, -0.0, 2.0, 0.0},
      {"power", math::Power, -0.0, kInf, 0.0},
      {"power", math::Power, 0.0, -kInf, kInf},
      {"power", math::Power, -1.0, kInf, 1.0},
      {"power", math::Power, -1.0, -kInf, 1.0},
      {"power", math::Power, 0.5, -kInf, kInf},
      {"power", math::Power, -2.0, -kInf, 0.0},
      {"power", math::Power, -0.5, kInf, 0.0},
      {"power", math::Power, 2.0, kInf, kInf},
      {"power", math::Power, -kInf, -3.0, -0.0},
      {"power", math::Power, -kInf, -2.0, 0.0},
      {"power", math::Power, -kInf, 3.0, -kInf},
      {"power", math::Power, -kInf, 2.5, kInf},
      {"power", math::Power, kInf, -1.0, 0.0},
      {"power", math::Power, kInf, 0.5, kInf},
      {"power", math::Power, -8.0, 1.0 / 3.0, kNaN},
      {"power", math::Power, -2.0, 3.0, -8.0},
      {"power", math::Power, -2.0, 1e20, kInf},
      {"power", math::Power, 2.0, -1074.0, kMin},
      {"power", math::Power, 2.0, 1024.0, kInf},
      {"power", math::Power, 10.0, 22.0, 1e22},
      {"power", math::Power, 3.0, 2.0, 9.0},
      {"power", math::Power, 16.0, 0.25, 2.0},
      {"arctan2", math::ArcTan2, 0.0, 0.0, 0.0},
      {"arctan2", math::ArcTan2, -0.0, 0.0, -0.0},
      {"arctan2", math::ArcTan2, 0.0, -0.0, kPi},
      {"arctan2", math::ArcTan2, -0.0, -0.0, -kPi},
      {"arctan2", math::ArcTan2, 0.0, -1.0, kPi},
      {"arctan2", math::ArcTan2, -0.0, 1.0, -0.0},
      {"arctan2", math::ArcTan2, 1.0, 0.0, kHalfPi},
      {"arctan2", math::ArcTan2, -1.0, -0.0, -kHalfPi},
      {"arctan2", math::ArcTan2, kInf, 1.0, kHalfPi},
      {"arctan2", math::ArcTan2, -kInf, -kInf, -2.356194490192345},
      {"arctan2", math::ArcTan2, kInf, kInf, 0.7853981633974483},
      {"arctan2", math::ArcTan2, 1.0, -kInf, kPi},
      {"arctan2", math::ArcTan2, -1.0, kInf, -0.0},
      {"arctan2", math::ArcTan2, 1.0, 1.0, 0.7853981633974483},
      {"arctan2", math::ArcTan2, kNaN, 1.0, kNaN},
      {"arctan2", math::ArcTan2, 1.0, kNaN, kNaN},
  };
  for (const BinaryCase& c : binary) {
    const double got = c.f(c.a, c.b);
    if (c.want != c.want) {
      EXPECT_NE(got, got) << c.name << "(" << c.a << ", " << c.b << ")";
    } else {
      EXPECT_EQ(Bits(got), Bits(c.want)) << c.name << "(" << c.a << ", " << c.b << ") = " << got;
    }
  }
}

}  // namespace
}  // namespace quirnel::testing
