// The evaluator runs a translated, fused form of the compiled code. These
// tests run the same programs through the plain reference interpreter and
// require identical outputs and identical cells, bit for bit, after every
// call.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "engine/reference_interpreter.h"
#include "engine/script.h"
#include "engine/script_generator.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

struct call {
  int64_t channel;
  double input;
};

// Runs every call through both forms; reports the first difference.
::testing::AssertionResult sameBehaviour(std::string_view source, const std::vector<call>& calls) {
  base::Result<script> r = compile(source);
  if (!r.Ok()) return ::testing::AssertionFailure() << "compile: " << r.error().Message();
  script& fast = *r;
  std::vector<double> cells = fast.cells;
  for (size_t i = 0; i < calls.size(); ++i) {
    const call& c = calls[i];
    double out = fast.sample(c.channel, c.input);
    referenceRun want = referenceSample(fast.code, cells, fast.firstLocal, c.channel, c.input);
    if (want.broken) return ::testing::AssertionFailure() << "reference found a broken program";
    if (std::bit_cast<uint64_t>(out) != std::bit_cast<uint64_t>(want.output)) {
      return ::testing::AssertionFailure()
             << "call " << i << " (channel " << c.channel << ", input " << base::FormatDouble(c.input)
             << "): output " << base::FormatDouble(out) << ", reference " << base::FormatDouble(want.output);
    }
    for (size_t k = 0; k < cells.size(); ++k) {
      if (std::bit_cast<uint64_t>(fast.cells[k]) != std::bit_cast<uint64_t>(cells[k])) {
        return ::testing::AssertionFailure()
               << "call " << i << ": cell " << k << " is " << base::FormatDouble(fast.cells[k])
               << ", reference " << base::FormatDouble(cells[k]);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Both channels, every odd input, then the same again in another order so
// that globals see histories of every kind.
std::vector<call> oddCalls(std::mt19937_64& rng, size_t count) {
  const std::vector<double>& inputs = oddInputs();
  std::vector<call> calls;
  for (size_t i = 0; i < count; ++i) {
    calls.push_back({static_cast<int64_t>(i % 2), inputs[rng() % inputs.size()]});
  }
  return calls;
}

std::vector<call> everyInputOnBothChannels() {
  std::vector<call> calls;
  for (double in : oddInputs()) {
    calls.push_back({0, in});
    calls.push_back({1, in});
  }
  return calls;
}

const std::string kGlobals =
    "var A, B : Double; S : Single; N : Integer; T : Array [0..1] of Double;\n"
    "  U : Array [-3..3] of Single; V : Array [2..5] of Integer;\n";

struct handCase {
  const char* name;
  std::string source;
};

class DifferentialHandWritten : public ::testing::TestWithParam<handCase> {};

TEST_P(DifferentialHandWritten, MatchesReference) {
  EXPECT_TRUE(sameBehaviour(GetParam().source, everyInputOnBothChannels()));
}

std::string deepestStack() {
  // Each level leaves three values waiting: "=", "+" and "*" each hold
  // their left operand while the parenthesis is computed.
  std::string best;
  for (int levels = 1;; ++levels) {
    std::string e = "Data";
    for (int i = 0; i < levels; ++i) e = "Data = Data + T[Channel] * (" + e + ")";
    std::string source = scriptWith(kGlobals, "T[Channel] := " + e);
    if (!compile(source).Ok()) return best;
    best = source;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Differential, DifferentialHandWritten,
    ::testing::Values(
        handCase{"DefaultScript", std::string(kDefaultScript)}, handCase{"Empty", scriptWith("", "")},
        handCase{"Counter", scriptWith(kGlobals, "N := N + 1; Data := N")},
        handCase{"StoreThenFault", scriptWith(kGlobals, "A := A + 1; Data := A; T[Data] := 1")},
        handCase{"Conversions", scriptWith(kGlobals, "S := Data; N := Data; A := S + N; Data := A")},
        handCase{
            "IndexedEverywhere",
            scriptWith(kGlobals, "U[Data] := Data; V[Data + 2] := U[Data] * 2; T[Channel] := V[Data + 2]")},
        handCase{"FractionalIndex", scriptWith(kGlobals, "T[Data * 0.5] := T[Channel] + 1; Data := T[Data]")},
        handCase{
            "BranchesOnNaN",
            scriptWith(kGlobals, "if Data then A := 1 else A := 2; if Data > 0 then B := 1; Data := A + B")},
        handCase{"JumpTargetsBeforeFoldedOperands",
                 scriptWith(kGlobals,
                            "if Data > 1 then A := A + 1 else B := B * 2; A := A - B; "
                            "if Channel then begin end; B := B + 0.5")},
        handCase{"NestedIfElseChains",
                 scriptWith(kGlobals,
                            "if Data < 0 then if Data < -1 then Data := -1 else Data := Data * 0.5 "
                            "else if Data > 1 then Data := 1 else if Data = 0 then Data := 0.25")},
        handCase{"AllOperatorsWithConstants",
                 scriptWith(
                     kGlobals,
                     "A := Data + 1 - 2 * 3 / 4; B := Data div 3 mod 2; N := Data and 1 or 0; "
                     "S := (Data = 1) + (Data <> 1) + (Data < 1) + (Data <= 1) + (Data > 1) + (Data >= 1)")},
        handCase{"AllOperatorsWithCells",
                 scriptWith(kGlobals,
                            "A := Data; B := A + A - A * A / A; B := B div A mod A; N := A and B or A; "
                            "S := (A = B) + (A <> B) + (A < B) + (A <= B) + (A > B) + (A >= B); Data := B")},
        handCase{
            "OperandsOnTheLeft",
            scriptWith(kGlobals,
                       "A := 1 - Data; B := 2 / Data; N := 3 mod Data; S := 0.5 < Data; T[0] := A div Data")},
        handCase{"UnaryChains",
                 scriptWith(kGlobals, "A := - -Data; B := not not Data; Data := -(A * B) + - - -1")},
        handCase{"NegatedZeroStores",
                 scriptWith(kGlobals, "A := -0 * Data; S := -A; N := -0.5; Data := A + S + N")},
        handCase{"SingleEdges",
                 scriptWith(kGlobals,
                            "S := Data * 3.4028235677973362e38; A := S; S := Data * 3.4028235677973366e38")},
        handCase{"IntegerEdges",
                 scriptWith(kGlobals, "N := Data * 2147483647; A := N; N := Data - 2147483648.5")},
        handCase{
            "LocalsClearedGlobalsKept",
            kGlobals + std::string(kHeader) + "var L : Double; W : Array [0..1] of Integer;\n" +
                "begin L := L + Data; W[Channel] := W[Channel] + L; A := A + W[Channel]; Data := L end;"},
        handCase{"DeepestStack", deepestStack()}),
    [](const ::testing::TestParamInfo<handCase>& p) { return p.param.name; });

TEST(DifferentialTest, GeneratedPrograms) {
  std::mt19937_64 rng(20240611);
  int compiled = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string source = generateScript(rng);
    if (!compile(source).Ok()) continue;
    ++compiled;
    ASSERT_TRUE(sameBehaviour(source, oddCalls(rng, 24))) << source;
  }
  // Guards the generator itself: almost all of its programs must compile.
  EXPECT_GT(compiled, 3600);
}

}  // namespace
}  // namespace quirnel::testing
