// The one parameter curve: exact ends and default, values that never
// decrease, and the interior as the curve's arithmetic gives it.
#include "base/parameter_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace base {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct EndCase {
  const char* name;
  ParameterCurve curve;
};

class ParameterCurveEnds : public testing::TestWithParam<EndCase> {};

TEST_P(ParameterCurveEnds, PinBothEndsAndNeverDecrease) {
  const ParameterCurve& c = GetParam().curve;
  EXPECT_EQ(c.Plain(0.0), c.minimum);
  EXPECT_EQ(c.Plain(1.0), c.maximum);
  EXPECT_EQ(c.Plain(2.0), c.maximum);
  EXPECT_EQ(c.Plain(kNaN), c.minimum);
  EXPECT_EQ(c.Position(c.minimum), 0.0);
  EXPECT_EQ(c.Position(c.maximum), 1.0);
  // Down from the top one ulp at a time, then across the range.
  double last = c.maximum;
  double x = 1.0;
  for (int i = 0; i < 4096; ++i) {
    x = std::nextafter(x, 0.0);
    ASSERT_LE(c.Plain(x), last) << x;
    last = c.Plain(x);
  }
  last = c.minimum;
  for (int i = 0; i <= 4096; ++i) {
    const double plain = c.Plain(i / 4096.0);
    ASSERT_GE(plain, last) << i;
    ASSERT_LE(plain, c.maximum) << i;
    last = plain;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterCurveEnds,
    testing::Values(
        // The span rounds up: the top came to 0.20000000000000004.
        EndCase{"LinearTopRoundedUp", ParameterCurve::Continuous(-0.1, 0.2)},
        // The span rounds down: the top came to 0.09999999999999998.
        EndCase{"LinearTopRoundedDown", ParameterCurve::Continuous(-0.7, 0.1)},
        EndCase{"LinearWithDefault", ParameterCurve::Continuous(-0.1, 0.2).PinDefault(-0.02)},
        EndCase{"Logarithmic", ParameterCurve::Continuous(20, 20000, 20000.0 / 20 - 1).PinDefault(1000)},
        EndCase{"LogarithmicTooNarrowForItsCurve", ParameterCurve::Continuous(1, 1.0000000000000002, 2e-16)},
        EndCase{"Stepped", ParameterCurve::Stepped(-3, 13, 16).PinDefault(4)}),
    [](const auto& c) { return c.param.name; });

TEST(ParameterCurve, TheDefaultsPositionGivesTheDefault) {
  // The curve at Position(-0.02) misses -0.02 by an ulp; the pin gives it
  // exactly, and its neighbours stay on their sides of it.
  ParameterCurve c = ParameterCurve::Continuous(-0.1, 0.2);
  const double at = c.Position(-0.02);
  ASSERT_NE(c.Plain(at), -0.02);
  c.PinDefault(-0.02);
  EXPECT_EQ(c.Plain(at), -0.02);
  EXPECT_LE(c.Plain(std::nextafter(at, 0.0)), -0.02);
  EXPECT_GE(c.Plain(std::nextafter(at, 1.0)), -0.02);
  // Only a default in the range and on a step is pinned.
  EXPECT_FALSE(ParameterCurve::Continuous(0, 1).PinDefault(2).pins_default);
  EXPECT_FALSE(ParameterCurve::Stepped(0, 4, 4).PinDefault(2.5).pins_default);
  EXPECT_TRUE(ParameterCurve::Stepped(0, 4, 4).PinDefault(3).pins_default);
}

TEST(ParameterCurve, InteriorValuesAreTheCurvesArithmetic) {
  const ParameterCurve linear = ParameterCurve::Continuous(-24, 12);
  EXPECT_EQ(linear.Plain(0.5), 0.5 * 36 - 24);
  const ParameterCurve stepped = ParameterCurve::Stepped(1, 8, 7);
  EXPECT_EQ(stepped.Plain(0.5), 5.0);  // 3.5 steps round away from zero
  const ParameterCurve log = ParameterCurve::Continuous(20, 20000, 999);
  EXPECT_EQ(log.Plain(0.5), std::expm1(0.5 * std::log1p(999.0)) / 999 * 19980 + 20);
  EXPECT_NEAR(log.Plain(0.5), std::sqrt(20.0 * 20000.0), 1e-9);
}

}  // namespace
}  // namespace base
