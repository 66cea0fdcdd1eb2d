// Declared parameters: what a declaration records, what the body reads,
// how they hide and are hidden by other names, and every malformed
// declaration with its exact position.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

const std::string H(kHeader);

std::string withParameters(std::string_view section, std::string_view body = "Data := 0") {
  return "parameters\n" + std::string(section) + "\n" + H + "begin\n" + std::string(body) + "\nend;";
}

script compiled(const std::string& source) {
  base::Result<script> r = compile(source);
  if (!r.Ok()) ADD_FAILURE() << r.error().Message() << "\nin:\n" << source;
  return r.Ok() ? std::move(*r) : script{};
}

struct declarationCase {
  const char* name;
  std::string section;
  parameterDeclaration expected;
};

class Declarations : public ::testing::TestWithParam<declarationCase> {};

TEST_P(Declarations, RecordWhatTheHostShows) {
  const script s = compiled(withParameters(GetParam().section));
  ASSERT_EQ(s.parameters.size(), 1u);
  EXPECT_EQ(s.parameters[0], GetParam().expected);
}

parameterDeclaration range(std::string name, double lo, double hi, double def, std::string unit = "",
                           int32_t steps = 0, bool log = false) {
  return parameterDeclaration{std::move(name), std::move(unit), lo, hi, def, steps, log, {}};
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, Declarations,
    ::testing::Values(
        declarationCase{"GainInDecibels", "Gain : -24 .. 12 = -6 'dB';", range("Gain", -24, 12, -6, "dB")},
        declarationCase{"DefaultIsTheLowBound", "Mix : 0 .. 100 '%';", range("Mix", 0, 100, 0, "%")},
        declarationCase{"LogarithmicCutoff", "CutOff : 20.0 .. 2e4 = 1000 'Hz' log;",
                        range("CutOff", 20, 20000, 1000, "Hz", 0, true)},
        declarationCase{"ModifiersInAnyOrder", "T : 1 .. 10 = 2 log 'ms';",
                        range("T", 1, 10, 2, "ms", 0, true)},
        declarationCase{"WholeNumbers", "Taps : 1 .. 8 = 4 integer;", range("Taps", 1, 8, 4, "", 7)},
        declarationCase{"PlusSignAndQuoteInUnit", "Q : +0.5 .. 2 = +1 'it''s';",
                        range("Q", 0.5, 2, 1, "it's")},
        declarationCase{"UnitKeepsItsBytes", "T : 0 .. 5 = 1 '\xC2\xB5s';", range("T", 0, 5, 1, "\xC2\xB5s")},
        declarationCase{"Choice", "Shape : (Sine, Triangle, Square) = Triangle;",
                        parameterDeclaration{"Shape", "", 0, 2, 1, 2, false, {"Sine", "Triangle", "Square"}}},
        declarationCase{"ChoiceDefaultsToItsFirstOption", "Mode : (Left, Right);",
                        parameterDeclaration{"Mode", "", 0, 1, 0, 1, false, {"Left", "Right"}}}),
    [](const ::testing::TestParamInfo<declarationCase>& p) { return p.param.name; });

TEST(Parameters, TheBodyReadsThePlainValueFromTheNextSample) {
  script s = compiled(withParameters("Gain : -24 .. 12 = -6 'dB';", "Data := Data * Gain"));
  EXPECT_EQ(s.sample(0, 2.0), -12.0);  // the default until told otherwise
  s.setParameter(0, 3.0);
  EXPECT_EQ(s.sample(0, 2.0), 6.0);
  s.setParameter(5, 100.0);  // beyond the declarations: ignored
  EXPECT_EQ(s.sample(1, 2.0), 6.0);
  double frames[4] = {1.0, 2.0, 3.0, 4.0};
  s.sampleFrames(frames, frames, 2);
  EXPECT_EQ(frames[0], 3.0);
  EXPECT_EQ(frames[3], 12.0);
}

TEST(Parameters, OptionsAreConstantsInTheBody) {
  script s = compiled(withParameters("Shape : (Sine, Triangle, Square) = Square;",
                                     "if Shape = Square then Data := Triangle + 10 else Data := Sine"));
  EXPECT_EQ(s.sample(0, 5.0), 11.0);
  s.setParameter(0, 1.0);
  EXPECT_EQ(s.sample(0, 5.0), 0.0);
}

TEST(Parameters, AParameterNobodyReadsTakesNoCellAndChangesNothing) {
  const script plain = compiled(H + "begin Data := Data * 2 end;");
  const script declared = compiled(withParameters("Unread : 0 .. 1;", "Data := Data * 2"));
  EXPECT_EQ(declared.code, plain.code);
  EXPECT_EQ(declared.cells.size(), plain.cells.size());
  EXPECT_TRUE(declared.parameterCells.empty());
}

TEST(Parameters, NamesHideAndAreHiddenAsDeclarationsDo) {
  // A parameter hides the predeclared name; a local hides the parameter.
  script s = compiled(withParameters("Tempo : 0 .. 10 = 3; Sine : 0 .. 1;", "Data := Tempo"));
  EXPECT_EQ(s.sample(0, 0.0), 3.0);
  script local = compiled("parameters Gain : 0 .. 10 = 3;\n" + H +
                          "var Gain : Double;\nbegin Gain := 7; Data := Gain end;");
  EXPECT_EQ(local.sample(0, 0.0), 7.0);
  // The word opens the section only at the start; elsewhere it is a name.
  script named = compiled("var Parameters, Log, Integer : Double;\n" + H +
                          "begin Parameters := 2; Data := Parameters end;");
  EXPECT_EQ(named.sample(0, 0.0), 2.0);
}

TEST(Parameters, MachineCodeAndInterpreterReadTheSameValues) {
  const std::string source = withParameters(
      "Gain : -24 .. 12 = -6 'dB'; Shape : (Sine, Square); Rate : 0.1 .. 20 = 4 log;",
      "if Shape = Square then Data := Data * Gain + Rate * SampleRate else Data := Data / Gain");
  script native = compiled(source);
  if (!native.compiled.native) GTEST_SKIP() << "no machine code on this machine";
  script interpreted = compiled(source);
  interpreted.compiled.native.reset();
  double a[64], b[64];
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 64; ++i) a[i] = b[i] = 0.01 * (i - round);
    for (script* s : {&native, &interpreted}) {
      s->setParameter(0, 3.0 * round - 5.5);
      s->setParameter(1, round % 2);
      s->setParameter(2, 0.5 + round);
    }
    native.sampleFrames(a, a, 32);
    interpreted.sampleFrames(b, b, 32);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(a[i], b[i]) << round << " " << i;
  }
}

TEST(Parameters, PlainValuesFollowTheCurve) {
  const parameterDeclaration linear = range("a", -24, 12, 0);
  EXPECT_EQ(linear.plain(0.0), -24.0);
  EXPECT_EQ(linear.plain(1.0), 12.0);
  EXPECT_EQ(linear.plain(0.5), -6.0);
  EXPECT_EQ(linear.plain(-1.0), -24.0);
  EXPECT_EQ(linear.plain(NAN), -24.0);
  const parameterDeclaration whole = range("b", 1, 8, 1, "", 7);
  EXPECT_EQ(whole.plain(0.5), 5.0);  // 3.5 steps round away from zero
  EXPECT_EQ(whole.plain(0.49), 4.0);
  const parameterDeclaration log = range("c", 20, 20000, 20, "Hz", 0, true);
  EXPECT_EQ(log.plain(0.0), 20.0);
  EXPECT_EQ(log.plain(1.0), 20000.0);
  EXPECT_NEAR(log.plain(0.5), std::sqrt(20.0 * 20000.0), 1e-9);  // the geometric middle
  EXPECT_NEAR(log.plain(1.0 / 3.0), 200.0, 1e-9);
}

struct errorCase {
  const char* name;
  std::string source;
  std::string message;
};

class ParameterErrors : public ::testing::TestWithParam<errorCase> {};

TEST_P(ParameterErrors, ReportFirstFaultWithPosition) {
  compileError first;
  base::Result<script> r = compile(GetParam().source, &first);
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.error().Message(), GetParam().message);
  EXPECT_EQ(first.text(), GetParam().message);
  if (first.kind != compileErrorKind::general) {
    EXPECT_NE(first.message.find("\"" + first.name + "\""), std::string::npos) << first.message;
  }
}

std::string manyParameters(size_t count) {
  std::string section;
  for (size_t i = 0; i < count; ++i) section += base::Sprintf("P%d : 0 .. 1;\n", static_cast<int64_t>(i));
  return section;
}

std::string manyOptions(size_t count) {
  std::string list = "Many : (O0";
  for (size_t i = 1; i < count; ++i) list += base::Sprintf(", O%d", static_cast<int64_t>(i));
  return list + ");";
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, ParameterErrors,
    ::testing::Values(
        errorCase{"EmptyRange", withParameters("Gain : 12 .. -24;"), "2:8: invalid parameter range 12..-24"},
        errorCase{"PointRange", withParameters("Gain : 1 .. 1;"), "2:8: invalid parameter range 1..1"},
        errorCase{"InfiniteSpan", withParameters("G : -1e308 .. 1e308;"),
                  "2:5: invalid parameter range -1e+308..1e+308"},
        errorCase{"DefaultAbove", withParameters("Gain : -24 .. 12 = 13 'dB';"),
                  "2:20: default 13 is outside the range -24..12"},
        errorCase{"DefaultBelow", withParameters("Gain : 0 .. 1 = -0.5;"),
                  "2:17: default -0.5 is outside the range 0..1"},
        errorCase{"DuplicateParameter", withParameters("Gain : 0 .. 1;\nGAIN : 0 .. 2;"),
                  "3:1: duplicate name \"gain\""},
        errorCase{"OptionRepeatsParameter", withParameters("Sine : 0 .. 1;\nShape : (Sine, Square);"),
                  "3:10: duplicate name \"sine\""},
        errorCase{"OptionRepeatsItsParameter", withParameters("Shape : (Shape, Square);"),
                  "2:10: duplicate name \"shape\""},
        errorCase{"RepeatedOption", withParameters("Shape : (Sine, sine);"), "2:16: duplicate name \"sine\""},
        errorCase{"VariableRepeatsParameter",
                  "parameters Gain : 0 .. 1;\nvar Gain : Double;\n" + H + "begin end",
                  "3:1: duplicate variable \"gain\""},
        errorCase{"TooManyParameters", withParameters(manyParameters(33)),
                  "34:1: script declares more than 32 parameters"},
        errorCase{"TooManyOptions", withParameters(manyOptions(65)),
                  "2:319: parameter \"many\" has more than 64 options"},
        errorCase{"OneOption", withParameters("Shape : (Sine);"),
                  "2:9: parameter \"shape\" needs at least two options"},
        errorCase{"DefaultNotAnOption", withParameters("Shape : (Sine, Square) = Saw;"),
                  "2:26: \"saw\" is not an option of \"shape\""},
        errorCase{"LogarithmicFromZero", withParameters("F : 0 .. 20000 log;"),
                  "2:16: a logarithmic range must lie above 0, found 0..20000"},
        errorCase{"LogarithmicBelowZero", withParameters("F : -10 .. -1 = -5 log;"),
                  "2:20: a logarithmic range must lie above 0, found -10..-1"},
        errorCase{"LogarithmicInteger", withParameters("F : 1 .. 8 log integer;"),
                  "2:16: an integer parameter cannot be logarithmic"},
        errorCase{"IntegerWithFraction", withParameters("N : 1 .. 8 = 2.5 integer;"),
                  "2:18: an integer parameter needs whole numbers, found 2.5"},
        errorCase{"IntegerTooWide", withParameters("N : 0 .. 1e10 integer;"),
                  "2:5: invalid parameter range 0..1e+10"},
        errorCase{"NotANumber", withParameters("Gain : low .. 12;"), "2:8: expected a number, found \"low\""},
        errorCase{"BadNumber", withParameters("Gain : 1e .. 12;"), "2:8: invalid number \"1e\""},
        errorCase{"MissingSemicolon", withParameters("Gain : 0 .. 1 'dB'\nMix : 0 .. 1;"),
                  "3:1: expected \";\", found \"mix\""},
        errorCase{"TwoUnits", withParameters("Gain : 0 .. 1 'dB' 'Hz';"),
                  "2:20: expected \";\", found \"'hz'\""},
        errorCase{"UnfinishedText", withParameters("Gain : 0 .. 1 'dB;\n"), "2:15: unfinished text"},
        errorCase{"NameNotAWord", withParameters("1 : 0 .. 1;"), "2:1: expected an identifier"},
        errorCase{"AssignedParameter", withParameters("Gain : 0 .. 1;", "Gain := 1"),
                  "5:1: the parameter \"gain\" is read-only"},
        errorCase{"AssignedOption", withParameters("Shape : (Sine, Square);", "Sine := 1"),
                  "5:1: the constant \"sine\" is read-only"},
        errorCase{"QuoteOutsideTheSection", withParameters("Gain : 0 .. 1;", "Data := 'a'"),
                  "5:9: unsupported character '\\''"},
        errorCase{"SectionNotFirst", "var x : Double;\nparameters Gain : 0 .. 1;\n" + H + "begin end",
                  "2:12: expected \":\", found \"gain\""}),
    [](const ::testing::TestParamInfo<errorCase>& p) { return p.param.name; });

}  // namespace
}  // namespace quirnel::testing
