// Every compile error once, with the exact position it must point at: the
// editor places its diagnostic from the error's record, which must say the
// same as the text.
#include <gtest/gtest.h>

#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

struct errorCase {
  const char* name;
  std::string source;
  std::string message;
};

class CompileErrors : public ::testing::TestWithParam<errorCase> {};

TEST_P(CompileErrors, ReportsFirstFaultWithPosition) {
  compileError first;
  base::Result<script> r = compile(GetParam().source, &first);
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.error().Message(), GetParam().message);
  EXPECT_EQ(first.text(), GetParam().message);
  const bool named = first.kind != compileErrorKind::general;
  EXPECT_EQ(named, !first.name.empty());
  if (named) {
    EXPECT_NE(first.message.find("\"" + first.name + "\""), std::string::npos) << first.message;
  }
}

const std::string H(kHeader);

INSTANTIATE_TEST_SUITE_P(
    Compiler, CompileErrors,
    ::testing::Values(
        // Header.
        errorCase{"EmptySource", "", "1:1: expected \"procedure\", found \"<end>\""},
        errorCase{"DataWithoutVar", "procedure VSTProcessSample(Channel : Integer; Data : Double);",
                  "1:47: expected \"var\", found \"data\""},
        errorCase{"ChannelAsLongInt", "procedure VSTProcessSample(Channel : LongInt; var Data : Double);",
                  "1:38: expected \"integer\", found \"longint\""},
        errorCase{"DataAsSingle", "procedure VSTProcessSample(Channel : Integer; var Data : Single);",
                  "1:58: expected \"double\", found \"single\""},
        errorCase{"WrongProcedureName", "procedure Process(Channel : Integer; var Data : Double);",
                  "1:11: expected \"vstprocesssample\", found \"process\""},
        errorCase{"SameParameterNames", "procedure VSTProcessSample(X : Integer; var x : Double);\nbegin end",
                  "2:1: procedure parameters must have distinct names"},
        errorCase{"ParameterNameNotAWord", "procedure VSTProcessSample(1 : Integer; var Data : Double);",
                  "1:28: expected an identifier"},
        // Declarations.
        errorCase{"DuplicateVariable", "var a, a : Integer;\n" + H, "2:1: duplicate variable \"a\""},
        errorCase{"LocalRepeatsParameter", H + "var data : Double;\nbegin end",
                  "3:1: duplicate variable \"data\""},
        errorCase{"SecondVarKeyword", "var x : Integer; var y : Integer;\n" + H,
                  "1:22: expected \":\", found \"y\""},
        errorCase{"UnknownType", "var x : Real;", "1:9: expected Double, Single or Integer, found \"real\""},
        errorCase{"ArrayOfArray", "var x : Array [0..1] of Array [0..1] of Double;",
                  "1:25: expected Double, Single or Integer, found \"array\""},
        errorCase{"TooManyCells", "var x : Array [0..65535] of Double;\n" + H,
                  "2:1: script uses more than 65536 variable cells"},
        errorCase{"CellsRunOutInAList", "var a, b : Array [0..40000] of Double;\n" + H,
                  "2:1: script uses more than 65536 variable cells"},
        errorCase{"ReversedBounds", "var x : Array [5..4] of Double;", "1:25: invalid array bounds 5..4"},
        errorCase{"BoundsTooWide", "var x : Array [-1..65535] of Double;",
                  "1:30: invalid array bounds -1..65535"},
        errorCase{"FractionalBound", "var x : Array [0..1.5] of Double;", "1:19: invalid integer \"1.5\""},
        errorCase{"BoundTooLarge", "var x : Array [0..2147483648] of Double;",
                  "1:19: invalid integer \"2147483648\""},
        errorCase{"DoubleMinusBound", "var x : Array [--1..1] of Double;", "1:17: invalid integer \"-\""},
        errorCase{"BoundIsAName", "var x : Array [n..1] of Double;", "1:16: invalid integer \"n\""},
        // Statements.
        errorCase{"MissingSemicolon", H + "begin\n  Data := 1\n  Data := 2\nend",
                  "4:3: expected \";\", found \"data\""},
        errorCase{"EmptyThenBranch", H + "begin\n  if Data > 0 then ;\nend", "3:20: expected an identifier"},
        errorCase{"SemicolonBeforeElse", H + "begin\n  if Data > 0 then Data := 1; else Data := 2\nend",
                  "3:36: unknown variable \"else\""},
        errorCase{"ChannelIsReadOnly", H + "begin\n  Channel := 1\nend",
                  "3:11: the channel parameter is read-only"},
        errorCase{"UnknownVariable", H + "begin\n  Foo := 1\nend", "3:7: unknown variable \"foo\""},
        // Predeclared names.
        errorCase{"TooManyArguments", H + "begin Data := Sin(1, 2) end",
                  "2:15: function \"sin\" takes 1 argument, found 2"},
        errorCase{"TooFewArguments", H + "begin Data := Power(2) end",
                  "2:15: function \"power\" takes 2 arguments, found 1"},
        errorCase{"NoArguments", H + "begin Data := Max() end",
                  "2:15: function \"max\" takes 2 arguments, found 0"},
        errorCase{"FunctionWithoutArguments", H + "begin Data := Tanh end",
                  "2:15: function \"tanh\" is used without its arguments"},
        errorCase{"HostValueCalled", H + "begin Data := Tempo(1) end", "2:15: \"tempo\" is not a function"},
        errorCase{"PiCalled", H + "begin Data := Pi() end", "2:15: \"pi\" is not a function"},
        errorCase{"HostValueAssigned", H + "begin SampleRate := 1 end",
                  "2:7: the host value \"samplerate\" is read-only"},
        errorCase{"FunctionAssigned", H + "begin Sin := 1 end", "2:7: the function \"sin\" is read-only"},
        errorCase{"PiAssigned", H + "begin PI := 3 end", "2:7: the constant \"pi\" is read-only"},
        errorCase{"UnknownVariableInExpression", H + "begin\n  Data := Bar\nend",
                  "4:1: unknown variable \"bar\""},
        errorCase{"ArrayWithoutIndex", "var T : Array [0..1] of Double;\n" + H + "begin\n  T := 1\nend",
                  "4:5: expected \"[\", found \":=\""},
        errorCase{"ScalarWithIndex", H + "begin\n  Data[0] := 1\nend", "3:7: expected \":=\", found \"[\""},
        errorCase{"MissingThen", H + "begin\n  if Data Data := 1\nend",
                  "3:11: expected \"then\", found \"data\""},
        errorCase{"UnclosedParenthesis", H + "begin\n  Data := (1 + 2\nend",
                  "4:1: expected \")\", found \"end\""},
        errorCase{"MissingEnd", H + "begin\n  Data := 1;\n", "4:1: expected an identifier"},
        errorCase{"NumberOverflows", H + "begin\n  Data := 1e309\nend", "3:11: invalid number \"1e309\""},
        errorCase{"ExponentWithoutDigits", H + "begin\n  Data := 1e\nend", "3:11: invalid number \"1e\""},
        errorCase{"ExponentSignWithoutDigits", H + "begin\n  Data := 2e+\nend",
                  "3:11: invalid number \"2e+\""},
        // Tail.
        errorCase{"TextAfterEndDot", H + "begin end. x", "2:12: expected \"<end>\", found \"x\""},
        errorCase{"MainBlockNotEmpty", H + "begin end; begin Data := 1 end.",
                  "2:18: expected \"end\", found \"data\""},
        // Lexer errors arrive through the compiler unchanged.
        errorCase{"UnfinishedComment", H + "begin { end", "2:7: unfinished comment"},
        errorCase{"UnsupportedCharacter", H + "begin Data := $1 end", "2:15: unsupported character '$'"},
        errorCase{"LexerErrorAfterParseError", H + "begin Data := 1 Data $",
                  "2:17: expected \";\", found \"data\""},
        errorCase{"FirstErrorWins", "var a, a : Real;",
                  "1:12: expected Double, Single or Integer, found \"real\""}),
    [](const ::testing::TestParamInfo<errorCase>& p) { return p.param.name; });

}  // namespace
}  // namespace quirnel::testing
