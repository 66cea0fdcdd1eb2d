#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The input every table case passes in: a fault shows as this value coming back.
constexpr double kInput = 42.0;
constexpr double kFaults = kInput;

script compiled(std::string_view source) {
  base::Result<script> r = compile(source);
  EXPECT_TRUE(r.Ok()) << r.error().Message();
  return r.Ok() ? std::move(r).value() : script{};
}

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

struct sampleCase {
  const char* name;
  std::string globals;
  std::string body;
  double expected;  // compared bit for bit; kFaults for a faulting run
};

class EvaluatorSamples : public ::testing::TestWithParam<sampleCase> {};

TEST_P(EvaluatorSamples, ReturnsDataOrInputOnFault) {
  const sampleCase& c = GetParam();
  script s = compiled(scriptWith(c.globals, c.body));
  double out = s.sample(1, kInput);
  EXPECT_EQ(bits(out), bits(c.expected)) << "got " << out << ", want " << c.expected;
}

const std::string kSingle = "var S : Single;\n";
const std::string kInteger = "var N : Integer;\n";
const std::string kLongInt = "var N : LongInt;\n";
const std::string kPair = "var T : Array [0..1] of Double;\n";
const std::string kSeven = "var T : Array [-3..3] of Double;\n";
const std::string kIf = "then Data := 1 else Data := 2";

INSTANTIATE_TEST_SUITE_P(
    Evaluator, EvaluatorSamples,
    ::testing::Values(
        // Parameters and the data cell.
        sampleCase{"EmptyProgramReturnsInput", "", "", kInput},
        sampleCase{"ChannelIsANumber", "", "Data := Channel", 1.0},
        sampleCase{"DataHoldsInput", "", "Data := Data + 1", 43.0},
        // Double stores.
        sampleCase{"DivideByZeroFaults", "", "Data := Data / 0", kFaults},
        sampleCase{"ZeroByZeroFaults", "", "Data := 0 / 0", kFaults},
        sampleCase{"LargestDoubleStores", "", "Data := 1.7976931348623157e308", 1.7976931348623157e308},
        sampleCase{"OverflowingProductFaults", "", "Data := 1e308 * 10", kFaults},
        sampleCase{"InfiniteIntermediateIsFine", "", "Data := 1 / (1 / 0)", 0.0},
        // Single conversion.
        sampleCase{"SingleRounds", kSingle, "S := 0.1; Data := S", 0.10000000149011612},
        sampleCase{"SingleOf1e38", kSingle, "S := 1e38; Data := S", 9.999999680285692e+37},
        sampleCase{"SingleOf1e39Faults", kSingle, "S := 1e39; Data := S", kFaults},
        sampleCase{"SingleNegativeOverflowFaults", kSingle, "S := -1e39; Data := S", kFaults},
        sampleCase{"SingleJustBelowHalfUlpRoundsToMax", kSingle, "S := 3.4028235677973362e38; Data := S",
                   3.4028234663852886e+38},
        sampleCase{"SingleAtHalfUlpFaults", kSingle, "S := 3.4028235677973366e38; Data := S", kFaults},
        sampleCase{"SingleUnderflowsToZero", kSingle, "S := 1e-50; Data := S", 0.0},
        sampleCase{"SingleKeepsNegativeZero", kSingle, "S := -0; Data := S", -0.0},
        sampleCase{"SingleOfNaNFaults", kSingle, "S := 0 / 0; Data := S", kFaults},
        // Integer conversion.
        sampleCase{"IntegerTruncates", kInteger, "N := 3.9; Data := N", 3.0},
        sampleCase{"IntegerTruncatesTowardZero", kInteger, "N := -3.9; Data := N", -3.0},
        sampleCase{"IntegerMaximum", kInteger, "N := 2147483647.0; Data := N", 2147483647.0},
        sampleCase{"IntegerMinimum", kInteger, "N := -2147483648.0; Data := N", -2147483648.0},
        sampleCase{"IntegerAboveMaximumFaults", kInteger, "N := 2147483647.5; Data := N", kFaults},
        sampleCase{"IntegerBelowMinimumFaults", kInteger, "N := -2147483648.5; Data := N", kFaults},
        sampleCase{"IntegerOfNaNFaults", kInteger, "N := 0 / 0; Data := N", kFaults},
        sampleCase{"IntegerOfInfinityFaults", kInteger, "N := 1 / 0; Data := N", kFaults},
        sampleCase{"LongIntTruncates", kLongInt, "N := 7.99; Data := N", 7.0},
        sampleCase{"IntegerTruncationKeepsSign", kInteger, "N := -0.5; Data := N", -0.0},
        // Array indices.
        sampleCase{"IndexPastEndFaults", kPair, "Data := T[2]", kFaults},
        sampleCase{"NegativeIndexFaults", kPair, "Data := T[-1]", kFaults},
        sampleCase{"FractionalIndexFaults", kPair, "Data := T[0.5]", kFaults},
        sampleCase{"WholeDoubleIndexReads", kPair, "T[1] := 5; Data := T[1.0]", 5.0},
        sampleCase{"NegativeZeroIndexReadsFirst", kPair, "T[0] := 6; Data := T[-0]", 6.0},
        sampleCase{"NaNIndexFaults", kPair, "Data := T[0 / 0]", kFaults},
        sampleCase{"InfiniteIndexFaults", kPair, "Data := T[1 / 0]", kFaults},
        sampleCase{"HugeIndexFaults", kPair, "Data := T[1e300]", kFaults},
        sampleCase{"FractionalStoreIndexFaults", kPair, "T[1.5] := 1", kFaults},
        sampleCase{"StoreIndexPastEndFaults", kPair, "T[2] := 1", kFaults},
        sampleCase{"StoreOfNaNIntoValidElementFaults", kPair, "T[0] := 0 / 0", kFaults},
        sampleCase{"LowerBoundIsFirstElement", kSeven, "T[-3] := 8; Data := T[-3]", 8.0},
        sampleCase{"UpperBoundIsLastElement", kSeven, "T[3] := 9; Data := T[3]", 9.0},
        sampleCase{"BelowLowerBoundFaults", kSeven, "Data := T[-4]", kFaults},
        sampleCase{"AboveUpperBoundFaults", kSeven, "Data := T[4]", kFaults},
        sampleCase{"ElementsAreDistinct", kSeven, "T[-3] := 1; T[3] := 2; Data := T[-3] * 10 + T[3]", 12.0},
        sampleCase{"IntegerArrayConverts", "var T : Array [0..1] of Integer;\n", "T[1] := -2.7; Data := T[1]",
                   -2.0},
        sampleCase{"SingleArrayConverts", "var T : Array [0..1] of Single;\n", "T[0] := 1e39", kFaults},
        // div and mod.
        sampleCase{"IntDivideTruncates", "", "Data := -7 div 2", -3.0},
        sampleCase{"IntDivideTruncatesOperands", "", "Data := 7.9 div 2.1", 3.0},
        sampleCase{"IntDivideHasNoRangeLimit", "", "Data := 1e300 div 1", 1e300},
        sampleCase{"IntDivideByZeroFaults", "", "Data := 7 div 0", kFaults},
        sampleCase{"IntDivideByFractionFaults", "", "Data := 7 div 0.5", kFaults},
        sampleCase{"ModuloHasSignOfDividend", "", "Data := -7 mod 3", -1.0},
        sampleCase{"ModuloTruncatesOperands", "", "Data := 7.5 mod 2", 1.0},
        sampleCase{"ModuloByZeroFaults", "", "Data := 7 mod 0", kFaults},
        sampleCase{"ModuloByInfinityKeepsDividend", "", "Data := 5 mod (1 / 0)", 5.0},
        sampleCase{"InfinityModuloFaults", "", "Data := (1 / 0) mod 5", kFaults},
        // Logic.
        sampleCase{"NotZero", "", "Data := not 0", 1.0},
        sampleCase{"NotNegativeZero", "", "Data := not -0", 1.0},
        sampleCase{"NotFive", "", "Data := not 5", 0.0}, sampleCase{"NotNaN", "", "Data := not (0 / 0)", 0.0},
        sampleCase{"TrueIsOne", "", "Data := true + true", 2.0},
        sampleCase{"AndOfNonZero", "", "Data := 3 and 4", 1.0},
        sampleCase{"AndWithZero", "", "Data := 3 and 0", 0.0},
        sampleCase{"AndOfNaN", "", "Data := (0 / 0) and 1", 1.0},
        sampleCase{"ZeroAndNaN", "", "Data := 0 and (0 / 0)", 0.0},
        sampleCase{"OrOfZeros", "", "Data := 0 or -0", 0.0},
        sampleCase{"OrOfNaN", "", "Data := 0 or (0 / 0)", 1.0},
        // Comparisons.
        sampleCase{"NaNEqualsNothing", "", "Data := (0 / 0) = (0 / 0)", 0.0},
        sampleCase{"NaNDiffersFromItself", "", "Data := (0 / 0) <> (0 / 0)", 1.0},
        sampleCase{"NegativeZeroEqualsZero", "", "Data := -0 = 0", 1.0},
        sampleCase{"NotEqualOfEqual", "", "Data := 1 <> 1", 0.0},
        sampleCase{"Less", "", "Data := 1 < 2", 1.0}, sampleCase{"LessEqual", "", "Data := 2 <= 2", 1.0},
        sampleCase{"Greater", "", "Data := 1 > 2", 0.0},
        sampleCase{"GreaterEqual", "", "Data := 2 >= 3", 0.0},
        sampleCase{"NaNIsNotLessEqual", "", "Data := (0 / 0) <= 1", 0.0},
        sampleCase{"ChainedComparison", "", "Data := 3 > 2 > 1", 0.0},
        // Negation flips the sign bit.
        sampleCase{"NegatedZero", "", "Data := -0", -0.0},
        sampleCase{"DoubleNegatedZero", "", "Data := - -0", 0.0},
        // Conditions.
        sampleCase{"NaNComparisonTakesElse", "", "if 0 / 0 > 0 " + kIf, 2.0},
        sampleCase{"NaNConditionTakesThen", "", "if 0 / 0 " + kIf, 1.0},
        sampleCase{"NegativeZeroConditionTakesElse", "", "if -0 " + kIf, 2.0},
        sampleCase{"TinyConditionTakesThen", "", "if 4.9e-324 " + kIf, 1.0},
        sampleCase{"NestedElseBindsInner", "", "Data := 0; if 1 then if 0 then Data := 1 else Data := 2",
                   2.0},
        sampleCase{"SkippedBranchDoesNotFault", kPair, "if 0 then Data := T[9] else Data := 3", 3.0}),
    [](const ::testing::TestParamInfo<sampleCase>& p) { return p.param.name; });

TEST(EvaluatorTest, NonFiniteInputsPassThroughAnEmptyProgram) {
  script s = compiled(scriptWith("", ""));
  for (double in : {kInf, -kInf, -0.0}) {
    SCOPED_TRACE(in);
    EXPECT_EQ(bits(s.sample(0, in)), bits(in));
  }
  EXPECT_TRUE(std::isnan(s.sample(0, kNaN)));
}

// A value rounded to a double before it goes on: the store keeps a compiler
// from fusing a product into the sum that follows, whatever the build's
// floating-point flags, so the expectation is the script's on any processor.
double rounded(double x) {
  volatile double kept = x;
  return kept;
}

TEST(EvaluatorTest, DefaultScriptFiltersEachChannelSeparately) {
  script s = compiled(kDefaultScript);
  double left = 0.0;
  double right = 0.0;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    left = rounded(0.1 * 1.0) + rounded(0.9 * left);
    right = rounded(0.1 * -2.0) + rounded(0.9 * right);
    EXPECT_EQ(s.sample(0, 1.0), left);
    EXPECT_EQ(s.sample(1, -2.0), right);
  }
  EXPECT_EQ(s.cells[2], left);
  EXPECT_EQ(s.cells[3], right);
}

TEST(EvaluatorTest, DefaultScriptFirstOutputs) {
  script s = compiled(kDefaultScript);
  EXPECT_DOUBLE_EQ(s.sample(0, 1.0), 0.1);
  EXPECT_DOUBLE_EQ(s.sample(0, 1.0), 0.19);
  EXPECT_DOUBLE_EQ(s.sample(0, 1.0), 0.271);
}

TEST(EvaluatorTest, GlobalsPersistAcrossCallsAndChannels) {
  script s = compiled(scriptWith("var N : Integer;\n", "N := N + 1; Data := N"));
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(s.sample(i % 2, 0.0), static_cast<double>(i));
}

TEST(EvaluatorTest, LocalsAreClearedBeforeEveryCall) {
  script s = compiled(std::string(kHeader) + "var N : Integer; T : Array [0..1] of Double;\n" +
                      "begin N := N + 1; T[Channel] := T[Channel] + 1; Data := N * 10 + T[Channel] end;");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.sample(i % 2, 0.0), 11.0);
}

TEST(EvaluatorTest, StoresBeforeAFaultStay) {
  script s = compiled(
      scriptWith("var G : Double; T : Array [0..1] of Double;\n", "G := G + 1; Data := G; T[Data] := 1"));
  EXPECT_EQ(s.sample(0, 7.0), 1.0);
  // The run stores G = 2 and Data = 2, then faults on T[2]: the input comes
  // back, and G keeps what the run stored.
  EXPECT_EQ(s.sample(0, 7.0), 7.0);
  EXPECT_EQ(s.cells[2], 2.0);
  EXPECT_EQ(s.sample(0, 7.0), 7.0);
  EXPECT_EQ(s.cells[2], 3.0);
  EXPECT_EQ(s.cells[4], 1.0);
}

TEST(EvaluatorTest, FreshCompileStartsFromZero) {
  const std::string source = scriptWith("var N : Integer;\n", "N := N + 1; Data := N");
  script first = compiled(source);
  first.sample(0, 0.0);
  first.sample(0, 0.0);
  script second = compiled(source);
  EXPECT_EQ(second.sample(0, 0.0), 1.0);
}

TEST(EvaluatorTest, ParametersAreOverwrittenEachCall) {
  script s = compiled(scriptWith("var Last : Double;\n", "Data := Last; Last := Channel"));
  EXPECT_EQ(s.sample(1, 5.0), 0.0);
  EXPECT_EQ(s.sample(0, 5.0), 1.0);
  EXPECT_EQ(s.cells[0], 0.0);
  EXPECT_EQ(s.cells[1], 1.0);
}

TEST(EvaluateTest, BinaryOperations) {
  struct evaluateCase {
    operation op;
    double a, b, result;
  };
  const evaluateCase cases[] = {
      {opAdd, 1.5, 2.25, 3.75},         {opSubtract, 1.0, 3.0, -2.0},   {opMultiply, -2.0, 0.0, -0.0},
      {opDivide, 1.0, -0.0, -kInf},     {opIntDivide, -7.9, 2.9, -3.0}, {opIntDivide, 1.0, 0.5, kInf},
      {opModulo, -7.0, 3.0, -1.0},      {opModulo, 5.0, -kInf, 5.0},    {opAnd, 0.0, kNaN, 0.0},
      {opAnd, kNaN, -1.0, 1.0},         {opAnd, 1.0, -0.0, 0.0},        {opOr, -0.0, 0.0, 0.0},
      {opOr, kNaN, 0.0, 1.0},           {opOr, 0.0, 2.0, 1.0},          {opEqual, -0.0, 0.0, 1.0},
      {opEqual, kNaN, kNaN, 0.0},       {opNotEqual, kNaN, 1.0, 1.0},   {opNotEqual, 2.0, 2.0, 0.0},
      {opLess, -kInf, kInf, 1.0},       {opLess, kNaN, kInf, 0.0},      {opLessEqual, 1.0, 1.0, 1.0},
      {opGreater, 2.0, 1.0, 1.0},       {opGreater, kNaN, 1.0, 0.0},    {opGreaterEqual, 1.0, 1.0, 1.0},
      {opGreaterEqual, 1.0, kNaN, 0.0},
  };
  for (const evaluateCase& c : cases) {
    SCOPED_TRACE(base::Sprintf("op %d a %v b %v", static_cast<int>(c.op), c.a, c.b));
    EXPECT_EQ(bits(evaluate(c.op, c.a, c.b)), bits(c.result));
  }
  EXPECT_TRUE(std::isnan(evaluate(opModulo, 7.0, 0.0)));
  EXPECT_TRUE(std::isnan(evaluate(opIntDivide, 0.0, 0.0)));
  EXPECT_TRUE(std::isnan(evaluate(opModulo, kInf, 2.0)));
}

TEST(EvaluateTest, OperationsOutsideTheTableAreInternalFaults) {
  for (operation op : {opPush, opLoad, opStore, opNegate, opNot, opJump, opJumpIfFalse,
                       static_cast<operation>(23), static_cast<operation>(255)}) {
    SCOPED_TRACE(static_cast<int>(op));
    try {
      evaluate(op, 1.0, 2.0);
      ADD_FAILURE() << "no fault";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "invalid Quirnel operation");
    }
  }
}

}  // namespace
}  // namespace quirnel::testing
