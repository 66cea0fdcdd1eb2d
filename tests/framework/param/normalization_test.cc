/*
 * Checks the mapping between plain and normalized values in both directions, for stepped, linear
 * and logarithmic parameters, and the setters that store a value. Parameters come from Make, and
 * most checks run from tables of cases. Normalize and Denormalize turn every input in these tables
 * into a value inside the range, NaN and infinities included. The setters are stricter: they clamp
 * finite values but ignore the others and keep what was stored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/param/builder.h"

namespace tavrok::param {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Drops the build error on purpose, because the empty and inverted ranges below are faults to the
// builder but still yield a parameter. A log_factor of 0 leaves the mapping linear.
std::shared_ptr<Parameter> Make(double min, double max, int32_t steps, double log_factor = 0.0) {
  Builder b = New(1, "p");
  b.Range(min, max).Steps(steps);
  if (log_factor != 0.0) b.Logarithmic(log_factor);
  return b.TryBuild().param;
}

struct MappingCase {
  const char* name;
  double min, max;
  int32_t steps;
  // A plain value in the Normalize cases and a normalized one in the Denormalize cases; want is
  // the other kind.
  double in;
  double want;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }
};

class NormalizeTest : public testing::TestWithParam<MappingCase> {};

TEST_P(NormalizeTest, MapsPlainToNormalized) {
  const MappingCase& c = GetParam();
  EXPECT_DOUBLE_EQ(Make(c.min, c.max, c.steps)->Normalize(c.in), c.want);
}

// SteppedOffsetMin shows that min is taken off first: (3 - 2) / 4 = 0.25. Infinities clamp to the
// ends, while NaN gives 0. Ranges whose max is not above min also give 0, which avoids dividing by
// a zero or negative span.
INSTANTIATE_TEST_SUITE_P(Cases, NormalizeTest,
                         testing::Values(MappingCase{"SteppedMiddle", 0, 10, 10, 5, 0.5},
                                         MappingCase{"SteppedBelowClamps", 0, 10, 10, -3, 0},
                                         MappingCase{"SteppedAboveClamps", 0, 10, 10, 12, 1},
                                         MappingCase{"SteppedNaN", 0, 10, 10, kNaN, 0},
                                         MappingCase{"SteppedOffsetMin", 2, 6, 4, 3, 0.25},
                                         MappingCase{"ContinuousCentre", -12, 12, 0, 0, 0.5},
                                         MappingCase{"ContinuousNaN", -12, 12, 0, kNaN, 0},
                                         MappingCase{"ContinuousMinusInfinity", -12, 12, 0, -kInf, 0},
                                         MappingCase{"ContinuousPlusInfinity", -12, 12, 0, kInf, 1},
                                         MappingCase{"EmptyRange", 3, 3, 0, 3, 0},
                                         MappingCase{"InvertedRange", 5, 1, 0, 3, 0}),
                         [](const auto& c) { return c.param.name; });

class DenormalizeTest : public testing::TestWithParam<MappingCase> {};

TEST_P(DenormalizeTest, MapsNormalizedToPlain) {
  const MappingCase& c = GetParam();
  EXPECT_DOUBLE_EQ(Make(c.min, c.max, c.steps)->Denormalize(c.in), c.want);
}

// The step is rounded before min is added. With 10 steps, 0.25 gives 2.5 and rounds to 3, while
// 0.24 gives 2.4 and rounds to 2. With -2..2 in 4 steps, 0.5 is step 2, and 2 - 2 = 0.
INSTANTIATE_TEST_SUITE_P(Cases, DenormalizeTest,
                         testing::Values(MappingCase{"SteppedHalfRoundsAwayFromZero", 0, 10, 10, 0.25, 3},
                                         MappingCase{"SteppedBelowHalfRoundsDown", 0, 10, 10, 0.24, 2},
                                         MappingCase{"SteppedAddsMin", -2, 2, 4, 0.5, 0},
                                         MappingCase{"SteppedNaNIsZero", 0, 10, 10, kNaN, 0},
                                         MappingCase{"SteppedClampsAbove", 0, 10, 10, 3, 10},
                                         MappingCase{"ContinuousThreeQuarters", -12, 12, 0, 0.75, 6},
                                         MappingCase{"ContinuousClampsBelow", -12, 12, 0, -1, -12},
                                         MappingCase{"ContinuousNaNIsMin", -12, 12, 0, kNaN, -12}),
                         [](const auto& c) { return c.param.name; });

TEST(LogarithmicCurveTest, EndsAreExactAndInnerPointsRoundTrip) {
  auto p = Make(20, 20000, 0, 100);
  // Compared exactly, because a host value of 0 or 1 should give the range's own ends with no
  // rounding error from the logarithm.
  EXPECT_EQ(p->Denormalize(0), 20);
  EXPECT_EQ(p->Denormalize(1), 20000);
  EXPECT_EQ(p->Normalize(20), 0);
  EXPECT_EQ(p->Normalize(20000), 1);
  // The points next to 0 and 1 are where rounding could carry the result past an end, hence the
  // check against the maximum before the round trip.
  for (double x : {1e-9, 0.1, 0.25, 0.5, 0.9, 1 - 1e-12}) {
    double plain = p->Denormalize(x);
    EXPECT_LE(plain, 20000);
    EXPECT_NEAR(p->Normalize(plain), x, 1e-12) << x;
  }
}

TEST(LogarithmicCurveTest, GivesTheLowEndMoreOfTheSpan) {
  auto p = Make(0, 1, 0, 100);
  // ln(1 + 0.1 * 100) / ln(101)
  EXPECT_DOUBLE_EQ(p->Normalize(0.1), std::log(11.0) / std::log(101.0));
  // The inverse is (101^0.5 - 1) / 100, about 0.09, so half of the control's travel covers roughly
  // the lowest tenth of the range.
  EXPECT_LT(p->Denormalize(0.5), 0.5);
}

TEST(LogarithmicCurveTest, FactorAtOrBelowEpsilonStaysLinearInside) {
  // With so small a factor, 1 + 0.5 * epsilon rounds to 1 and its logarithm is 0, so the curve
  // formula would turn the middle into 0. The linear mapping gives 0.5.
  auto p = Make(0, 10, 0, std::numeric_limits<double>::epsilon());
  EXPECT_DOUBLE_EQ(p->Normalize(5), 0.5);
  EXPECT_DOUBLE_EQ(p->Denormalize(0.5), 5);
}

struct SetCase {
  const char* name;
  bool plain;  // SetPlain, else SetNormalized
  double in;
  double want;  // normalised afterwards, starting from 0.25
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }
};

class SetValueTest : public testing::TestWithParam<SetCase> {};

TEST_P(SetValueTest, StoresClampedOrIgnores) {
  const SetCase& c = GetParam();
  auto p = Make(0, 4, 0);
  // Starting from 0.25, an ignored value can be told apart from one clamped to 0 or 1.
  p->SetNormalized(0.25);
  if (c.plain) {
    p->SetPlain(c.in);
  } else {
    p->SetNormalized(c.in);
  }
  EXPECT_DOUBLE_EQ(p->GetNormalized(), c.want);
}

// In the range 0..4, plain 3 is stored as 0.75 and plain 9 clamps to 1. Infinity is ignored by
// both setters, although Normalize itself would clamp it.
INSTANTIATE_TEST_SUITE_P(Cases, SetValueTest,
                         testing::Values(SetCase{"NormalizedAboveOneClamps", false, 1.7, 1},
                                         SetCase{"NormalizedBelowZeroClamps", false, -0.1, 0},
                                         SetCase{"NormalizedNaNIgnored", false, kNaN, 0.25},
                                         SetCase{"NormalizedInfinityIgnored", false, kInf, 0.25},
                                         SetCase{"PlainInRange", true, 3, 0.75},
                                         SetCase{"PlainAboveClamps", true, 9, 1},
                                         SetCase{"PlainInfinityIgnored", true, kInf, 0.25},
                                         SetCase{"PlainMinusInfinityIgnored", true, -kInf, 0.25},
                                         SetCase{"PlainNaNIgnored", true, kNaN, 0.25}),
                         [](const auto& c) { return c.param.name; });

TEST(ParameterValueTest, GetPlainFollowsNormalized) {
  auto p = Make(-12, 12, 0);
  p->SetNormalized(0.75);
  EXPECT_DOUBLE_EQ(p->GetPlain(), 6);
}

}  // namespace
}  // namespace tavrok::param
