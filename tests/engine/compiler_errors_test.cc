// Every compile error once, with the exact position it must point at: the
// editor places its diagnostic from the error's record, which must say the
// same as the text.
#include <gtest/gtest.h>

#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

// One faulty script and the one error it must give. The name becomes part of the test's name, so
// it has to be unique in the table and made of letters and digits, which googletest accepts there.
struct ErrorCase {
  const char* name;
  // An owned string rather than a pointer, since many rows are built by joining the shared header
  // to a body.
  std::string source;
  // The whole text, compared exactly: line, column, then the wording, with both counts starting at
  // 1. Words from the script appear in lower case, so Foo in a source is expected as "foo".
  std::string message;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

// Checks the error through both routes Compile offers, the result's message and the record it
// fills in, against the same expected text. The checks on the record's name then hold for each row
// without the row having to state a kind.
TEST_P(CompileErrors, ReportsFirstFaultWithPosition) {
  CompileError first;
  base::Result<Script> r = Compile(GetParam().source, &first);
  // An assertion, since the checks below read the error, which has no meaning for a script that
  // compiled.
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.error().Message(), GetParam().message);
  // The record renders its own text, so this catches a position or wording that differs from the
  // result's message.
  EXPECT_EQ(first.Text(), GetParam().message);
  const bool named = first.kind != CompileErrorKind::kGeneral;
  // The kind and the name go together: a general error carries no name, and an error of another
  // kind must carry one.
  EXPECT_EQ(named, !first.name.empty());
  if (named) {
    // The name is looked for with its quotes, so a name foo matches "foo" in the message but
    // neither a bare foo nor a longer word that contains it. A record naming something else than
    // its message does fails here.
    EXPECT_NE(first.message.find("\"" + first.name + "\""), std::string::npos) << first.message;
  }
}

const std::string kH(kHeader);

// Several rows pin down which check comes first. In FirstErrorWins the repeated name at 1:8 is
// passed over for the unknown type at 1:12, so the type is checked before the names are declared.
// In LexerErrorAfterParseError the missing semicolon is reported although an unsupported character
// follows. The cell limit applies to one array and to the total: -1..65535 gives 65537 cells and
// fails at its bounds, while two arrays of 40001 each pass alone and fail together, with the error
// placed at the header. MissingEnd points past the final newline, at 4:1, and names where the open
// block began.
INSTANTIATE_TEST_SUITE_P(
    Compiler, CompileErrors,
    ::testing::Values(
        // Header.
        ErrorCase{"EmptySource", "", "1:1: expected \"procedure\", found \"<end>\""},
        ErrorCase{"DataWithoutVar", "procedure VSTProcessSample(Channel : Integer; Data : Double);",
                  "1:47: expected \"var\", found \"data\""},
        ErrorCase{"ChannelAsLongInt", "procedure VSTProcessSample(Channel : LongInt; var Data : Double);",
                  "1:38: expected \"integer\", found \"longint\""},
        ErrorCase{"DataAsSingle", "procedure VSTProcessSample(Channel : Integer; var Data : Single);",
                  "1:58: expected \"double\", found \"single\""},
        ErrorCase{"WrongProcedureName", "procedure Process(Channel : Integer; var Data : Double);",
                  "1:11: expected \"vstprocesssample\", found \"process\""},
        ErrorCase{"SameParameterNames", "procedure VSTProcessSample(X : Integer; var x : Double);\nbegin end",
                  "1:45: procedure parameters must have distinct names"},
        ErrorCase{"ParameterNameNotAWord", "procedure VSTProcessSample(1 : Integer; var Data : Double);",
                  "1:28: expected an identifier"},
        // Declarations.
        ErrorCase{"DuplicateVariable", "var a, a : Integer;\n" + kH, "1:8: duplicate variable \"a\""},
        ErrorCase{"LocalRepeatsParameter", kH + "var data : Double;\nbegin end",
                  "2:5: duplicate variable \"data\""},
        ErrorCase{"SecondVarKeyword", "var x : Integer; var y : Integer;\n" + kH,
                  "1:22: expected \":\", found \"y\""},
        ErrorCase{"UnknownType", "var x : Real;", "1:9: expected Double, Single or Integer, found \"real\""},
        ErrorCase{"ArrayOfArray", "var x : Array [0..1] of Array [0..1] of Double;",
                  "1:25: expected Double, Single or Integer, found \"array\""},
        ErrorCase{"TooManyCells", "var x : Array [0..65535] of Double;\n" + kH,
                  "2:1: script uses more than 65536 variable cells"},
        ErrorCase{"CellsRunOutInAList", "var a, b : Array [0..40000] of Double;\n" + kH,
                  "2:1: script uses more than 65536 variable cells"},
        ErrorCase{"ReversedBounds", "var x : Array [5..4] of Double;", "1:25: invalid array bounds 5..4"},
        ErrorCase{"BoundsTooWide", "var x : Array [-1..65535] of Double;",
                  "1:30: array bounds -1..65535 give 65537 cells, more than the limit of 65536"},
        ErrorCase{"FractionalBound", "var x : Array [0..1.5] of Double;", "1:19: invalid integer \"1.5\""},
        ErrorCase{"BoundTooLarge", "var x : Array [0..2147483648] of Double;",
                  "1:19: invalid integer \"2147483648\""},
        ErrorCase{"DoubleMinusBound", "var x : Array [--1..1] of Double;", "1:17: invalid integer \"-\""},
        ErrorCase{"BoundIsAName", "var x : Array [n..1] of Double;", "1:16: invalid integer \"n\""},
        // Statements.
        ErrorCase{"MissingSemicolon", kH + "begin\n  Data := 1\n  Data := 2\nend",
                  "4:3: expected \";\", found \"data\""},
        ErrorCase{"EmptyThenBranch", kH + "begin\n  if Data > 0 then ;\nend", "3:20: expected an identifier"},
        ErrorCase{"SemicolonBeforeElse", kH + "begin\n  if Data > 0 then Data := 1; else Data := 2\nend",
                  "3:31: unknown variable \"else\""},
        ErrorCase{"ChannelIsReadOnly", kH + "begin\n  Channel := 1\nend",
                  "3:3: the channel parameter is read-only"},
        ErrorCase{"UnknownVariable", kH + "begin\n  Foo := 1\nend", "3:3: unknown variable \"foo\""},
        // Predeclared names.
        ErrorCase{"TooManyArguments", kH + "begin Data := Sin(1, 2) end",
                  "2:15: function \"sin\" takes 1 argument, found 2"},
        ErrorCase{"TooFewArguments", kH + "begin Data := Power(2) end",
                  "2:15: function \"power\" takes 2 arguments, found 1"},
        ErrorCase{"NoArguments", kH + "begin Data := Max() end",
                  "2:15: function \"max\" takes 2 arguments, found 0"},
        ErrorCase{"FunctionWithoutArguments", kH + "begin Data := Tanh end",
                  "2:15: function \"tanh\" is used without its arguments"},
        ErrorCase{"HostValueCalled", kH + "begin Data := Tempo(1) end", "2:15: \"tempo\" is not a function"},
        ErrorCase{"PiCalled", kH + "begin Data := Pi() end", "2:15: \"pi\" is not a function"},
        ErrorCase{"HostValueAssigned", kH + "begin SampleRate := 1 end",
                  "2:7: the host value \"samplerate\" is read-only"},
        ErrorCase{"FunctionAssigned", kH + "begin Sin := 1 end", "2:7: the function \"sin\" is read-only"},
        ErrorCase{"PiAssigned", kH + "begin PI := 3 end", "2:7: the constant \"pi\" is read-only"},
        ErrorCase{"UnknownVariableInExpression", kH + "begin\n  Data := Bar\nend",
                  "3:11: unknown variable \"bar\""},
        ErrorCase{"ArrayWithoutIndex", "var T : Array [0..1] of Double;\n" + kH + "begin\n  T := 1\nend",
                  "4:5: expected \"[\", found \":=\""},
        ErrorCase{"ScalarWithIndex", kH + "begin\n  Data[0] := 1\nend", "3:7: expected \":=\", found \"[\""},
        ErrorCase{"MissingThen", kH + "begin\n  if Data Data := 1\nend",
                  "3:11: expected \"then\", found \"data\""},
        ErrorCase{"UnclosedParenthesis", kH + "begin\n  Data := (1 + 2\nend",
                  "4:1: expected \")\", found \"end\""},
        ErrorCase{"MissingEnd", kH + "begin\n  Data := 1;\n",
                  "4:1: the script ends inside the block opened by \"begin\" at 2:1: an \"end\" is missing"},
        ErrorCase{"NumberOverflows", kH + "begin\n  Data := 1e309\nend", "3:11: invalid number \"1e309\""},
        ErrorCase{"ExponentWithoutDigits", kH + "begin\n  Data := 1e\nend", "3:11: invalid number \"1e\""},
        ErrorCase{"ExponentSignWithoutDigits", kH + "begin\n  Data := 2e+\nend",
                  "3:11: invalid number \"2e+\""},
        // Tail.
        ErrorCase{"TextAfterEndDot", kH + "begin end. x", "2:12: expected \"<end>\", found \"x\""},
        ErrorCase{"MainBlockNotEmpty", kH + "begin end; begin Data := 1 end.",
                  "2:18: expected \"end\", found \"data\""},
        // Lexer errors arrive through the compiler unchanged.
        ErrorCase{"UnfinishedComment", kH + "begin { end", "2:7: unfinished comment"},
        ErrorCase{"UnsupportedCharacter", kH + "begin Data := $1 end", "2:15: unsupported character '$'"},
        ErrorCase{"LexerErrorAfterParseError", kH + "begin Data := 1 Data $",
                  "2:17: expected \";\", found \"data\""},
        ErrorCase{"FirstErrorWins", "var a, a : Real;",
                  "1:12: expected Double, Single or Integer, found \"real\""}),
    [](const ::testing::TestParamInfo<ErrorCase>& p) { return p.param.name; });

}  // namespace
}  // namespace quirnel::testing
