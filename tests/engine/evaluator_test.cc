/*
 * Runs small Quirnel scripts end to end and calls the binary evaluator directly, fixing how each
 * treats rounding, ranges, NaN, signed zero and faults. Most tests build a source string, compile
 * it into a Script and call Sample with a channel and an input, then check the returned double and
 * in places the Script's cells. A fault inside a run does not surface as an exception there:
 * Sample hands back its input. A Script carries its globals from one Sample call to the next, so
 * the order of calls matters in the stateful tests, while the table cases compile a new Script
 * each.
 */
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
// A script that really computes 42 looks the same as one that faults, so a new case should aim for
// another result. EmptyProgramReturnsInput is the exception, since the input is its proper answer.
constexpr double kFaults = kInput;

// A compile error is recorded as a non-fatal failure with its message, and the empty Script lets
// the caller carry on to its own checks. The value is moved out of the result only on success.
Script Compiled(std::string_view source) {
  base::Result<Script> r = Compile(source);
  EXPECT_TRUE(r.Ok()) << r.error().Message();
  return r.Ok() ? std::move(r).value() : Script{};
}

// Compares doubles by representation, because == treats -0.0 and 0.0 as equal and NaN as unequal
// to itself. With the bits, a lost sign on zero fails a test.
uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

// One table row: declarations and statements that ScriptWith joins into a source. The name becomes
// part of the test name, so it must be unique and use only letters, digits and underscores.
struct SampleCase {
  const char* name;
  std::string globals;
  std::string body;
  double expected;  // compared bit for bit; kFaults for a faulting run
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }
};

class EvaluatorSamples : public ::testing::TestWithParam<SampleCase> {};

// Each case runs on channel 1, which is why ChannelIsANumber expects 1.0. Compiling inside the
// test keeps stores made by one case out of the next.
TEST_P(EvaluatorSamples, ReturnsDataOrInputOnFault) {
  const SampleCase& c = GetParam();
  Script s = Compiled(ScriptWith(c.globals, c.body));
  double out = s.Sample(1, kInput);
  EXPECT_EQ(Bits(out), Bits(c.expected)) << "got " << out << ", want " << c.expected;
}

// The value is rounded to single precision first, and an infinite result faults.
// 3.4028235677973362e38 lies just under half a step above the largest single and rounds down to
// it; 3.4028235677973366e38 is the halfway point, rounds to infinity and faults. Underflow is no
// fault: 1e-50 becomes 0.
const std::string kSingle = "var S : Single;\n";
// The range applies to the value before truncation: 2147483647.5 faults although dropping its
// fraction would give the maximum. Truncation goes toward zero and keeps the sign, so -0.5 is
// stored as -0.0.
const std::string kInteger = "var N : Integer;\n";
const std::string kLongInt = "var N : LongInt;\n";
// An index is a double that must be whole and within the bounds; it is never rounded to fit. So
// 1.0 selects T[1], -0 selects T[0], and 0.5, NaN or 1e300 fault, for reads and stores alike.
const std::string kPair = "var T : Array [0..1] of Double;\n";
// A lower bound other than zero checks that the index is offset by it: -3 is the first of seven
// elements and 3 the last, while -4 and 4 fault.
const std::string kSeven = "var T : Array [-3..3] of Double;\n";
// Results 1 and 2 show which branch ran, and both differ from the 42 of a fault. As a std::string
// it can be joined to the literal condition in front of it with +.
const std::string kIf = "then Data := 1 else Data := 2";

// Infinity and NaN may occur inside an expression and fault only when stored, so 1 / (1 / 0) gives
// 0. div truncates both operands, then the quotient: 7.9 div 2.1 is 7 / 2 = 3.5, so 3, and 7 div
// 0.5 divides by zero. Conditions and logic test for "not equal to zero", which makes NaN true and
// -0 false. Comparisons yield 1 or 0 and group from the left: 3 > 2 > 1 is 1 > 1, so 0.
INSTANTIATE_TEST_SUITE_P(
    Evaluator, EvaluatorSamples,
    ::testing::Values(
        // Parameters and the data cell.
        SampleCase{"EmptyProgramReturnsInput", "", "", kInput},
        SampleCase{"ChannelIsANumber", "", "Data := Channel", 1.0},
        SampleCase{"DataHoldsInput", "", "Data := Data + 1", 43.0},
        // Double stores.
        SampleCase{"DivideByZeroFaults", "", "Data := Data / 0", kFaults},
        SampleCase{"ZeroByZeroFaults", "", "Data := 0 / 0", kFaults},
        SampleCase{"LargestDoubleStores", "", "Data := 1.7976931348623157e308", 1.7976931348623157e308},
        SampleCase{"OverflowingProductFaults", "", "Data := 1e308 * 10", kFaults},
        SampleCase{"InfiniteIntermediateIsFine", "", "Data := 1 / (1 / 0)", 0.0},
        // Single conversion.
        SampleCase{"SingleRounds", kSingle, "S := 0.1; Data := S", 0.10000000149011612},
        SampleCase{"SingleOf1e38", kSingle, "S := 1e38; Data := S", 9.999999680285692e+37},
        SampleCase{"SingleOf1e39Faults", kSingle, "S := 1e39; Data := S", kFaults},
        SampleCase{"SingleNegativeOverflowFaults", kSingle, "S := -1e39; Data := S", kFaults},
        SampleCase{"SingleJustBelowHalfUlpRoundsToMax", kSingle, "S := 3.4028235677973362e38; Data := S",
                   3.4028234663852886e+38},
        SampleCase{"SingleAtHalfUlpFaults", kSingle, "S := 3.4028235677973366e38; Data := S", kFaults},
        SampleCase{"SingleUnderflowsToZero", kSingle, "S := 1e-50; Data := S", 0.0},
        SampleCase{"SingleKeepsNegativeZero", kSingle, "S := -0; Data := S", -0.0},
        SampleCase{"SingleOfNaNFaults", kSingle, "S := 0 / 0; Data := S", kFaults},
        // Integer conversion.
        SampleCase{"IntegerTruncates", kInteger, "N := 3.9; Data := N", 3.0},
        SampleCase{"IntegerTruncatesTowardZero", kInteger, "N := -3.9; Data := N", -3.0},
        SampleCase{"IntegerMaximum", kInteger, "N := 2147483647.0; Data := N", 2147483647.0},
        SampleCase{"IntegerMinimum", kInteger, "N := -2147483648.0; Data := N", -2147483648.0},
        SampleCase{"IntegerAboveMaximumFaults", kInteger, "N := 2147483647.5; Data := N", kFaults},
        SampleCase{"IntegerBelowMinimumFaults", kInteger, "N := -2147483648.5; Data := N", kFaults},
        SampleCase{"IntegerOfNaNFaults", kInteger, "N := 0 / 0; Data := N", kFaults},
        SampleCase{"IntegerOfInfinityFaults", kInteger, "N := 1 / 0; Data := N", kFaults},
        SampleCase{"LongIntTruncates", kLongInt, "N := 7.99; Data := N", 7.0},
        SampleCase{"IntegerTruncationKeepsSign", kInteger, "N := -0.5; Data := N", -0.0},
        // Array indices.
        SampleCase{"IndexPastEndFaults", kPair, "Data := T[2]", kFaults},
        SampleCase{"NegativeIndexFaults", kPair, "Data := T[-1]", kFaults},
        SampleCase{"FractionalIndexFaults", kPair, "Data := T[0.5]", kFaults},
        SampleCase{"WholeDoubleIndexReads", kPair, "T[1] := 5; Data := T[1.0]", 5.0},
        SampleCase{"NegativeZeroIndexReadsFirst", kPair, "T[0] := 6; Data := T[-0]", 6.0},
        SampleCase{"NaNIndexFaults", kPair, "Data := T[0 / 0]", kFaults},
        SampleCase{"InfiniteIndexFaults", kPair, "Data := T[1 / 0]", kFaults},
        SampleCase{"HugeIndexFaults", kPair, "Data := T[1e300]", kFaults},
        SampleCase{"FractionalStoreIndexFaults", kPair, "T[1.5] := 1", kFaults},
        SampleCase{"StoreIndexPastEndFaults", kPair, "T[2] := 1", kFaults},
        SampleCase{"StoreOfNaNIntoValidElementFaults", kPair, "T[0] := 0 / 0", kFaults},
        SampleCase{"LowerBoundIsFirstElement", kSeven, "T[-3] := 8; Data := T[-3]", 8.0},
        SampleCase{"UpperBoundIsLastElement", kSeven, "T[3] := 9; Data := T[3]", 9.0},
        SampleCase{"BelowLowerBoundFaults", kSeven, "Data := T[-4]", kFaults},
        SampleCase{"AboveUpperBoundFaults", kSeven, "Data := T[4]", kFaults},
        SampleCase{"ElementsAreDistinct", kSeven, "T[-3] := 1; T[3] := 2; Data := T[-3] * 10 + T[3]", 12.0},
        SampleCase{"IntegerArrayConverts", "var T : Array [0..1] of Integer;\n", "T[1] := -2.7; Data := T[1]",
                   -2.0},
        SampleCase{"SingleArrayConverts", "var T : Array [0..1] of Single;\n", "T[0] := 1e39", kFaults},
        // div and mod.
        SampleCase{"IntDivideTruncates", "", "Data := -7 div 2", -3.0},
        SampleCase{"IntDivideTruncatesOperands", "", "Data := 7.9 div 2.1", 3.0},
        SampleCase{"IntDivideHasNoRangeLimit", "", "Data := 1e300 div 1", 1e300},
        SampleCase{"IntDivideByZeroFaults", "", "Data := 7 div 0", kFaults},
        SampleCase{"IntDivideByFractionFaults", "", "Data := 7 div 0.5", kFaults},
        SampleCase{"ModuloHasSignOfDividend", "", "Data := -7 mod 3", -1.0},
        SampleCase{"ModuloTruncatesOperands", "", "Data := 7.5 mod 2", 1.0},
        SampleCase{"ModuloByZeroFaults", "", "Data := 7 mod 0", kFaults},
        SampleCase{"ModuloByInfinityKeepsDividend", "", "Data := 5 mod (1 / 0)", 5.0},
        SampleCase{"InfinityModuloFaults", "", "Data := (1 / 0) mod 5", kFaults},
        // Logic.
        SampleCase{"NotZero", "", "Data := not 0", 1.0},
        SampleCase{"NotNegativeZero", "", "Data := not -0", 1.0},
        SampleCase{"NotFive", "", "Data := not 5", 0.0}, SampleCase{"NotNaN", "", "Data := not (0 / 0)", 0.0},
        SampleCase{"TrueIsOne", "", "Data := true + true", 2.0},
        SampleCase{"AndOfNonZero", "", "Data := 3 and 4", 1.0},
        SampleCase{"AndWithZero", "", "Data := 3 and 0", 0.0},
        SampleCase{"AndOfNaN", "", "Data := (0 / 0) and 1", 1.0},
        SampleCase{"ZeroAndNaN", "", "Data := 0 and (0 / 0)", 0.0},
        SampleCase{"OrOfZeros", "", "Data := 0 or -0", 0.0},
        SampleCase{"OrOfNaN", "", "Data := 0 or (0 / 0)", 1.0},
        // Comparisons.
        SampleCase{"NaNEqualsNothing", "", "Data := (0 / 0) = (0 / 0)", 0.0},
        SampleCase{"NaNDiffersFromItself", "", "Data := (0 / 0) <> (0 / 0)", 1.0},
        SampleCase{"NegativeZeroEqualsZero", "", "Data := -0 = 0", 1.0},
        SampleCase{"NotEqualOfEqual", "", "Data := 1 <> 1", 0.0},
        SampleCase{"Less", "", "Data := 1 < 2", 1.0}, SampleCase{"LessEqual", "", "Data := 2 <= 2", 1.0},
        SampleCase{"Greater", "", "Data := 1 > 2", 0.0},
        SampleCase{"GreaterEqual", "", "Data := 2 >= 3", 0.0},
        SampleCase{"NaNIsNotLessEqual", "", "Data := (0 / 0) <= 1", 0.0},
        SampleCase{"ChainedComparison", "", "Data := 3 > 2 > 1", 0.0},
        // Negation flips the sign bit.
        SampleCase{"NegatedZero", "", "Data := -0", -0.0},
        SampleCase{"DoubleNegatedZero", "", "Data := - -0", 0.0},
        // Conditions.
        SampleCase{"NaNComparisonTakesElse", "", "if 0 / 0 > 0 " + kIf, 2.0},
        SampleCase{"NaNConditionTakesThen", "", "if 0 / 0 " + kIf, 1.0},
        SampleCase{"NegativeZeroConditionTakesElse", "", "if -0 " + kIf, 2.0},
        SampleCase{"TinyConditionTakesThen", "", "if 4.9e-324 " + kIf, 1.0},
        SampleCase{"NestedElseBindsInner", "", "Data := 0; if 1 then if 0 then Data := 1 else Data := 2",
                   2.0},
        SampleCase{"SkippedBranchDoesNotFault", kPair, "if 0 then Data := T[9] else Data := 3", 3.0}),
    [](const ::testing::TestParamInfo<SampleCase>& p) { return p.param.name; });

// An empty body stores nothing to Data, so the rule that a non-finite store faults does not come
// into play.
TEST(EvaluatorTest, NonFiniteInputsPassThroughAnEmptyProgram) {
  Script s = Compiled(ScriptWith("", ""));
  for (double in : {kInf, -kInf, -0.0}) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Bits(s.Sample(0, in)), Bits(in));
  }
  // Only being NaN is required here, not a particular bit pattern.
  EXPECT_TRUE(std::isnan(s.Sample(0, kNaN)));
}

// A value rounded to a double before it goes on: the store keeps a compiler
// from fusing a product into the sum that follows, whatever the build's
// floating-point flags, so the expectation is the script's on any processor.
double Rounded(double x) {
  volatile double kept = x;
  return kept;
}

// The expected recurrence is 0.1 * input + 0.9 * previous output. Interleaving the channels with
// different inputs would expose shared state at once. The comparison is exact, so both products
// must be rounded separately before the sum, as Rounded does.
TEST(EvaluatorTest, DefaultScriptFiltersEachChannelSeparately) {
  Script s = Compiled(kDefaultScript);
  double left = 0.0;
  double right = 0.0;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    left = Rounded(0.1 * 1.0) + Rounded(0.9 * left);
    right = Rounded(0.1 * -2.0) + Rounded(0.9 * right);
    EXPECT_EQ(s.Sample(0, 1.0), left);
    EXPECT_EQ(s.Sample(1, -2.0), right);
  }
  // Cells 0 and 1 hold the parameters, so the filter's memory starts at cell 2, one cell for each
  // channel, each holding that channel's last output.
  EXPECT_EQ(s.cells[2], left);
  EXPECT_EQ(s.cells[3], right);
}

// With a constant input of 1 the outputs are 0.1, then 0.1 + 0.09 = 0.19, then 0.1 + 0.171 =
// 0.271. The decimals are not exact in binary, hence the tolerant comparison.
TEST(EvaluatorTest, DefaultScriptFirstOutputs) {
  Script s = Compiled(kDefaultScript);
  EXPECT_DOUBLE_EQ(s.Sample(0, 1.0), 0.1);
  EXPECT_DOUBLE_EQ(s.Sample(0, 1.0), 0.19);
  EXPECT_DOUBLE_EQ(s.Sample(0, 1.0), 0.271);
}

// Channels alternate 1, 0, 1 and so on, yet the count rises by one per call: both share a single
// N.
TEST(EvaluatorTest, GlobalsPersistAcrossCallsAndChannels) {
  Script s = Compiled(ScriptWith("var N : Integer;\n", "N := N + 1; Data := N"));
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(s.Sample(i % 2, 0.0), static_cast<double>(i));
}

// The declarations follow the header directly, which makes them locals. Each call starts from zero
// and returns 1 * 10 + 1 = 11; a kept N would give 21 on the second call, and a kept T would show
// on the third, when channel 0 returns.
TEST(EvaluatorTest, LocalsAreClearedBeforeEveryCall) {
  Script s = Compiled(std::string(kHeader) + "var N : Integer; T : Array [0..1] of Double;\n" +
                      "begin N := N + 1; T[Channel] := T[Channel] + 1; Data := N * 10 + T[Channel] end;");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Sample(i % 2, 0.0), 11.0);
}

// Data doubles as the index, so the first run writes T[1] and succeeds, and later runs go past the
// end as G grows.
TEST(EvaluatorTest, StoresBeforeAFaultStay) {
  Script s = Compiled(
      ScriptWith("var G : Double; T : Array [0..1] of Double;\n", "G := G + 1; Data := G; T[Data] := 1"));
  EXPECT_EQ(s.Sample(0, 7.0), 1.0);
  // The run stores G = 2 and Data = 2, then faults on T[2]: the input comes
  // back, and G keeps what the run stored.
  EXPECT_EQ(s.Sample(0, 7.0), 7.0);
  EXPECT_EQ(s.cells[2], 2.0);
  EXPECT_EQ(s.Sample(0, 7.0), 7.0);
  EXPECT_EQ(s.cells[2], 3.0);
  // G is cell 2, T[0] cell 3 and T[1] cell 4, which still holds the 1 from the first run.
  EXPECT_EQ(s.cells[4], 1.0);
}

// Globals live in the Script object: the first has counted to 2, and the second still begins at 1.
TEST(EvaluatorTest, FreshCompileStartsFromZero) {
  const std::string source = ScriptWith("var N : Integer;\n", "N := N + 1; Data := N");
  Script first = Compiled(source);
  first.Sample(0, 0.0);
  first.Sample(0, 0.0);
  Script second = Compiled(source);
  EXPECT_EQ(second.Sample(0, 0.0), 1.0);
}

// The first call returns the initial 0 of Last and saves channel 1; the second returns that 1.
// Cell 0 then holds the second call's channel, and cell 1 the computed output, not the input 5.
TEST(EvaluatorTest, ParametersAreOverwrittenEachCall) {
  Script s = Compiled(ScriptWith("var Last : Double;\n", "Data := Last; Last := Channel"));
  EXPECT_EQ(s.Sample(1, 5.0), 0.0);
  EXPECT_EQ(s.Sample(0, 5.0), 1.0);
  EXPECT_EQ(s.cells[0], 0.0);
  EXPECT_EQ(s.cells[1], 1.0);
}

// Calling Evaluate directly involves no store, so infinities and NaN that would fault in a script
// can be checked as results.
TEST(EvaluateTest, BinaryOperations) {
  struct EvaluateCase {
    Operation op;
    double a, b, result;
  };
  const EvaluateCase cases[] = {
      {kOpAdd, 1.5, 2.25, 3.75},         {kOpSubtract, 1.0, 3.0, -2.0},   {kOpMultiply, -2.0, 0.0, -0.0},
      {kOpDivide, 1.0, -0.0, -kInf},     {kOpIntDivide, -7.9, 2.9, -3.0}, {kOpIntDivide, 1.0, 0.5, kInf},
      {kOpModulo, -7.0, 3.0, -1.0},      {kOpModulo, 5.0, -kInf, 5.0},    {kOpAnd, 0.0, kNaN, 0.0},
      {kOpAnd, kNaN, -1.0, 1.0},         {kOpAnd, 1.0, -0.0, 0.0},        {kOpOr, -0.0, 0.0, 0.0},
      {kOpOr, kNaN, 0.0, 1.0},           {kOpOr, 0.0, 2.0, 1.0},          {kOpEqual, -0.0, 0.0, 1.0},
      {kOpEqual, kNaN, kNaN, 0.0},       {kOpNotEqual, kNaN, 1.0, 1.0},   {kOpNotEqual, 2.0, 2.0, 0.0},
      {kOpLess, -kInf, kInf, 1.0},       {kOpLess, kNaN, kInf, 0.0},      {kOpLessEqual, 1.0, 1.0, 1.0},
      {kOpGreater, 2.0, 1.0, 1.0},       {kOpGreater, kNaN, 1.0, 0.0},    {kOpGreaterEqual, 1.0, 1.0, 1.0},
      {kOpGreaterEqual, 1.0, kNaN, 0.0},
  };
  for (const EvaluateCase& c : cases) {
    SCOPED_TRACE(base::Sprintf("op %d a %v b %v", static_cast<int>(c.op), c.a, c.b));
    EXPECT_EQ(Bits(Evaluate(c.op, c.a, c.b)), Bits(c.result));
  }
  // NaN results stay out of the table because its bitwise comparison would demand one exact NaN
  // pattern.
  EXPECT_TRUE(std::isnan(Evaluate(kOpModulo, 7.0, 0.0)));
  EXPECT_TRUE(std::isnan(Evaluate(kOpIntDivide, 0.0, 0.0)));
  EXPECT_TRUE(std::isnan(Evaluate(kOpModulo, kInf, 2.0)));
}

// Evaluate accepts only binary operations. Stack, jump and unary operations, and numbers such as
// 255, must throw rather than return a value.
TEST(EvaluateTest, OperationsOutsideTheTableAreInternalFaults) {
  for (Operation op : {kOpPush, kOpLoad, kOpStore, kOpNegate, kOpNot, kOpJump, kOpJumpIfFalse,
                       static_cast<Operation>(23), static_cast<Operation>(255)}) {
    SCOPED_TRACE(static_cast<int>(op));
    try {
      // Reaching the next line means nothing was thrown. An exception of another type is not
      // caught here and also fails the test.
      Evaluate(op, 1.0, 2.0);
      ADD_FAILURE() << "no fault";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "invalid Quirnel operation");
    }
  }
}

}  // namespace
}  // namespace quirnel::testing
