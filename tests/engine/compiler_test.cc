#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

script compiled(std::string_view source) {
  base::Result<script> r = compile(source);
  EXPECT_TRUE(r.Ok()) << r.error().Message();
  return r.Ok() ? std::move(r).value() : script{};
}

TEST(CompilerTest, DefaultScriptIsTwelveInstructions) {
  ASSERT_EQ(kDefaultScript.size(), 207u);
  script s = compiled(kDefaultScript);
  const variable temp{2, 0, 2, scalarDouble, true, false};
  EXPECT_THAT(s.code, ElementsAre(push(0.1), withVariable(opLoad, kData), plain(opMultiply), push(0.9),
                                  withVariable(opLoad, kChannel), withVariable(opLoadIndexed, temp),
                                  plain(opMultiply), plain(opAdd), withVariable(opStore, kData),
                                  withVariable(opLoad, kChannel), withVariable(opLoad, kData),
                                  withVariable(opStoreIndexed, temp)));
  EXPECT_EQ(s.firstLocal, 4);
  EXPECT_THAT(s.cells, ElementsAre(0.0, 0.0, 0.0, 0.0));
  EXPECT_EQ(s.source, kDefaultScript);
}

TEST(CompilerTest, EmptyProcedureHasNoCodeAndTwoCells) {
  script s = compiled("procedure VSTProcessSample(Channel : Integer; var Data : Double); begin end");
  EXPECT_THAT(s.code, IsEmpty());
  EXPECT_EQ(s.cells.size(), 2u);
  EXPECT_EQ(s.firstLocal, 2);
}

TEST(CompilerTest, IfElseIsElevenInstructions) {
  script s = compiled(scriptWith("", "Data := 0; if Channel = 0 then Data := 1 else Data := 2"));
  EXPECT_THAT(s.code,
              ElementsAre(push(0), withVariable(opStore, kData), withVariable(opLoad, kChannel), push(0),
                          plain(opEqual), jump(opJumpIfFalse, 9), push(1), withVariable(opStore, kData),
                          jump(opJump, 11), push(2), withVariable(opStore, kData)));
}

TEST(CompilerTest, IfWithoutElseJumpsToTheEnd) {
  script s = compiled(scriptWith("", "if Data then Data := 1"));
  EXPECT_THAT(s.code, ElementsAre(withVariable(opLoad, kData), jump(opJumpIfFalse, 4), push(1),
                                  withVariable(opStore, kData)));
}

TEST(CompilerTest, ElseBindsToTheNearestIf) {
  script s = compiled(scriptWith("", "if Data then if Channel then Data := 1 else Data := 2"));
  EXPECT_THAT(s.code,
              ElementsAre(withVariable(opLoad, kData), jump(opJumpIfFalse, 9), withVariable(opLoad, kChannel),
                          jump(opJumpIfFalse, 7), push(1), withVariable(opStore, kData), jump(opJump, 9),
                          push(2), withVariable(opStore, kData)));
}

// Code of the right side of "Data := <expression>", without the store.
std::vector<instruction> expressionCode(std::string_view expression) {
  script s = compiled(scriptWith("var A, B, C : Double;\n", "Data := " + std::string(expression)));
  if (s.code.empty()) return {};
  s.code.pop_back();
  return s.code;
}

TEST(CompilerTest, OperatorPrecedenceAndAssociativity) {
  const variable a{2, 0, 1, scalarDouble, false, false};
  const variable b{3, 0, 1, scalarDouble, false, false};
  const variable c{4, 0, 1, scalarDouble, false, false};
  const instruction la = withVariable(opLoad, a), lb = withVariable(opLoad, b), lc = withVariable(opLoad, c);
  struct precedenceCase {
    std::string expression;
    std::vector<instruction> code;
  };
  const precedenceCase cases[] = {
      {"A + B * C", {la, lb, lc, plain(opMultiply), plain(opAdd)}},
      {"A - B - C", {la, lb, plain(opSubtract), lc, plain(opSubtract)}},
      {"A < B < C", {la, lb, plain(opLess), lc, plain(opLess)}},
      {"A > B and C", {la, lb, lc, plain(opAnd), plain(opGreater)}},
      {"A or B = C", {la, lb, plain(opOr), lc, plain(opEqual)}},
      {"A div B mod C", {la, lb, plain(opIntDivide), lc, plain(opModulo)}},
      {"-A * B", {la, plain(opNegate), lb, plain(opMultiply)}},
      {"not A = B", {la, plain(opNot), lb, plain(opEqual)}},
      {"+A", {la}},
      {"-2", {push(2), plain(opNegate)}},
      {"- -A", {la, plain(opNegate), plain(opNegate)}},
      {"(A + B) * C", {la, lb, plain(opAdd), lc, plain(opMultiply)}},
      {"A <> B <= C >= A", {la, lb, plain(opNotEqual), lc, plain(opLessEqual), la, plain(opGreaterEqual)}},
      {"A / B", {la, lb, plain(opDivide)}},
      {"true + false", {push(1), push(0), plain(opAdd)}},
      {"1 + 2", {push(1), push(2), plain(opAdd)}},
  };
  for (const precedenceCase& pc : cases) {
    SCOPED_TRACE(pc.expression);
    EXPECT_THAT(expressionCode(pc.expression), ElementsAreArray(pc.code));
  }
}

TEST(CompilerTest, NumberLiterals) {
  struct numberCase {
    std::string text;
    double value;
  };
  const numberCase cases[] = {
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
  for (const numberCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(expressionCode(c.text), ElementsAre(push(c.value)));
  }
}

TEST(CompilerTest, IndexedStoreEmitsIndexThenValue) {
  script s = compiled(scriptWith("var T : Array [-3..3] of Integer;\n", "T[Channel] := Data"));
  const variable t{2, -3, 7, scalarInteger, true, false};
  EXPECT_THAT(s.code, ElementsAre(withVariable(opLoad, kChannel), withVariable(opLoad, kData),
                                  withVariable(opStoreIndexed, t)));
  EXPECT_EQ(s.cells.size(), 9u);
}

TEST(CompilerTest, CellLayoutGlobalsThenLocals) {
  script s = compiled(
      "var G : Double; H : Array [1..3] of Single;\n" + std::string(kHeader) +
      "var L : LongInt; M : Array [0..1] of Double;\nbegin G := 1; H[1] := 2; L := 3; M[1] := 4 end;");
  const variable g{2, 0, 1, scalarDouble, false, false};
  const variable h{3, 1, 3, scalarSingle, true, false};
  const variable l{6, 0, 1, scalarInteger, false, false};
  const variable m{7, 0, 2, scalarDouble, true, false};
  EXPECT_EQ(s.firstLocal, 6);
  EXPECT_EQ(s.cells.size(), 9u);
  EXPECT_THAT(s.code, ElementsAre(push(1), withVariable(opStore, g), push(1), push(2),
                                  withVariable(opStoreIndexed, h), push(3), withVariable(opStore, l), push(1),
                                  push(4), withVariable(opStoreIndexed, m)));
}

TEST(CompilerTest, LocalHidesGlobalOfTheSameName) {
  script s = compiled("var X : Double;\n" + std::string(kHeader) + "var X : Integer;\nbegin X := 1 end;");
  ASSERT_EQ(s.code.size(), 2u);
  EXPECT_EQ(s.code[1].variable, (variable{3, 0, 1, scalarInteger, false, false}));
}

TEST(CompilerTest, NamesAreCaseInsensitive) {
  script s = compiled(
      "VAR x : DOUBLE;\nPROCEDURE vstprocesssample(CH : INTEGER; VAR d : DOUBLE);\n"
      "BEGIN X := D; D := ch END;");
  EXPECT_EQ(s.code.size(), 4u);
}

TEST(CompilerTest, AcceptedProgramTails) {
  for (const char* tail : {"end", "end;", "end.", "end; begin end.", "end; begin end", "end ;  .", "END."}) {
    SCOPED_TRACE(tail);
    base::Result<script> r = compile(std::string(kHeader) + "begin " + tail);
    EXPECT_TRUE(r.Ok()) << r.error().Message();
  }
}

TEST(CompilerTest, EmptyStatementsAnywhereInABlock) {
  script s = compiled(scriptWith("", ";; Data := 1;; begin ; end; ;"));
  EXPECT_THAT(s.code, ElementsAre(push(1), withVariable(opStore, kData)));
}

TEST(CompilerTest, KeywordsMayNameVariables) {
  script s = compiled(scriptWith("var of, array, mod : Double;\n", "of := mod mod mod + array"));
  const variable of{2, 0, 1, scalarDouble, false, false};
  const variable array{3, 0, 1, scalarDouble, false, false};
  const variable mod{4, 0, 1, scalarDouble, false, false};
  EXPECT_THAT(s.code, ElementsAre(withVariable(opLoad, mod), withVariable(opLoad, mod), plain(opModulo),
                                  withVariable(opLoad, array), plain(opAdd), withVariable(opStore, of)));
}

}  // namespace
}  // namespace quirnel::testing
