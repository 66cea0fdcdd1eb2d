// What the compiler works out ahead of the samples: values of constants at
// compile time, values of knobs and host values that hold for a block once
// whenever one of them changes. The differential tests prove the bits; these
// prove that the work moved and that faults stay where they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <string>

#include "engine/script.h"
#include "engine/script_sources.h"
#include "engine/standard_functions.h"

namespace quirnel {
namespace {

using testing::ScriptWith;

size_t CountOf(const Script& s, Operation op) {
  return static_cast<size_t>(
      std::count_if(s.code.begin(), s.code.end(), [op](const Instruction& ins) { return ins.op == op; }));
}

TEST(RateAnalysis, CallsOfConstantsAreWorkedOutWhenCompiling) {
  base::Result<Script> r = Compile(ScriptWith("", "Data := Tanh(3 * Data) / Tanh(3)"));
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  EXPECT_EQ(CountOf(*r, kOpTanh), 1u);
  EXPECT_NE(
      std::find_if(r->code.begin(), r->code.end(),
                   [](const Instruction& ins) { return ins.op == kOpPush && ins.number == math::Tanh(3.0); }),
      r->code.end());
  EXPECT_TRUE(r->knobs.steps.empty());
}

// Whatever rounding the compiling thread has set, constants come out as
// every run computes them: rounded to nearest.
TEST(RateAnalysis, ConstantsAreRoundedToNearestWhateverTheCompilingThreadSet) {
  volatile double one = 1.0;
  volatile double three = 3.0;
  const double nearest = one / three;
  const std::string source = "const K = 1 / 3;\n" + ScriptWith("", "Data := Data * (2 / 3) + K");
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    base::Result<Script> r = Compile(source);
    std::fesetround(FE_TONEAREST);
    ASSERT_TRUE(r.Ok()) << r.error().Message();
    Script s = *r;
    EXPECT_EQ(s.Sample(0, 1.5), 1.5 * ((2.0 * one) / three) + nearest);
  }
}

constexpr std::string_view kLowPass =
    "parameters\n  Cutoff : 20 .. 20000 = 1000 'Hz' log;\n"
    "var X1, Y1 : Array [0..1] of Double;\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "var W, A0, B0, A1 : Double;\n"
    "begin\n"
    "  W := 2 * Pi * Cutoff / SampleRate;\n"
    "  A0 := 1 + Sin(W);\n"
    "  B0 := (1 - Cos(W)) / A0;\n"
    "  A1 := -2 * Cos(W) / A0;\n"
    "  Y1[Channel] := B0 * (Data + X1[Channel]) - A1 * Y1[Channel];\n"
    "  X1[Channel] := Data;\n"
    "  Data := Y1[Channel];\n"
    "end;\n";

TEST(RateAnalysis, KnobValuesLeaveTheSamplesProgram) {
  base::Result<Script> r = Compile(kLowPass);
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  EXPECT_EQ(CountOf(*r, kOpSin) + CountOf(*r, kOpCos) + CountOf(*r, kOpDivide), 0u);
  EXPECT_FALSE(r->knobs.steps.empty());
  // The knob moves between samples and inside a block: each sample sees
  // the coefficients of the knob's value at its time, as the script as
  // written computes them.
  base::Result<Script> as_written = Compile(kLowPass, nullptr, CompileOptions{.separate_rates = false});
  ASSERT_TRUE(as_written.Ok());
  Script* scripts[] = {&*r, &*as_written};
  std::vector<double> outputs[2];
  for (int k = 0; k < 2; ++k) {
    Script& s = *scripts[k];
    outputs[k].push_back(s.Sample(0, 0.5));
    s.SetParameter(0, 5000.0);
    outputs[k].push_back(s.Sample(1, 0.5));
    std::vector<double> frames = {0.25, -0.5, 0.125, 1.0};
    s.SampleBlock(frames.data(), frames.data(), 1);
    s.SetHost(HostState{96000.0});
    s.SampleBlock(frames.data() + 2, frames.data() + 2, 1);
    outputs[k].insert(outputs[k].end(), frames.begin(), frames.end());
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_NE(outputs[0][0], outputs[0][1]);
}

// A knob value whose assignment faults faults on every sample that reaches
// it, where it did: the sample gives its input and counts, and the stores
// before it are made.
TEST(RateAnalysis, AssignmentsOfKnobValuesFaultOnEverySample) {
  base::Result<Script> r = Compile(
      "parameters\n  Gain : -1e300 .. 1e300 = 1;\nvar N : Double;\n"
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nvar G : Double;\n"
      "begin\n  N := N + 1;\n  G := Gain * 1e10;\n  Data := Data * G\nend;\n");
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native" : "interpreter");
    Script s = *r;
    if (!native) s.compiled.native.reset();
    EXPECT_EQ(s.Sample(0, 0.5), 0.5e10);
    s.SetParameter(0, 1e300);
    std::vector<double> frames = {0.25, 0.5, 0.75, 1.0};
    s.SampleBlock(frames.data(), frames.data(), 2);
    EXPECT_EQ(frames, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(s.Faults().Samples(), 4u);
    EXPECT_EQ(s.ReportFaults().at, (SourcePosition{8, 3}));
    s.SetParameter(0, 2.0);
    EXPECT_EQ(s.Sample(1, 0.5), 1e10);
    EXPECT_EQ(s.Faults().Samples(), 4u);
    // N counted every sample, those that faulted too.
    EXPECT_EQ(s.cells[2], 6.0);
  }
}

}  // namespace
}  // namespace quirnel
