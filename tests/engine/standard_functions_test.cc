// The predeclared functions and host values: results in both execution
// forms, errors, hiding by a script's own names, and the elementary
// functions' accuracy against MPFR.
#include "engine/standard_functions.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// `Data := expression` on input `x`, natively and interpreted; both must agree.
double run(const std::string& expression, double x) {
  base::Result<script> s = compile(std::string(kHeader) + "begin Data := " + expression + " end;");
  EXPECT_TRUE(s.Ok()) << expression << ": " << s.error().Message();
  if (!s.Ok()) return kNaN;
  script interpreted = *s;
  interpreted.compiled.native.reset();
  const double native = s->sample(0, x);
  const double slow = interpreted.sample(0, x);
  EXPECT_EQ(bits(native), bits(slow)) << expression << " at " << x;
  return native;
}

struct functionCase {
  const char* expression;
  double input;
  double result;  // the input itself where the result may not be stored
};

TEST(StandardFunctions, GiveTheirResultsInBothForms) {
  const functionCase cases[] = {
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
  for (const functionCase& c : cases) {
    EXPECT_EQ(bits(run(c.expression, c.input)), bits(c.result)) << c.expression << " at " << c.input;
  }
}

TEST(StandardFunctions, AreHiddenByTheScriptsOwnNames) {
  // A global, a local and a parameter named like predeclared ones.
  base::Result<script> s = compile(
      "var Sin, Tempo : Double;\nprocedure VSTProcessSample(Pi : Integer; var Data : Double);\nvar Max : "
      "Double;\n"
      "begin Sin := 2; Tempo := Sin + 1; Max := 4; Data := Sin * Tempo + Max + Pi end;");
  ASSERT_TRUE(s.Ok()) << s.error().Message();
  EXPECT_EQ(s->sample(1, 0.0), 11.0);
  EXPECT_TRUE(s->hostCells.empty());
  // A call of a user's variable keeps the error it gives without functions.
  base::Result<script> call =
      compile("var Sin : Double;\n" + std::string(kHeader) + "begin Data := Sin(1) end;");
  ASSERT_FALSE(call.Ok());
  EXPECT_EQ(call.error().Message(), "3:18: expected \";\", found \"(\"");
}

TEST(HostValues, AdvancePerFrameWhilePlaying) {
  base::Result<script> s =
      compile(std::string(kHeader) +
              "begin if Channel = 0 then Data := SamplePosition else Data := BeatPosition end;");
  ASSERT_TRUE(s.Ok()) << s.error().Message();
  for (bool native : {true, false}) {
    script run = *s;
    if (!native) run.compiled.native.reset();
    run.setHost(hostState{48000.0, 120.0, true, 1000.0, 8.0, 4.0, 4.0});
    double frames[8] = {};
    run.sampleFrames(frames, frames, 2);
    run.sampleFrames(frames + 4, frames + 4, 2);
    const double beat = 120.0 / (60.0 * 48000.0);
    const double want[8] = {1000, 8, 1001, 8 + beat, 1002, 8 + 2 * beat, 1003, 8 + 3 * beat};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(frames[i], want[i]) << i << (native ? " native" : " interpreted");
    run.setHost(hostState{48000.0, 120.0, false, 50.0, 2.0, 4.0, 4.0});
    run.sampleFrames(frames, frames, 2);
    EXPECT_EQ(frames[2], 50.0) << "stopped: the position stays";
    EXPECT_EQ(frames[3], 2.0);
  }
}

TEST(HostValues, HaveDocumentedDefaults) {
  base::Result<script> s =
      compile(std::string(kHeader) +
              "begin Data := SampleRate + Tempo * 10 + Playing + SamplePosition + BeatPosition + "
              "TimeSigNumerator * 1000000 + TimeSigDenominator * 100000000 end;");
  ASSERT_TRUE(s.Ok()) << s.error().Message();
  EXPECT_EQ(s->sample(0, 0.0), 48000.0 + 1200.0 + 4000000.0 + 400000000.0);
}

// Within one ulp of the correctly rounded result, over a sweep of each
// function's domain.
TEST(StandardFunctions, ElementaryOnesAreWithinOneUlpOfMpfr) {
  using unaryMpfr = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  struct elementary {
    const char* name;
    double (*ours)(double);
    unaryMpfr exact;
    double lo, hi;
  };
  const elementary functions[] = {
      {"exp", math::exp, mpfr_exp, -700, 700},           {"ln", math::ln, mpfr_log, 1e-300, 1e300},
      {"log10", math::log10, mpfr_log10, 1e-300, 1e300}, {"log2", math::log2, mpfr_log2, 1e-300, 1e300},
      {"sin", math::sin, mpfr_sin, -1e4, 1e4},           {"cos", math::cos, mpfr_cos, -1e4, 1e4},
      {"tan", math::tan, mpfr_tan, -1e4, 1e4},           {"arcsin", math::arcSin, mpfr_asin, -1, 1},
      {"arccos", math::arcCos, mpfr_acos, -1, 1},        {"arctan", math::arcTan, mpfr_atan, -1e6, 1e6},
      {"sinh", math::sinh, mpfr_sinh, -700, 700},        {"cosh", math::cosh, mpfr_cosh, -700, 700},
      {"tanh", math::tanh, mpfr_tanh, -20, 20},
  };
  mpfr_t x, y;
  mpfr_init2(x, 53);
  mpfr_init2(y, 53);
  auto ulpsOff = [](double got, double want) {
    if (got == want) return 0.0;
    return std::fabs(got - want) / std::fabs(std::nextafter(want, kInf) - want);
  };
  for (const elementary& f : functions) {
    const bool logarithmic = f.lo > 0;
    double worst = 0.0;
    for (int i = 0; i <= 20000; ++i) {
      const double t = i / 20000.0;
      const double v = logarithmic ? std::exp(std::log(f.lo) + t * (std::log(f.hi) - std::log(f.lo)))
                                   : f.lo + t * (f.hi - f.lo);
      mpfr_set_d(x, v, MPFR_RNDN);
      f.exact(y, x, MPFR_RNDN);
      worst = std::max(worst, ulpsOff(f.ours(v), mpfr_get_d(y, MPFR_RNDN)));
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
    worst = std::max(worst, ulpsOff(math::power(a, b), mpfr_get_d(y, MPFR_RNDN)));
    mpfr_atan2(y, e, x, MPFR_RNDN);
    worst = std::max(worst, ulpsOff(math::arcTan2(b, a), mpfr_get_d(y, MPFR_RNDN)));
    mpfr_clear(e);
  }
  EXPECT_LE(worst, 1.0) << "power, arctan2";
  mpfr_clear(x);
  mpfr_clear(y);
}

}  // namespace
}  // namespace quirnel::testing
