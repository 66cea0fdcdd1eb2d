// Declared parameters: what a declaration records, what the body reads,
// how they hide and are hidden by other names, and every malformed
// declaration with its exact position.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

// Held as a std::string so that string literals can be joined to it with +.
const std::string kH(kHeader);

std::string WithParameters(std::string_view section, std::string_view body = "Data := 0") {
  return "parameters\n" + std::string(section) + "\n" + kH + "begin\n" + std::string(body) + "\nend;";
}

Script Compiled(const std::string& source) {
  base::Result<Script> r = Compile(source);
  // A failed compile is recorded without ending the test, since the ASSERT macros cannot be used
  // in a function that returns a value. The caller then goes on with an empty script.
  if (!r.Ok()) ADD_FAILURE() << r.error().Message() << "\nin:\n" << source;
  return r.Ok() ? std::move(*r) : Script{};
}

struct DeclarationCase {
  const char* name;
  std::string section;
  ParameterDeclaration expected;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const DeclarationCase& c, std::ostream* os) { *os << c.name; }
};

class Declarations : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(Declarations, RecordWhatTheHostShows) {
  const Script s = Compiled(WithParameters(GetParam().section));
  // This has to stop the test on a mismatch: after a failed compile the list is empty and the
  // index below would be out of bounds.
  ASSERT_EQ(s.parameters.size(), 1u);
  // The whole record is compared, including the name as it was spelt: "CutOff" keeps its capitals
  // here, while error messages show names in lower case.
  EXPECT_EQ(s.parameters[0], GetParam().expected);
}

// Builds the expected record of a numeric parameter, whose list of options is empty. The
// initialiser goes by position, so it must follow the order of the fields in ParameterDeclaration.
ParameterDeclaration Range(std::string name, double lo, double hi, double def, std::string unit = "",
                           int32_t steps = 0, bool log = false) {
  return ParameterDeclaration{std::move(name), std::move(unit), lo, hi, def, steps, log, {}};
}

// Steps count the gaps between values, not the values: the integers 1 to 8 give 7. A choice is
// stored as a range over its option indices, so three options become 0 to 2 with 2 steps, and
// Triangle as the default becomes 1. Without "=" the default is the low bound, or the first
// option.
INSTANTIATE_TEST_SUITE_P(
    Parameters, Declarations,
    ::testing::Values(
        DeclarationCase{"GainInDecibels", "Gain : -24 .. 12 = -6 'dB';", Range("Gain", -24, 12, -6, "dB")},
        DeclarationCase{"DefaultIsTheLowBound", "Mix : 0 .. 100 '%';", Range("Mix", 0, 100, 0, "%")},
        DeclarationCase{"LogarithmicCutoff", "CutOff : 20.0 .. 2e4 = 1000 'Hz' log;",
                        Range("CutOff", 20, 20000, 1000, "Hz", 0, true)},
        DeclarationCase{"ModifiersInAnyOrder", "T : 1 .. 10 = 2 log 'ms';",
                        Range("T", 1, 10, 2, "ms", 0, true)},
        DeclarationCase{"WholeNumbers", "Taps : 1 .. 8 = 4 integer;", Range("Taps", 1, 8, 4, "", 7)},
        DeclarationCase{"PlusSignAndQuoteInUnit", "Q : +0.5 .. 2 = +1 'it''s';",
                        Range("Q", 0.5, 2, 1, "it's")},
        DeclarationCase{"UnitKeepsItsBytes", "T : 0 .. 5 = 1 '\xC2\xB5s';", Range("T", 0, 5, 1, "\xC2\xB5s")},
        DeclarationCase{"Choice", "Shape : (Sine, Triangle, Square) = Triangle;",
                        ParameterDeclaration{"Shape", "", 0, 2, 1, 2, false, {"Sine", "Triangle", "Square"}}},
        DeclarationCase{"ChoiceDefaultsToItsFirstOption", "Mode : (Left, Right);",
                        ParameterDeclaration{"Mode", "", 0, 1, 0, 1, false, {"Left", "Right"}}}),
    [](const ::testing::TestParamInfo<DeclarationCase>& p) { return p.param.name; });

TEST(Parameters, TheBodyReadsThePlainValueFromTheNextSample) {
  Script s = Compiled(WithParameters("Gain : -24 .. 12 = -6 'dB';", "Data := Data * Gain"));
  EXPECT_EQ(s.Sample(0, 2.0), -12.0);  // the default until told otherwise
  s.SetParameter(0, 3.0);
  // The new value shows without compiling again: 2 times 3 instead of 2 times -6.
  EXPECT_EQ(s.Sample(0, 2.0), 6.0);
  s.SetParameter(5, 100.0);  // beyond the declarations: ignored
  EXPECT_EQ(s.Sample(1, 2.0), 6.0);
  double frames[4] = {1.0, 2.0, 3.0, 4.0};
  // Input and output are the same array, two frames of two channels each. The gain is still 3, so
  // the first value goes from 1 to 3 and the last from 4 to 12.
  s.SampleBlock(frames, frames, 2);
  EXPECT_EQ(frames[0], 3.0);
  EXPECT_EQ(frames[3], 12.0);
}

TEST(Parameters, OptionsAreConstantsInTheBody) {
  Script s = Compiled(WithParameters("Shape : (Sine, Triangle, Square) = Square;",
                                     "if Shape = Square then Data := Triangle + 10 else Data := Sine"));
  // Options read as their indices: Sine is 0, Triangle 1 and Square 2. The default Square takes
  // the first branch, giving 1 + 10.
  EXPECT_EQ(s.Sample(0, 5.0), 11.0);
  s.SetParameter(0, 1.0);
  // With the parameter at 1 the comparison with Square fails, so the output is Sine, which is 0.
  EXPECT_EQ(s.Sample(0, 5.0), 0.0);
}

TEST(Parameters, AParameterNobodyReadsTakesNoCellAndChangesNothing) {
  const Script plain = Compiled(kH + "begin Data := Data * 2 end;");
  const Script declared = Compiled(WithParameters("Unread : 0 .. 1;", "Data := Data * 2"));
  // Equal instructions also mean equal cell numbers, so the unread parameter has not shifted the
  // cells of anything else.
  EXPECT_EQ(declared.code, plain.code);
  EXPECT_EQ(declared.cells.size(), plain.cells.size());
  EXPECT_TRUE(declared.parameter_cells.empty());
}

TEST(Parameters, NamesHideAndAreHiddenAsDeclarationsDo) {
  // A parameter hides the predeclared name; a local hides the parameter.
  Script s = Compiled(WithParameters("Tempo : 0 .. 10 = 3; Sine : 0 .. 1;", "Data := Tempo"));
  EXPECT_EQ(s.Sample(0, 0.0), 3.0);
  Script local = Compiled("parameters Gain : 0 .. 10 = 3;\n" + kH +
                          "var Gain : Double;\nbegin Gain := 7; Data := Gain end;");
  // A result of 7 shows that both the assignment and the read went to the local; assigning to the
  // parameter would not even compile.
  EXPECT_EQ(local.Sample(0, 0.0), 7.0);
  // The word opens the section only at the start; elsewhere it is a name.
  Script named = Compiled("var Parameters, Log, Integer : Double;\n" + kH +
                          "begin Parameters := 2; Data := Parameters end;");
  EXPECT_EQ(named.Sample(0, 0.0), 2.0);
}

TEST(Parameters, MachineCodeAndInterpreterReadTheSameValues) {
  const std::string source = WithParameters(
      "Gain : -24 .. 12 = -6 'dB'; Shape : (Sine, Square); Rate : 0.1 .. 20 = 4 log;",
      "if Shape = Square then Data := Data * Gain + Rate * SampleRate else Data := Data / Gain");
  Script native = Compiled(source);
  // Without machine code both scripts would run the same way and the comparison would prove
  // nothing.
  if (!native.compiled.native) GTEST_SKIP() << "no machine code on this machine";
  Script interpreted = Compiled(source);
  // Dropping the machine code makes this copy run in the interpreter, while its instructions and
  // cells stay as compiled.
  interpreted.compiled.native.reset();
  double a[64], b[64];
  // The rounds reach both branches: Shape is 0, 1, 0. Gain takes the values -5.5, -2.5 and 0.5, so
  // the division never meets a zero. Both scripts live through all rounds, so changed parameters
  // must also reach a script that has already run.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 64; ++i) a[i] = b[i] = 0.01 * (i - round);
    for (Script* s : {&native, &interpreted}) {
      s->SetParameter(0, 3.0 * round - 5.5);
      s->SetParameter(1, round % 2);
      s->SetParameter(2, 0.5 + round);
    }
    native.SampleBlock(a, a, 32);
    interpreted.SampleBlock(b, b, 32);
    // Compared without a tolerance: both ways of running the script must agree exactly. The first
    // difference ends the test and names its round and index.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(a[i], b[i]) << round << " " << i;
  }
}

// Plain() maps a position from 0 to 1 onto the declared range. For the linear case 0.5 gives -24 +
// 0.5 * 36 = -6. Positions below 0 and NaN give the low bound.
TEST(Parameters, PlainValuesFollowTheCurve) {
  const ParameterDeclaration linear = Range("a", -24, 12, 0);
  EXPECT_EQ(linear.Plain(0.0), -24.0);
  EXPECT_EQ(linear.Plain(1.0), 12.0);
  EXPECT_EQ(linear.Plain(0.5), -6.0);
  EXPECT_EQ(linear.Plain(-1.0), -24.0);
  EXPECT_EQ(linear.Plain(NAN), -24.0);
  const ParameterDeclaration whole = Range("b", 1, 8, 1, "", 7);
  EXPECT_EQ(whole.Plain(0.5), 5.0);  // 3.5 steps round away from zero
  // 0.49 * 7 is 3.43 steps, which rounds to 3 and gives 1 + 3 = 4.
  EXPECT_EQ(whole.Plain(0.49), 4.0);
  const ParameterDeclaration log = Range("c", 20, 20000, 20, "Hz", 0, true);
  // The ends must be exact even on the logarithmic curve; only the values between them are allowed
  // a rounding error.
  EXPECT_EQ(log.Plain(0.0), 20.0);
  EXPECT_EQ(log.Plain(1.0), 20000.0);
  EXPECT_NEAR(log.Plain(0.5), std::sqrt(20.0 * 20000.0), 1e-9);  // the geometric middle
  // The range spans a factor of 1000, so a third of the way multiplies the low bound by 10.
  EXPECT_NEAR(log.Plain(1.0 / 3.0), 200.0, 1e-9);
}

struct ErrorCase {
  const char* name;
  std::string source;
  // The full text, with line and column in front.
  std::string message;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class ParameterErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParameterErrors, ReportFirstFaultWithPosition) {
  // Compile reports the failure twice, in its result and in this record, and the two texts must
  // agree.
  CompileError first;
  base::Result<Script> r = Compile(GetParam().source, &first);
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.error().Message(), GetParam().message);
  EXPECT_EQ(first.Text(), GetParam().message);
  // Kinds other than the general one carry the name at fault in a field of its own, which must be
  // the same name that the message quotes.
  if (first.kind != CompileErrorKind::kGeneral) {
    EXPECT_NE(first.message.find("\"" + first.name + "\""), std::string::npos) << first.message;
  }
}

std::string ManyParameters(size_t count) {
  std::string section;
  for (size_t i = 0; i < count; ++i) section += base::Sprintf("P%d : 0 .. 1;\n", static_cast<int64_t>(i));
  return section;
}

// The options share one line, and O0 is written before the loop so that the list has exactly count
// entries. With 65 of them the surplus O64 starts at column 319: 10 bytes up to O0, 36 for O1 to
// O9, 270 for O10 to O63, then a comma and a blank.
std::string ManyOptions(size_t count) {
  std::string list = "Many : (O0";
  for (size_t i = 1; i < count; ++i) list += base::Sprintf(", O%d", static_cast<int64_t>(i));
  return list + ");";
}

// A range fault is placed at the low bound, a bad default at the default, and a conflict with
// "log" or "integer" at that word. A missing semicolon is placed at the token found instead, even
// on the next line. In InfiniteSpan both bounds are finite, but their difference of 2e308
// overflows a double.
INSTANTIATE_TEST_SUITE_P(
    Parameters, ParameterErrors,
    ::testing::Values(
        ErrorCase{"EmptyRange", WithParameters("Gain : 12 .. -24;"), "2:8: invalid parameter range 12..-24"},
        ErrorCase{"PointRange", WithParameters("Gain : 1 .. 1;"), "2:8: invalid parameter range 1..1"},
        ErrorCase{"InfiniteSpan", WithParameters("G : -1e308 .. 1e308;"),
                  "2:5: invalid parameter range -1e+308..1e+308"},
        ErrorCase{"DefaultAbove", WithParameters("Gain : -24 .. 12 = 13 'dB';"),
                  "2:20: default 13 is outside the range -24..12"},
        ErrorCase{"DefaultBelow", WithParameters("Gain : 0 .. 1 = -0.5;"),
                  "2:17: default -0.5 is outside the range 0..1"},
        ErrorCase{"DuplicateParameter", WithParameters("Gain : 0 .. 1;\nGAIN : 0 .. 2;"),
                  "3:1: duplicate name \"gain\""},
        ErrorCase{"OptionRepeatsParameter", WithParameters("Sine : 0 .. 1;\nShape : (Sine, Square);"),
                  "3:10: duplicate name \"sine\""},
        ErrorCase{"OptionRepeatsItsParameter", WithParameters("Shape : (Shape, Square);"),
                  "2:10: duplicate name \"shape\""},
        ErrorCase{"RepeatedOption", WithParameters("Shape : (Sine, sine);"), "2:16: duplicate name \"sine\""},
        ErrorCase{"VariableRepeatsParameter",
                  "parameters Gain : 0 .. 1;\nvar Gain : Double;\n" + kH + "begin end",
                  "2:5: duplicate variable \"gain\""},
        ErrorCase{"TooManyParameters", WithParameters(ManyParameters(33)),
                  "34:1: script declares more than 32 parameters"},
        ErrorCase{"TooManyOptions", WithParameters(ManyOptions(65)),
                  "2:319: parameter \"many\" has more than 64 options"},
        ErrorCase{"OneOption", WithParameters("Shape : (Sine);"),
                  "2:9: parameter \"shape\" needs at least two options"},
        ErrorCase{"DefaultNotAnOption", WithParameters("Shape : (Sine, Square) = Saw;"),
                  "2:26: \"saw\" is not an option of \"shape\""},
        ErrorCase{"LogarithmicFromZero", WithParameters("F : 0 .. 20000 log;"),
                  "2:16: a logarithmic range must lie above 0, found 0..20000"},
        ErrorCase{"LogarithmicBelowZero", WithParameters("F : -10 .. -1 = -5 log;"),
                  "2:20: a logarithmic range must lie above 0, found -10..-1"},
        ErrorCase{"LogarithmicInteger", WithParameters("F : 1 .. 8 log integer;"),
                  "2:16: an integer parameter cannot be logarithmic"},
        ErrorCase{"IntegerWithFraction", WithParameters("N : 1 .. 8 = 2.5 integer;"),
                  "2:18: an integer parameter needs whole numbers, found 2.5"},
        ErrorCase{"IntegerTooWide", WithParameters("N : 0 .. 1e10 integer;"),
                  "2:5: invalid parameter range 0..1e+10"},
        ErrorCase{"NotANumber", WithParameters("Gain : low .. 12;"), "2:8: expected a number, found \"low\""},
        ErrorCase{"BadNumber", WithParameters("Gain : 1e .. 12;"), "2:8: invalid number \"1e\""},
        ErrorCase{"MissingSemicolon", WithParameters("Gain : 0 .. 1 'dB'\nMix : 0 .. 1;"),
                  "3:1: expected \";\", found \"mix\""},
        ErrorCase{"TwoUnits", WithParameters("Gain : 0 .. 1 'dB' 'Hz';"),
                  "2:20: expected \";\", found \"'hz'\""},
        ErrorCase{"UnfinishedText", WithParameters("Gain : 0 .. 1 'dB;\n"), "2:15: unfinished text"},
        ErrorCase{"NameNotAWord", WithParameters("1 : 0 .. 1;"), "2:1: expected an identifier"},
        ErrorCase{"AssignedParameter", WithParameters("Gain : 0 .. 1;", "Gain := 1"),
                  "5:1: the parameter \"gain\" is read-only"},
        ErrorCase{"AssignedOption", WithParameters("Shape : (Sine, Square);", "Sine := 1"),
                  "5:1: the constant \"sine\" is read-only"},
        ErrorCase{"QuoteOutsideTheSection", WithParameters("Gain : 0 .. 1;", "Data := 'a'"),
                  "5:9: unsupported character '\\''"},
        ErrorCase{"SectionNotFirst", "var x : Double;\nparameters Gain : 0 .. 1;\n" + kH + "begin end",
                  "2:12: expected \":\", found \"gain\""}),
    [](const ::testing::TestParamInfo<ErrorCase>& p) { return p.param.name; });

}  // namespace
}  // namespace quirnel::testing
