/*
 * Checks the text side of parameters: formatting a normalized value for display and parsing typed
 * text back into one. Plain numbers go through ParseNumber, which accepts a whole decimal number
 * or an error results, and ParseValue then normalizes the number. Choice parameters use their
 * option names instead, and a custom formatter or parser replaces the standard one. The tables
 * list accepted and refused texts together, so a change in the grammar shows up here.
 */
#include "framework/param/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "framework/param/builder.h"
#include "framework/param/errors.h"

namespace tavrok::param {
namespace {

struct FormatCase {
  const char* name;
  double min, max;
  int32_t steps;
  double normalized;
  const char* want;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class FormatValueTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatValueTest, UsesTwoDecimalsOrNone) {
  const FormatCase& c = GetParam();
  auto p = New(1, "p").Range(c.min, c.max).Steps(c.steps).TryBuild().param;
  EXPECT_EQ(p->FormatValue(c.normalized), c.want);
}

// The value is turned into a plain one first: 0.25 in -12..12 is -6. The exact tie 0.125 rounds to
// the even digit, 0.12. Stepped parameters show no decimals.
INSTANTIATE_TEST_SUITE_P(Cases, FormatValueTest,
                         testing::Values(FormatCase{"ContinuousHalf", 0, 1, 0, 0.5, "0.50"},
                                         FormatCase{"ContinuousNegative", -12, 12, 0, 0.25, "-6.00"},
                                         FormatCase{"ContinuousRoundsToTwo", 0, 1, 0, 0.125, "0.12"},
                                         FormatCase{"SteppedHalf", 0, 4, 4, 0.5, "2"},
                                         FormatCase{"SteppedTop", 0, 4, 4, 1, "4"}),
                         [](const auto& c) { return c.param.name; });

TEST(FormatValueTest, CustomFormatterGetsThePlainValue) {
  auto p =
      New(1, "gain").Range(-60, 0).Format([](double plain) { return std::to_string(int(plain)) + " dB"; });
  // p is still a builder here. Normalized 0.5 in -60..0 reaches the formatter as plain -30.
  EXPECT_EQ(p.TryBuild().param->FormatValue(0.5), "-30 dB");
}

struct NumberCase {
  const char* text;
  bool ok;
  // Not looked at when ok is false.
  double want;
};

TEST(ParseNumberTest, ReadsWholeDecimalNumbersOnly) {
  // The whole text must be the number, so blanks at either end are refused, as is a value too
  // large for a double.
  const NumberCase cases[] = {
      {"0.5", true, 0.5}, {"-3", true, -3},  {"+2.5", true, 2.5}, {"1e3", true, 1000},
      {"", false, 0},     {"abc", false, 0}, {"1.5x", false, 0},  {" 1", false, 0},
      {"1 ", false, 0},   {"+", false, 0},   {"+-1", false, 0},   {"1e999", false, 0},
  };
  for (const NumberCase& c : cases) {
    base::Result<double> r = ParseNumber(c.text);
    ASSERT_EQ(r.Ok(), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_DOUBLE_EQ(*r, c.want) << c.text;
    } else {
      EXPECT_TRUE(r.error().Is(err_invalid_number)) << c.text;
    }
  }
  EXPECT_EQ(ParseNumber("abc").error().Message(), "invalid number: \"abc\"");
}

// The exact bits, so that signed zeros, the smallest subnormal and the signs
// of infinities and not-a-numbers count.
TEST(ParseNumberTest, EdgeFormsKeepTheirExactValue) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The two texts near 2.47e-324 lie on either side of half the smallest subnormal: the larger one
  // rounds up to it, the smaller one would round to zero and is refused. "0e999999" passes because
  // its digits are truly zero, whatever the exponent. A written infinity is accepted, while
  // "-1e400" must not turn into one.
  const NumberCase cases[] = {
      {"1.", true, 1.0},
      {".5", true, 0.5},
      {"-.5", true, -0.5},
      {"1E5", true, 1e5},
      {"1e+5", true, 1e5},
      {"-0", true, -0.0},
      {"0e999999", true, 0.0},
      {"4.9e-324", true, 4.9e-324},
      {"2.4703282292062328e-324", true, 4.9e-324},
      {"1.7976931348623157e308", true, 1.7976931348623157e308},
      {"inf", true, inf},
      {"-Infinity", true, -inf},
      {"+INF", true, inf},
      {"nan", true, nan},
      {"-NaN", true, -nan},
      {"nan(12_aB)", true, nan},
      {"nan()", true, nan},
      // Refused: too small to differ from zero, too large, incomplete or
      // foreign forms.
      {"1e-400", false, 0},
      {"2.4703282292062327e-324", false, 0},
      {"-1e400", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {".", false, 0},
      {"-", false, 0},
      {".e1", false, 0},
      {"1..2", false, 0},
      {"infinit", false, 0},
      {"nan(", false, 0},
      {"nan(1 2)", false, 0},
      {"0x10", false, 0},
      {"1,5", false, 0},
      {"--1", false, 0},
      {"-+1", false, 0},
  };
  for (const NumberCase& c : cases) {
    base::Result<double> r = ParseNumber(c.text);
    ASSERT_EQ(r.Ok(), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      // Ordinary comparison would treat -0.0 as equal to 0.0 and a NaN as unequal to itself.
      EXPECT_EQ(std::bit_cast<uint64_t>(*r), std::bit_cast<uint64_t>(c.want)) << c.text;
    }
  }
}

TEST(ParseValueTest, NormalizesTheParsedPlainValue) {
  auto p = New(1, "p").Range(-12, 12).TryBuild().param;
  // Plain 6 in -12..12 is (6 + 12) / 24 = 0.75.
  base::Result<double> r = p->ParseValue("6");
  ASSERT_TRUE(r.Ok());
  EXPECT_DOUBLE_EQ(*r, 0.75);
  EXPECT_TRUE(p->ParseValue("six").error().Is(err_invalid_number));
}

TEST(ParseValueTest, CustomParserErrorIsPassedOn) {
  base::Error custom = base::Error::New("no way");
  // The text "1" would pass as a number, so getting this error back shows that the custom parser
  // runs instead. The lambda refers to custom, which outlives the parameter's use here.
  auto p =
      New(1, "p").Parse([&](std::string_view) -> base::Result<double> { return custom; }).TryBuild().param;
  EXPECT_EQ(p->ParseValue("1").error(), custom);
}

class ChoiceTextTest : public testing::Test {
 protected:
  // Has no aliases, so it shows the stricter matching that with_alias_ relaxes.
  std::shared_ptr<Parameter> on_off_ = Choice(3, "Power", {{0, "Off", {}}, {1, "On", {}}}).TryBuild().param;
  std::shared_ptr<Parameter> with_alias_ =
      Choice(4, "Power", {{0, "Off", {"no"}}, {1, "On", {"on", "yes"}}}).TryBuild().param;
};

TEST_F(ChoiceTextTest, FormatsByValueThenIndexThenUnknown) {
  // Values and positions differ on purpose, to show which of the two made the match.
  std::vector<ChoiceOption> options = {{10, "Ten", {}}, {0, "Zero", {}}, {2, "Two", {}}};
  EXPECT_EQ(FormatChoice(options, 10), "Ten");
  EXPECT_EQ(FormatChoice(options, 1.9), "Zero");  // index 1, truncated
  // The value match uses the untruncated -0.5, so it does not find the option with value 0. The
  // index then truncates to 0, which is "Ten".
  EXPECT_EQ(FormatChoice(options, -0.5), "Ten");  // truncates toward zero
  // No option has the value 3, and the last index is 2.
  EXPECT_EQ(FormatChoice(options, 3), "Unknown");
  EXPECT_EQ(FormatChoice(options, std::numeric_limits<double>::quiet_NaN()), "Unknown");
  EXPECT_EQ(on_off_->FormatValue(1), "On");
  EXPECT_EQ(on_off_->FormatValue(0), "Off");
}

TEST_F(ChoiceTextTest, PlainValueOutsideTheOptionsFormatsAsUnknown) {
  EXPECT_EQ(FormatChoice({{0, "Off", {}}, {1, "On", {}}}, 5), "Unknown");
}

struct ChoiceParseCase {
  const char* text;
  // Chooses the parameter: with_alias_ when true, on_off_ when false.
  bool aliases;
  bool ok;
  double want;
};

TEST_F(ChoiceTextTest, ParsesNamesIgnoringCaseAndTrimmedAliases) {
  // Case is ignored for both parameters, but blanks around the text are dropped just for the one
  // with aliases, so " On " fails for the first and passes for the second. The results are
  // normalized, so "On" is 1 in the range 0..1.
  const ChoiceParseCase cases[] = {
      {"on", false, true, 1},    {"ON", false, true, 1},    {"Off", false, true, 0},
      {" On ", false, false, 0}, {" On ", true, true, 1},   {"\tyes\n", true, true, 1},
      {"NO", true, true, 0},     {"maybe", true, false, 0}, {"", false, false, 0},
  };
  for (const ChoiceParseCase& c : cases) {
    base::Result<double> r = (c.aliases ? with_alias_ : on_off_)->ParseValue(c.text);
    ASSERT_EQ(r.Ok(), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_DOUBLE_EQ(*r, c.want) << c.text;
    } else {
      EXPECT_TRUE(r.error().Is(err_unknown_option)) << c.text;
    }
  }
}

TEST_F(ChoiceTextTest, UnknownOptionNamesTheTextUnchanged) {
  EXPECT_EQ(on_off_->ParseValue("maybe").error().Message(), "unknown option: maybe");
  // The blanks around the text are kept in the message, hence two spaces after the colon.
  EXPECT_EQ(on_off_->ParseValue(" loud ").error().Message(), "unknown option:  loud ");
}

}  // namespace
}  // namespace tavrok::param
