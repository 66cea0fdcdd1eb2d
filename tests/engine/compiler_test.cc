/*
 * Compiles short scripts and compares the result exactly: the instruction list, the jump targets,
 * the cell count and where the locals start. Expected lists are built by hand from Push, Plain,
 * WithVariable and Jump, in the stack order the compiler emits: operands first, then their
 * operator, then the store. Cells are laid out as the procedure's two parameters, then globals,
 * then locals, so the first declared variable sits at cell 2. A change to that layout or to the
 * emission order shows up in many of these tests at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The script as the compiler emits it, before anything is computed at
// compile time or ahead of the samples.
Script Compiled(std::string_view source) {
  base::Result<Script> r = Compile(source, nullptr, CompileOptions{.separate_rates = false});
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this function
  // must return one. After a failed compile the caller gets an empty Script, so callers that index
  // into the code need their own size check.
  EXPECT_TRUE(r.Ok()) << r.error().Message();
  return r.Ok() ? std::move(r).value() : Script{};
}

TEST(CompilerTest, DefaultScriptIsTwelveInstructions) {
  ASSERT_EQ(kDefaultScript.size(), 207u);
  Script s = Compiled(kDefaultScript);
  // Read the initializer as first cell 2, lower bound 0, 2 elements, element type, then true for
  // an array.
  const Variable temp{2, 0, 2, kScalarDouble, true, false};
  EXPECT_THAT(s.code, ElementsAre(Push(0.1), WithVariable(kOpLoad, kData), Plain(kOpMultiply), Push(0.9),
                                  WithVariable(kOpLoad, kChannel), WithVariable(kOpLoadIndexed, temp),
                                  Plain(kOpMultiply), Plain(kOpAdd), WithVariable(kOpStore, kData),
                                  WithVariable(kOpLoad, kChannel), WithVariable(kOpLoad, kData),
                                  WithVariable(kOpStoreIndexed, temp)));
  // Two parameter cells plus the two array elements give 4, and with no locals declared this is
  // also the total cell count.
  EXPECT_EQ(s.first_local, 4);
  EXPECT_THAT(std::vector<double>(s.cells.begin(), s.cells.end()), ElementsAre(0.0, 0.0, 0.0, 0.0));
  EXPECT_EQ(s.source, kDefaultScript);
}

TEST(CompilerTest, EmptyProcedureHasNoCodeAndTwoCells) {
  Script s = Compiled("procedure VSTProcessSample(Channel : Integer; var Data : Double); begin end");
  EXPECT_THAT(s.code, IsEmpty());
  EXPECT_EQ(s.cells.size(), 2u);
  EXPECT_EQ(s.first_local, 2);
}

TEST(CompilerTest, IfElseIsElevenInstructions) {
  Script s = Compiled(ScriptWith("", "Data := 0; if Channel = 0 then Data := 1 else Data := 2"));
  // Jump targets are absolute instruction indices. The false branch starts at index 9 (Push(2)),
  // and the jump at index 8 skips it by going to 11, one past the last instruction, which is a
  // valid target meaning the program ends.
  EXPECT_THAT(s.code,
              ElementsAre(Push(0), WithVariable(kOpStore, kData), WithVariable(kOpLoad, kChannel), Push(0),
                          Plain(kOpEqual), Jump(kOpJumpIfFalse, 9), Push(1), WithVariable(kOpStore, kData),
                          Jump(kOpJump, 11), Push(2), WithVariable(kOpStore, kData)));
}

TEST(CompilerTest, IfWithoutElseJumpsToTheEnd) {
  Script s = Compiled(ScriptWith("", "if Data then Data := 1"));
  EXPECT_THAT(s.code, ElementsAre(WithVariable(kOpLoad, kData), Jump(kOpJumpIfFalse, 4), Push(1),
                                  WithVariable(kOpStore, kData)));
}

TEST(CompilerTest, ElseBindsToTheNearestIf) {
  Script s = Compiled(ScriptWith("", "if Data then if Channel then Data := 1 else Data := 2"));
  // The inner test jumps to the else branch at 7, while the outer test jumps to 9, past
  // everything. Had the else belonged to the outer if, the outer jump would have to land on the
  // else branch instead.
  EXPECT_THAT(s.code, ElementsAre(WithVariable(kOpLoad, kData), Jump(kOpJumpIfFalse, 9),
                                  WithVariable(kOpLoad, kChannel), Jump(kOpJumpIfFalse, 7), Push(1),
                                  WithVariable(kOpStore, kData), Jump(kOpJump, 9), Push(2),
                                  WithVariable(kOpStore, kData)));
}

// Code of the right side of "Data := <expression>", without the store.
std::vector<Instruction> ExpressionCode(std::string_view expression) {
  Script s = Compiled(ScriptWith("var A, B, C : Double;\n", "Data := " + std::string(expression)));
  // A failed compile yields no code, and pop_back on an empty vector is undefined behaviour.
  if (s.code.empty()) return {};
  s.code.pop_back();
  return s.code;
}

TEST(CompilerTest, OperatorPrecedenceAndAssociativity) {
  const Variable a{2, 0, 1, kScalarDouble, false, false};
  const Variable b{3, 0, 1, kScalarDouble, false, false};
  const Variable c{4, 0, 1, kScalarDouble, false, false};
  const Instruction la = WithVariable(kOpLoad, a), lb = WithVariable(kOpLoad, b),
                    lc = WithVariable(kOpLoad, c);
  struct PrecedenceCase {
    std::string expression;
    std::vector<Instruction> code;
  };
  // Pascal's precedence levels: "and" ranks with multiplication and "or" with addition, both above
  // the comparisons, so "A > B and C" computes B and C first. Equal levels group to the left,
  // comparisons included. Unary plus emits nothing, while "-2" and "1 + 2" keep their operators
  // because this compile folds no constants.
  const PrecedenceCase cases[] = {
      {"A + B * C", {la, lb, lc, Plain(kOpMultiply), Plain(kOpAdd)}},
      {"A - B - C", {la, lb, Plain(kOpSubtract), lc, Plain(kOpSubtract)}},
      {"A < B < C", {la, lb, Plain(kOpLess), lc, Plain(kOpLess)}},
      {"A > B and C", {la, lb, lc, Plain(kOpAnd), Plain(kOpGreater)}},
      {"A or B = C", {la, lb, Plain(kOpOr), lc, Plain(kOpEqual)}},
      {"A div B mod C", {la, lb, Plain(kOpIntDivide), lc, Plain(kOpModulo)}},
      {"-A * B", {la, Plain(kOpNegate), lb, Plain(kOpMultiply)}},
      {"not A = B", {la, Plain(kOpNot), lb, Plain(kOpEqual)}},
      {"+A", {la}},
      {"-2", {Push(2), Plain(kOpNegate)}},
      {"- -A", {la, Plain(kOpNegate), Plain(kOpNegate)}},
      {"(A + B) * C", {la, lb, Plain(kOpAdd), lc, Plain(kOpMultiply)}},
      {"A <> B <= C >= A", {la, lb, Plain(kOpNotEqual), lc, Plain(kOpLessEqual), la, Plain(kOpGreaterEqual)}},
      {"A / B", {la, lb, Plain(kOpDivide)}},
      {"true + false", {Push(1), Push(0), Plain(kOpAdd)}},
      {"1 + 2", {Push(1), Push(2), Plain(kOpAdd)}},
  };
  for (const PrecedenceCase& pc : cases) {
    SCOPED_TRACE(pc.expression);
    EXPECT_THAT(ExpressionCode(pc.expression), ElementsAreArray(pc.code));
  }
}

TEST(CompilerTest, NumberLiterals) {
  struct NumberCase {
    std::string text;
    double value;
  };
  // A point needs no digits after it, leading zeros do not mean octal, and a value too small to
  // represent becomes 0 instead of an error. 9007199254740993 is 2^53 + 1, halfway between two
  // doubles, and rounds to the even one, 2^53.
  const NumberCase cases[] = {
      {"1.", 1.0},
      {"0.1", 0.1},
      {"2E7", 2e7},
      {"1.5e-3", 1.5e-3},
      {"1.e2", 100.0},
      {"007", 7.0},
      {"1e-400", 0.0},
      {"4.9e-324", 4.9e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"9007199254740993", 9007199254740992.0},
      // Correct rounding at the edges: half the smallest subnormal and less,
      // and exact halfway cases, which go to the even neighbour.
      {"2.4703282292062328e-324", 4.9e-324},
      {"2.4703282292062327e-324", 0.0},
      {"1.00000000000000011102230246251565404236316680908203125", 1.0},
      {"1.00000000000000011102230246251565404236316680908203126", 1.0000000000000002},
      {"0.000000000000000000000000000000000000000000000000000000000000000001e66", 1.0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(ExpressionCode(c.text), ElementsAre(Push(c.value)));
  }
}

TEST(CompilerTest, IndexedStoreEmitsIndexThenValue) {
  Script s = Compiled(ScriptWith("var T : Array [-3..3] of Integer;\n", "T[Channel] := Data"));
  const Variable t{2, -3, 7, kScalarInteger, true, false};
  // The index is emitted as written; the lower bound of -3 is not subtracted in the code but
  // travels in the instruction's variable.
  EXPECT_THAT(s.code, ElementsAre(WithVariable(kOpLoad, kChannel), WithVariable(kOpLoad, kData),
                                  WithVariable(kOpStoreIndexed, t)));
  EXPECT_EQ(s.cells.size(), 9u);
}

TEST(CompilerTest, CellLayoutGlobalsThenLocals) {
  Script s = Compiled(
      "var G : Double; H : Array [1..3] of Single;\n" + std::string(kHeader) +
      "var L : LongInt; M : Array [0..1] of Double;\nbegin G := 1; H[1] := 2; L := 3; M[1] := 4 end;");
  // Every element takes one cell whatever its type: G is cell 2, H cells 3 to 5, L cell 6 and M
  // cells 7 and 8, which makes 9 in total.
  const Variable g{2, 0, 1, kScalarDouble, false, false};
  const Variable h{3, 1, 3, kScalarSingle, true, false};
  const Variable l{6, 0, 1, kScalarInteger, false, false};
  const Variable m{7, 0, 2, kScalarDouble, true, false};
  EXPECT_EQ(s.first_local, 6);
  EXPECT_EQ(s.cells.size(), 9u);
  EXPECT_THAT(s.code, ElementsAre(Push(1), WithVariable(kOpStore, g), Push(1), Push(2),
                                  WithVariable(kOpStoreIndexed, h), Push(3), WithVariable(kOpStore, l),
                                  Push(1), Push(4), WithVariable(kOpStoreIndexed, m)));
}

TEST(CompilerTest, LocalHidesGlobalOfTheSameName) {
  Script s = Compiled("var X : Double;\n" + std::string(kHeader) + "var X : Integer;\nbegin X := 1 end;");
  ASSERT_EQ(s.code.size(), 2u);
  // The hidden global still occupies cell 2, so the local lands in cell 3; its integer type
  // confirms which X was chosen.
  EXPECT_EQ(s.code[1].variable, (Variable{3, 0, 1, kScalarInteger, false, false}));
}

TEST(CompilerTest, NamesAreCaseInsensitive) {
  Script s = Compiled(
      "VAR x : DOUBLE;\nPROCEDURE vstprocesssample(CH : INTEGER; VAR d : DOUBLE);\n"
      "BEGIN X := D; D := ch END;");
  // Two assignments, each a load and a store. The parameters may also have names other than
  // Channel and Data.
  EXPECT_EQ(s.code.size(), 4u);
}

TEST(CompilerTest, AcceptedProgramTails) {
  for (const char* tail : {"end", "end;", "end.", "end; begin end.", "end; begin end", "end ;  .", "END."}) {
    SCOPED_TRACE(tail);
    base::Result<Script> r = Compile(std::string(kHeader) + "begin " + tail);
    EXPECT_TRUE(r.Ok()) << r.error().Message();
  }
}

TEST(CompilerTest, EmptyStatementsAnywhereInABlock) {
  Script s = Compiled(ScriptWith("", ";; Data := 1;; begin ; end; ;"));
  EXPECT_THAT(s.code, ElementsAre(Push(1), WithVariable(kOpStore, kData)));
}

TEST(CompilerTest, KeywordsMayNameVariables) {
  Script s = Compiled(ScriptWith("var of, array, mod : Double;\n", "of := mod mod mod + array"));
  const Variable of{2, 0, 1, kScalarDouble, false, false};
  const Variable array{3, 0, 1, kScalarDouble, false, false};
  const Variable mod{4, 0, 1, kScalarDouble, false, false};
  // Position decides the meaning: where an operand is expected "mod" is the variable in cell 4,
  // and after an operand it is the operator. The right side therefore reads as (mod mod mod) +
  // array.
  EXPECT_THAT(s.code, ElementsAre(WithVariable(kOpLoad, mod), WithVariable(kOpLoad, mod), Plain(kOpModulo),
                                  WithVariable(kOpLoad, array), Plain(kOpAdd), WithVariable(kOpStore, of)));
}

}  // namespace
}  // namespace quirnel::testing
