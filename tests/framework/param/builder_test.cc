/*
 * Checks how a Builder turns a chain of settings into a parameter plus an error. Some faults are
 * collected as the setters run, others are found by TryBuild, and both end up joined in the one
 * error of the result. The parameter is returned even when there are faults, so callers have to
 * look at the error and not at the pointer. Choice goes through the same steps, but takes its
 * range, step count and text from a list of options.
 */
#include "framework/param/builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "framework/param/errors.h"

namespace tavrok::param {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(BuilderTest, ValidDefinitionBuildsWithNormalizedDefault) {
  // The default is given as a plain value and stored normalized: (6 + 12) / 24 = 0.75. The short
  // name is not set here and takes the full name.
  BuildResult r = New(7, "Gain").Range(-12, 12).Default(6).Unit("dB").TryBuild();
  ASSERT_FALSE(r.error) << r.error.Message();
  EXPECT_EQ(r.param->id, 7u);
  EXPECT_EQ(r.param->name, "Gain");
  EXPECT_EQ(r.param->short_name, "Gain");
  EXPECT_EQ(r.param->unit, "dB");
  EXPECT_EQ(r.param->flags, kCanAutomate);
  EXPECT_DOUBLE_EQ(r.param->default_value, 0.75);
  EXPECT_DOUBLE_EQ(r.param->GetNormalized(), 0.75);
}

TEST(BuilderTest, ThreeFaultsJoinInCollectionThenCheckOrder) {
  // Steps(-2) is recorded by the setter, so it comes first in the message although Range was
  // called earlier. The empty name and the empty range follow, as TryBuild checks them. Is finds
  // each of the three causes in the joined error.
  BuildResult r = New(1, "").Range(1, 1).Steps(-2).TryBuild();
  ASSERT_NE(r.param, nullptr);
  EXPECT_EQ(r.error.Message(),
            "step count -2: invalid step count\n"
            "parameter name must not be empty\n"
            "\"\": min 1, max 1: parameter max must be greater than min");
  EXPECT_TRUE(r.error.Is(err_invalid_step_count));
  EXPECT_TRUE(r.error.Is(err_missing_name));
  EXPECT_TRUE(r.error.Is(err_invalid_range));
  EXPECT_THAT(r.error.Causes(), testing::SizeIs(3));
}

struct FaultCase {
  // Also becomes the suffix of the test name, where gtest accepts just letters, digits and
  // underscores.
  const char* name;
  // Applied to a builder that is valid so far, so the fault it adds is the one reported.
  std::function<void(Builder&)> define;
  const char* message;
  const base::Error* sentinel;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class BuilderFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(BuilderFaultTest, ReportsOneExactError) {
  const FaultCase& c = GetParam();
  Builder b = New(1, "Mix");
  c.define(b);
  BuildResult r = b.TryBuild();
  ASSERT_NE(r.param, nullptr);
  EXPECT_EQ(r.error.Message(), c.message);
  EXPECT_TRUE(r.error.Is(*c.sentinel));
}

// Each case must break a single rule. LogarithmicStepped therefore uses 0..4 with 4 steps, which
// is a valid stepped range by itself, and LogarithmicInfiniteSpan has a max above its min, so the
// failing part is the infinite span. StepsNotSpanningRange fails because 10 - 0 is not 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuilderFaultTest,
    testing::Values(
        FaultCase{"DefaultNaN", [](Builder& b) { b.Default(kNaN); }, "default value NaN: invalid number",
                  &err_invalid_number},
        FaultCase{"DefaultInfinity", [](Builder& b) { b.Default(-kInf); },
                  "default value -Inf: invalid number", &err_invalid_number},
        FaultCase{"NegativeSteps", [](Builder& b) { b.Steps(-1); }, "step count -1: invalid step count",
                  &err_invalid_step_count},
        FaultCase{"InvertedRange", [](Builder& b) { b.Range(2.5, -1); },
                  "\"Mix\": min 2.5, max -1: parameter max must be greater than min", &err_invalid_range},
        FaultCase{"StepsNotSpanningRange", [](Builder& b) { b.Range(0, 10).Steps(4); },
                  "\"Mix\": range 0..10 does not span 4 steps: invalid step count", &err_invalid_step_count},
        FaultCase{"LogarithmicStepped", [](Builder& b) { b.Range(0, 4).Steps(4).Logarithmic(10); },
                  "\"Mix\": logarithmic normalization requires a continuous parameter: invalid step count",
                  &err_invalid_step_count},
        FaultCase{"LogarithmicInfiniteSpan", [](Builder& b) { b.Range(-kInf, 0).Logarithmic(10); },
                  "\"Mix\": logarithmic normalization requires a finite range span: "
                  "parameter max must be greater than min",
                  &err_invalid_range}),
    [](const auto& c) { return c.param.name; });

TEST(BuilderTest, RefusedDefaultKeepsThePreviousOne) {
  // The NaN is refused without touching the stored default, so 4 in 0..10 remains as 0.4.
  BuildResult r = New(1, "p").Range(0, 10).Default(4).Default(kNaN).TryBuild();
  EXPECT_DOUBLE_EQ(r.param->default_value, 0.4);
}

TEST(BuilderTest, ErrReportsCollectedFaultsBeforeBuilding) {
  Builder b = New(1, "p");
  EXPECT_FALSE(b.Err());
  b.Steps(-3);
  EXPECT_EQ(b.Err().Message(), "step count -3: invalid step count");
}

TEST(ChoiceTest, ListOfOptionsBecomesAnAutomatableSteppedList) {
  // Three options with values 0 to 2 give a step count of 2, since steps count the intervals
  // between options. Normalized 0.5 is then plain 1, which is "B".
  BuildResult r = Choice(9, "Mode", {{0, "A", {}}, {1, "B", {}}, {2, "C", {}}}).TryBuild();
  ASSERT_FALSE(r.error) << r.error.Message();
  EXPECT_EQ(r.param->name, "Mode");
  EXPECT_EQ(r.param->short_name, "Mode");
  EXPECT_EQ(r.param->flags, kCanAutomate | kIsList);
  EXPECT_EQ(r.param->min, 0);
  EXPECT_EQ(r.param->max, 2);
  EXPECT_EQ(r.param->step_count, 2);
  EXPECT_EQ(r.param->default_value, 0);
  EXPECT_EQ(r.param->FormatValue(0.5), "B");
}

TEST(ChoiceTest, NoOptionsReportsAndFormatsEmpty) {
  // Without options the range is 0..1 and the list flag stays off, so the returned parameter can
  // still be used to format and parse.
  BuildResult r = Choice(9, "Mode", {}).TryBuild();
  ASSERT_NE(r.param, nullptr);
  EXPECT_EQ(r.error.Message(), "\"Mode\": choice parameter requires at least one option");
  EXPECT_TRUE(r.error.Is(err_no_options));
  EXPECT_EQ(r.param->flags, kCanAutomate);
  EXPECT_EQ(r.param->min, 0);
  EXPECT_EQ(r.param->max, 1);
  EXPECT_EQ(r.param->FormatValue(0.3), "");
  // Without a list parser, text is read as a number.
  EXPECT_TRUE(r.param->ParseValue("x").error().Is(err_invalid_number));
}

TEST(ChoiceTest, SingleOptionStillReturnsTheParameterWithTheRangeError) {
  // One option makes min and max both 3, which the general range check reports.
  BuildResult r = Choice(9, "Only", {{3, "Three", {}}}).TryBuild();
  ASSERT_NE(r.param, nullptr);
  EXPECT_EQ(r.param->min, 3);
  EXPECT_EQ(r.param->max, 3);
  EXPECT_EQ(r.error.Message(), "\"Only\": min 3, max 3: parameter max must be greater than min");
}

}  // namespace
}  // namespace tavrok::param
