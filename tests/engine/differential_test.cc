// The evaluator runs compiled code as machine code or through a translated,
// fused form, one sample or many frames per call. These tests run the same
// programs through the plain reference interpreter and require identical
// outputs and identical cells, bit for bit, after every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <string>

#include "engine/native_code.h"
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

// The ways a script runs: machine code or the interpreter (when no machine
// code is present), one sample per call or interleaved frames per call.
enum class engine { native, interpreter };
enum class entry { sample, frames };

struct way {
  engine by;
  entry through;
};

std::string describe(const way& w) {
  return std::string(w.by == engine::native ? "Native" : "Interpreter") +
         (w.through == entry::sample ? "Samples" : "Frames");
}

::testing::AssertionResult sameCells(const script& fast, const std::vector<double>& cells, size_t call) {
  for (size_t k = 0; k < cells.size(); ++k) {
    if (std::bit_cast<uint64_t>(fast.cells[k]) != std::bit_cast<uint64_t>(cells[k])) {
      return ::testing::AssertionFailure()
             << "after call " << call << ": cell " << k << " is " << base::FormatDouble(fast.cells[k])
             << ", reference " << base::FormatDouble(cells[k]);
    }
  }
  return ::testing::AssertionSuccess();
}

// Runs every call through the script and the reference; reports the first
// difference in an output or, after every call (every group of frames), in
// the cells. Frames take the calls two at a time, left then right, in groups
// of 1, 2, 3, ... frames, alternately in place and into a separate output.
::testing::AssertionResult sameBehaviour(std::string_view source, const std::vector<call>& calls, way w) {
  base::Result<script> r = compile(source);
  if (!r.Ok()) return ::testing::AssertionFailure() << "compile: " << r.error().Message();
  script& fast = *r;
  // Host values other than the defaults; stopped, so they stay.
  fast.setHost(hostState{44100.0, 97.5, false, 12345.0, 6.25, 7.0, 8.0});
  if (w.by == engine::interpreter) fast.compiled.native.reset();
// Both processors with a code generator give every program machine code.
#if defined(__x86_64__) || defined(__aarch64__)
  if (w.by == engine::native && !fast.compiled.native) {
    return ::testing::AssertionFailure() << "no machine code for this script";
  }
#endif
  std::vector<double> cells = fast.cells;
  std::vector<double> inputs(calls.size());
  std::vector<double> outputs(calls.size());
  size_t done = 0;
  for (size_t group = 1; done < calls.size(); ++group) {
    size_t end = w.through == entry::sample ? done + 1 : std::min(calls.size(), done + 2 * group);
    if (w.through == entry::frames) {
      for (size_t i = done; i < end; ++i) {
        if (calls[i].channel != static_cast<int64_t>((i - done) % 2) || (end - done) % 2 != 0) {
          return ::testing::AssertionFailure() << "frames need left/right pairs of calls";
        }
        inputs[i] = calls[i].input;
        outputs[i] = calls[i].input;
      }
      const double* in = group % 2 == 1 ? outputs.data() + done : inputs.data() + done;
      fast.sampleFrames(in, outputs.data() + done, (end - done) / 2);
    } else {
      outputs[done] = fast.sample(calls[done].channel, calls[done].input);
    }
    for (size_t i = done; i < end; ++i) {
      const call& c = calls[i];
      referenceRun want =
          referenceSample(fast.code, cells, fast.firstLocal, c.channel, c.input, fast.localEnd);
      if (want.broken) return ::testing::AssertionFailure() << "reference found a broken program";
      if (std::bit_cast<uint64_t>(outputs[i]) != std::bit_cast<uint64_t>(want.output)) {
        return ::testing::AssertionFailure()
               << "call " << i << " (channel " << c.channel << ", input " << base::FormatDouble(c.input)
               << "): output " << base::FormatDouble(outputs[i]) << ", reference "
               << base::FormatDouble(want.output);
      }
    }
    if (::testing::AssertionResult same = sameCells(fast, cells, end - 1); !same) return same;
    done = end;
  }
  return ::testing::AssertionSuccess();
}

// Whichever processor generates it, a program that has x86-64 code has
// arm64 code too; and the arm64 code has no fused multiply-add, which
// would round a product and a sum once where the script rounds twice.
::testing::AssertionResult bothProcessorsGenerate(std::string_view source) {
  base::Result<script> r = compile(source);
  if (!r.Ok()) return ::testing::AssertionFailure() << "compile: " << r.error().Message();
  for (nativeCode::processor which : {nativeCode::processor::x86_64, nativeCode::processor::arm64}) {
    const nativeCode::listing l = nativeCode::generatedFor(
        which, r->code, r->cells.size(), static_cast<size_t>(r->firstLocal), r->clearedEnd());
    if (l.bytes.empty()) {
      return ::testing::AssertionFailure()
             << "no " << (which == nativeCode::processor::arm64 ? "arm64" : "x86-64")
             << " code for this script";
    }
    if (which != nativeCode::processor::arm64) continue;
    for (size_t at = 0; at + 4 <= l.codeEnd; at += 4) {
      uint32_t word = 0;
      std::memcpy(&word, l.bytes.data() + at, 4);
      // Bits 28..24 all set: the three-source floating-point class (fmadd,
      // fmsub, fnmadd, fnmsub) or a multiply(-add) by element.
      if ((word & 0x1F000000u) == 0x1F000000u) {
        return ::testing::AssertionFailure() << "a fused instruction " << std::hex << word << " at " << at;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameBehaviourEveryWay(std::string_view source, const std::vector<call>& calls) {
  if (::testing::AssertionResult both = bothProcessorsGenerate(source); !both) return both;
  for (way w : {way{engine::native, entry::sample}, way{engine::native, entry::frames},
                way{engine::interpreter, entry::sample}, way{engine::interpreter, entry::frames}}) {
    if (::testing::AssertionResult same = sameBehaviour(source, calls, w); !same) {
      return same << " [" << describe(w) << "]";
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
  EXPECT_TRUE(sameBehaviourEveryWay(GetParam().source, everyInputOnBothChannels()));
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

// More scalar globals than the generator has registers for, each read and
// written every sample, beside values waiting on the stack.
std::string moreGlobalsThanRegisters() {
  std::string globals = "var ";
  std::string body;
  for (int k = 0; k < 20; ++k) {
    globals += base::Sprintf("G%d%s", k, k < 19 ? ", " : " : Double;\n");
    body += base::Sprintf("G%d := G%d * 0.5 + Data * (G%d + %d); ", k, k, (k + 19) % 20, k);
  }
  return scriptWith(globals, body + "Data := G0 + G19 * (G7 - (G3 + (G11 * (G5 - Data))))");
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
        handCase{"DeepestStack", deepestStack()},
        handCase{"ModuloWithValuesWaiting",
                 scriptWith(kGlobals,
                            "A := Data + 1; B := A * (Data mod 3) + (A - (Data + 2) mod (A + 1)) * B; "
                            "T[Channel] := B mod 7; Data := A + B")},
        handCase{"ModuloBelowAFullStack",
                 scriptWith(kGlobals,
                            "Data := 1 + (2 + (3 + (4 + (5 + (6 + (7 + (8 + (9 + (10 + (11 + (12 + "
                            "(13 + (14 + (Data mod 4) * A) mod 3)))))))))))) mod 5; A := Data")},
        handCase{"ConstantIndices",
                 scriptWith(kGlobals,
                            "T[0] := Data; T[1] := T[0] + 1; U[-3] := T[1]; V[5] := U[-3]; "
                            "Data := T[Channel] + U[Channel - 3] + V[Channel + 4]; U[4] := 1; A := 2")},
        handCase{"ChannelIndexedEverywhere",
                 scriptWith(kGlobals,
                            "U[Channel] := Data; V[Channel + 2] := U[Channel] * 2; "
                            "if Channel = 1 then T[Channel] := V[3] else T[Channel + 1] := Data; "
                            "Data := T[Channel] + U[1 - Channel]")},
        handCase{"FarArrayBounds",
                 "var W : Array [-2147483647..-2147483646] of Double;\n" + std::string(kHeader) +
                     "begin W[-2147483647 + Channel] := Data; Data := W[-2147483646] + W[Data] end;"},
        handCase{"KnownAndComputedIndexOnOneArray",
                 scriptWith(kGlobals,
                            "T[Channel] := T[Channel] + Data; T[Data] := T[1 - Channel] * 2; "
                            "U[0] := U[Data] + 1; Data := T[0] + U[0] + T[Channel]")},
        handCase{"ComputedIndexBesideCellsInRegisters",
                 scriptWith(kGlobals,
                            "A := A + Data; T[Channel] := A; V[Data + 2] := T[0]; B := V[3] + T[1]; "
                            "U[Channel] := B; Data := B + U[0]")},
        handCase{"FaultAfterStoresToCellsInRegisters",
                 scriptWith(kGlobals,
                            "A := A + 1; T[Channel] := T[Channel] + Data; N := Data * 1000; "
                            "B := B + A; S := Data * 1e38; Data := A + B + T[Channel]")},
        handCase{"MoreGlobalsThanRegisters", moreGlobalsThanRegisters()},
        handCase{"ScalarsBeyondAWideArray",
                 "var W : Array [0..23999] of Single; P, Q : Double; M : Integer;\n" + std::string(kHeader) +
                     "var L : Double;\n"
                     "begin L := Data * 0.5; W[Channel * 12000 + M] := Data + P; P := P + L * Q; "
                     "Q := Q + 0.25; M := M + 1; if M >= 3 then M := 0; Data := W[Channel * 12000 + M] + P "
                     "end;"},
        handCase{"CallsBesideCellsInRegisters",
                 kGlobals + std::string(kHeader) + "var L : Double;\n" +
                     "begin L := L + Sin(Data) + SampleRate * 0.00001; A := A + Tanh(A * 0.5 + L); "
                     "T[Channel] := ArcTan2(T[Channel], Data) + Power(A, 0.5) mod 3; "
                     "B := EnsureRange(B + Data, -1, 1) + Max(A, Min(B, Tempo)) + Abs(Sign(L)); "
                     "Data := A + B + T[Channel] + L + Exp(Data * 300) end;"},
        handCase{"ManyLocals", kGlobals + std::string(kHeader) +
                                   "var L : Array [0..20] of Double; K : Integer;\n" +
                                   "begin L[Channel] := L[Channel] + Data; K := K + 1; L[20] := L[20] + K; "
                                   "A := A + L[20]; Data := L[Channel] + A end;"}),
    [](const ::testing::TestParamInfo<handCase>& p) { return p.param.name; });

// A block whose samples fault in its middle and at its end: each faulting
// sample passes its input through, the stores it made before the fault are
// in the cells afterwards, and the samples after it go on from them.
TEST(DifferentialTest, FaultsInsideABlockKeepTheStoresBeforeThem) {
  base::Result<script> r = compile(scriptWith("var A, B : Double; T : Array [0..1] of Double;\n",
                                              "A := A + 1; T[Channel] := T[Channel] + Data; "
                                              "B := Data * 1e308; A := A + 100; Data := A + T[Channel]"));
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native" : "interpreter");
    script s = *r;
    if (!native) s.compiled.native.reset();
    // B := 3e308 faults on the second left sample, B := 2e308 on the last.
    const std::vector<double> in = {0.5, 0.25, 3.0, 0.5, 1.0, 2.0};
    std::vector<double> out(in.size());
    s.sampleFrames(in.data(), out.data(), 3);
    EXPECT_EQ(out, (std::vector<double>{101.5, 202.25, 3.0, 304.75, 409.5, 2.0}));
    // A, B, T[0], T[1] follow the channel and data cells.
    EXPECT_EQ(s.cells[2], 406.0);
    EXPECT_EQ(s.cells[3], 1e308);
    EXPECT_EQ(s.cells[4], 4.5);
    EXPECT_EQ(s.cells[5], 2.75);
    EXPECT_EQ(s.cells[1], 2.0);
    // The next call, one sample or a block, starts from those cells.
    EXPECT_EQ(s.sample(0, 1.0), 512.5);
    EXPECT_EQ(s.cells[2], 507.0);
    std::vector<double> next(2);
    s.sampleFrames(std::vector<double>{0.5, 0.5}.data(), next.data(), 1);
    EXPECT_EQ(next, (std::vector<double>{614.0, 712.25}));
  }
}

// `count` programs from `generate`, each run every way. Guards the
// generator too: almost all of them must compile.
void runGenerated(std::string (*generate)(std::mt19937_64&), uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  int compiled = 0;
  for (int i = 0; i < count; ++i) {
    std::string source = generate(rng);
    if (!compile(source).Ok()) continue;
    ++compiled;
    ASSERT_TRUE(sameBehaviourEveryWay(source, oddCalls(rng, 24))) << source;
  }
  EXPECT_GT(compiled, count * 9 / 10);
}

TEST(DifferentialTest, GeneratedPrograms) { runGenerated(generateScript, 20240611, 4000); }

TEST(DifferentialTest, GeneratedProgramsWithCallsAndHostValues) {
  runGenerated(generateScriptWithCalls, 20261230, 2000);
}

}  // namespace
}  // namespace quirnel::testing
