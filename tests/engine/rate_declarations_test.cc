// The latency and tail declarations: where they stand, what they evaluate
// to at a sample rate, the words staying free for variables, and every
// malformed declaration with its exact position.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

// A std::string, so that sources can be joined with + starting from a plain literal.
const std::string kH(kHeader);

// A source that does not compile is reported with its message and text, and an empty Script comes
// back, so the calling test goes on and its later checks run against that one. ADD_FAILURE is used
// because the fatal macros return nothing and cannot stand in a function with a result.
Script Compiled(const std::string& source) {
  base::Result<Script> r = Compile(source);
  if (!r.Ok()) ADD_FAILURE() << r.error().Message() << "\nin:\n" << source;
  return r.Ok() ? std::move(*r) : Script{};
}

// The declarations come first, so a position in an error message counts from the start of `top`:
// in "latency = 100 - SampleRate;" the 100 stands at 1:11.
std::string WithTop(std::string_view top, std::string_view body = "Data := Data") {
  return std::string(top) + "\n" + kH + "begin\n" + std::string(body) + "\nend;";
}

TEST(RateDeclarations, EvaluateAtTheSampleRate) {
  struct Case {
    const char* top;
    double at_44100_latency;
    double at_44100_tail;
  };
  // NaN marks a declaration the source does not make. It equals nothing, itself included, so the
  // checks below ask std::isnan.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // At 44100 the third case gives 44100 / 1000 * 3 = 132.3 and 2 * 0.25 = 0.5, the fourth 2 * 100
  // - 1 = 199. With Length = 2 * 62 + 1 = 125 the tail is 125 / 44100 * 441 = 1.25.
  for (const Case& c : {
           Case{"latency = 64;", 64, nan},
           Case{"tail = 2.5;", nan, 2.5},
           Case{"LATENCY = SampleRate / 1000 * 3; Tail = (1 + 1) * -(-0.25);", 132.3, 0.5},
           Case{"tail = 1e-3; latency = 2 * (SampleRate - 44000) - 1;", 199, 1e-3},
           Case{"parameters\n  Gain : 0 .. 1;\n  latency = 7;\n  Mix : 0 .. 1;\n  tail = SampleRate / 44100;",
                7, 1},
           // Constants declared above stand for their numbers (after a
           // const section the declarations stand among the parameters,
           // where a name and "=" cannot be another constant).
           Case{"const\n  Order = 62;\n  Length = 2 * Order + 1;\nparameters\n  latency = Order / 2;\n"
                "  tail = Length / SampleRate * 441;",
                31, 1.25},
           Case{"const\n  N = 4;\nparameters\n  Gain : 0 .. N;\n  latency = N * SampleRate / 44100;", 4, nan},
       }) {
    SCOPED_TRACE(c.top);
    const Script s = Compiled(WithTop(c.top));
    EXPECT_EQ(s.latency.has_value(), !std::isnan(c.at_44100_latency));
    EXPECT_EQ(s.tail.has_value(), !std::isnan(c.at_44100_tail));
    if (s.latency) {
      // Each step of 44100 / 1000 * 3 may round, so the comparison allows a few units in the last
      // place.
      EXPECT_DOUBLE_EQ(s.latency->At(44100), c.at_44100_latency);
    }
    if (s.tail) {
      EXPECT_DOUBLE_EQ(s.tail->At(44100), c.at_44100_tail);
    }
  }
  const Script forever = Compiled(WithTop("tail = infinite;"));
  // Fatal, since the next lines dereference the optional.
  ASSERT_TRUE(forever.tail);
  EXPECT_TRUE(forever.tail->infinite);
  EXPECT_EQ(forever.tail->At(48000), std::numeric_limits<double>::infinity());
  EXPECT_FALSE(Compiled(WithTop("")).latency);
}

TEST(RateDeclarations, TheWordsStayFreeForVariablesAndParameters) {
  Script vars = Compiled("var latency, tail : Double;\n" + kH +
                         "begin\n latency := 1; tail := latency + 1; Data := tail\nend;");
  EXPECT_FALSE(vars.latency);
  // The input is 0, so the 2 can only come from the two variables.
  EXPECT_EQ(vars.Sample(0, 0.0), 2.0);
  const Script params =
      Compiled("parameters\n  Latency : 0 .. 10 = 3;\n  tail = 1;\n" + kH + "begin\n Data := Latency\nend;");
  // The colon makes Latency a parameter, while tail with its "=" is a declaration in the same
  // section, so one parameter is left.
  ASSERT_EQ(params.parameters.size(), 1u);
  EXPECT_EQ(params.parameters[0].name, "Latency");
  EXPECT_FALSE(params.latency);
  ASSERT_TRUE(params.tail);
}

struct ErrorCase {
  const char* name;
  std::string source;
  std::string message;
  // Without this a failing case would be printed as the raw bytes of the struct.
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class RateDeclarationErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RateDeclarationErrors, ReportFirstFaultWithPosition) {
  base::Result<Script> r = Compile(GetParam().source);
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.error().Message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RateDeclarationErrors,
    ::testing::Values(
        ErrorCase{"Twice", WithTop("latency = 1;\nlatency = 2;"), "2:1: latency is declared twice"},
        ErrorCase{"Negative", WithTop("latency = 100 - SampleRate;"),
                  "1:11: latency must be a number from 0 up, found -47900 at SampleRate 48000"},
        ErrorCase{"DividedByZero", WithTop("tail = 1 / (SampleRate - 48000);"),
                  "1:8: tail must be a number from 0 up, found +Inf at SampleRate 48000"},
        ErrorCase{"AVariable", WithTop("latency = Tempo;"),
                  "1:11: latency takes numbers, SampleRate, + - * / and parentheses, found \"tempo\""},
        ErrorCase{"InfiniteLatency", WithTop("latency = infinite;"),
                  "1:11: latency takes numbers, SampleRate, + - * / and parentheses, found \"infinite\""},
        ErrorCase{"ALaterConstant", WithTop("latency = N;\nconst N = 4;"),
                  "1:11: latency takes numbers, SampleRate, + - * / and parentheses, found \"n\""},
        ErrorCase{"ATable", WithTop("const T : Array [0..1] of Double = (1, 2);\nparameters\n  latency = T;"),
                  "3:13: latency takes numbers, SampleRate, + - * / and parentheses, found \"t\""},
        ErrorCase{"NoSemicolon", WithTop("tail = 2"), "2:1: expected \";\", found \"procedure\""},
        ErrorCase{"Unclosed", WithTop("tail = (2;"), "1:10: expected \")\", found \";\""},
        // Without `=` the word is what it always was: not a declaration.
        ErrorCase{"NoEquals", WithTop("latency 5;"), "1:1: expected \"procedure\", found \"latency\""}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quirnel::testing
