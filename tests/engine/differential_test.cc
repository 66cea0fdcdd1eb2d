// The evaluator runs compiled code as machine code or through a translated,
// fused form, one sample or many frames per call. These tests run the same
// programs through the plain reference interpreter and require identical
// outputs and identical cells, bit for bit, after every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "engine/native_code.h"
#include "engine/reference_interpreter.h"
#include "engine/script.h"
#include "engine/script_generator.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

// A knob or the host may change before a call: the host's set-up and
// transport change to kOtherHost, a parameter to a new value.
inline constexpr int kNoChange = -1;
inline constexpr int kHostChange = -2;
const HostState kHost{44100.0, 97.5, false, 12345.0, 6.25, 7.0, 8.0};
const HostState kOtherHost{96000.0, 133.0, true, 99.0, 0.5, 3.0, 16.0};

struct Call {
  int64_t channel;
  double input;
  int change = kNoChange;  // a parameter's index, or kHostChange
  double value = 0.0;      // the parameter's new plain value
};

// The script as written (nothing computed ahead), which the reference runs:
// the cells it has are the first cells of the compiled script too.
base::Result<Script> AsWritten(std::string_view source) {
  base::Result<Script> r = Compile(source, nullptr, CompileOptions{.separate_rates = false});
  if (r.Ok()) r->SetHost(kHost);
  return r;
}

// The host values of the reference's cells: those of `host` as they are
// `step` frames after it spoke (the positions move while it plays).
void WriteHost(const Script& written, const HostState& host, size_t step, std::vector<double>& cells) {
  const double beats_per_sample =
      host.playing && host.sample_rate > 0.0 ? host.tempo / (60.0 * host.sample_rate) : 0.0;
  for (const HostCell& h : written.host_cells) {
    cells[static_cast<size_t>(h.cell)] =
        HostValueOf(h.value, host, host.playing ? static_cast<double>(step) : 0.0, beats_per_sample);
  }
}

// Makes a call's change in the script and in the reference's cells.
void Change(const Call& c, Script& fast, Script& written, std::vector<double>& cells) {
  if (c.change == kHostChange) {
    fast.SetHost(kOtherHost);
    WriteHost(written, kOtherHost, 0, cells);
  } else if (c.change >= 0) {
    fast.SetParameter(static_cast<size_t>(c.change), c.value);
    for (const ParameterCell& p : written.parameter_cells) {
      if (p.index == static_cast<size_t>(c.change)) cells[static_cast<size_t>(p.cell)] = c.value;
    }
  }
}

// The ways a script runs: machine code or the interpreter (when no machine
// code is present), one sample per call or interleaved frames per call.
enum class Engine { kNative, kInterpreter };
enum class Entry { kSample, kFrames };

struct Way {
  Engine by;
  Entry through;
};

std::string Describe(const Way& w) {
  return std::string(w.by == Engine::kNative ? "Native" : "Interpreter") +
         (w.through == Entry::kSample ? "Samples" : "Frames");
}

// The compiled script may give locals other cells than the script as
// written does; those whose assignments it leaves out while they cannot
// fault keep their cleared value there, which only these tests look at.
::testing::AssertionResult SameCells(const Script& fast, const std::vector<double>& cells, size_t call) {
  for (size_t k = 0; k < cells.size(); ++k) {
    const auto f = static_cast<size_t>(fast.knobs.CellOf(static_cast<int64_t>(k)));
    if (fast.knobs.Unwritten(static_cast<int64_t>(f))) continue;
    if (std::bit_cast<uint64_t>(fast.cells[f]) != std::bit_cast<uint64_t>(cells[k])) {
      return ::testing::AssertionFailure()
             << "after call " << call << ": cell " << k << " is " << base::FormatDouble(fast.cells[f])
             << ", reference " << base::FormatDouble(cells[k]);
    }
  }
  return ::testing::AssertionSuccess();
}

// Runs every call through the script and the reference, which runs the
// script as written; reports the first difference in an output or, after
// every call (every group of frames), in the cells. Frames take the calls
// two at a time, left then right, in groups of 1, 2, 3, ... frames (cut
// before a change), alternately in place and into a separate output.
::testing::AssertionResult SameBehaviour(std::string_view source, const std::vector<Call>& calls, Way w,
                                         std::string& faults) {
  base::Result<Script> r = Compile(source);
  if (!r.Ok()) return ::testing::AssertionFailure() << "compile: " << r.error().Message();
  base::Result<Script> as_written = AsWritten(source);
  if (!as_written.Ok()) return ::testing::AssertionFailure() << "compile: " << as_written.error().Message();
  Script& fast = *r;
  Script& written = *as_written;
  // Host values other than the defaults; stopped, so they stay.
  fast.SetHost(kHost);
  if (w.by == Engine::kInterpreter) fast.compiled.native.reset();
// Both processors with a code generator give every program machine code.
#if defined(__x86_64__) || defined(__aarch64__)
  if (w.by == Engine::kNative && !fast.compiled.native) {
    return ::testing::AssertionFailure() << "no machine code for this script";
  }
#endif
  std::vector<double> cells(written.cells.begin(), written.cells.end());
  std::vector<double> inputs(calls.size());
  std::vector<double> outputs(calls.size());
  size_t done = 0;
  // Blocks move the positions along while the host plays, a frame at a
  // time; single samples see them as the host gave them.
  const HostState* host = &kHost;
  size_t host_step = 0;
  for (size_t group = 1; done < calls.size(); ++group) {
    size_t end = w.through == Entry::kSample ? done + 1 : std::min(calls.size(), done + 2 * group);
    for (size_t i = done + 1; i < end; ++i) {
      if (calls[i].change != kNoChange) end = i;
    }
    Change(calls[done], fast, written, cells);
    if (calls[done].change == kHostChange) {
      host = &kOtherHost;
      host_step = 0;
    }
    if (w.through == Entry::kFrames) {
      for (size_t i = done; i < end; ++i) {
        if (calls[i].channel != static_cast<int64_t>((i - done) % 2) || (end - done) % 2 != 0) {
          return ::testing::AssertionFailure() << "frames need left/right pairs of calls";
        }
        inputs[i] = calls[i].input;
        outputs[i] = calls[i].input;
      }
      const double* in = group % 2 == 1 ? outputs.data() + done : inputs.data() + done;
      fast.SampleBlock(in, outputs.data() + done, (end - done) / 2);
    } else {
      outputs[done] = fast.Sample(calls[done].channel, calls[done].input);
    }
    for (size_t i = done; i < end; ++i) {
      const Call& c = calls[i];
      if (w.through == Entry::kFrames && (i - done) % 2 == 0) WriteHost(written, *host, host_step++, cells);
      ReferenceRun want =
          ReferenceSample(written.code, cells, written.first_local, c.channel, c.input, written.local_end);
      if (want.broken) return ::testing::AssertionFailure() << "reference found a broken program";
      if (std::bit_cast<uint64_t>(outputs[i]) != std::bit_cast<uint64_t>(want.output)) {
        return ::testing::AssertionFailure()
               << "call " << i << " (channel " << c.channel << ", input " << base::FormatDouble(c.input)
               << "): output " << base::FormatDouble(outputs[i]) << ", reference "
               << base::FormatDouble(want.output);
      }
    }
    if (w.through == Entry::kFrames) WriteHost(written, *host, host_step, cells);
    if (::testing::AssertionResult same = SameCells(fast, cells, end - 1); !same) return same;
    done = end;
  }
  faults = fast.ReportFaults().Text();
  return ::testing::AssertionSuccess();
}

// Whichever processor generates it, a program that has x86-64 code has
// arm64 code too; and the arm64 code has no fused multiply-add, which
// would round a product and a sum once where the script rounds twice.
::testing::AssertionResult BothProcessorsGenerate(std::string_view source) {
  base::Result<Script> r = Compile(source);
  if (!r.Ok()) return ::testing::AssertionFailure() << "compile: " << r.error().Message();
  for (NativeCode::Processor which : {NativeCode::Processor::kX8664, NativeCode::Processor::kArm64}) {
    const NativeCode::Listing l = NativeCode::GeneratedFor(
        which, r->code, r->cells.size(), static_cast<size_t>(r->first_local), r->ClearedEnd(), r->entry);
    if (l.bytes.empty()) {
      return ::testing::AssertionFailure()
             << "no " << (which == NativeCode::Processor::kArm64 ? "arm64" : "x86-64")
             << " code for this script";
    }
    if (which != NativeCode::Processor::kArm64) continue;
    for (size_t at = 0; at + 4 <= l.code_end; at += 4) {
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

::testing::AssertionResult SameBehaviourEveryWay(std::string_view source, const std::vector<Call>& calls) {
  if (::testing::AssertionResult both = BothProcessorsGenerate(source); !both) return both;
  // Every way reports the same faults: the count, the first one's place and
  // what it was (an index with its value).
  std::string first_way_faults;
  for (Way w : {Way{Engine::kNative, Entry::kSample}, Way{Engine::kNative, Entry::kFrames},
                Way{Engine::kInterpreter, Entry::kSample}, Way{Engine::kInterpreter, Entry::kFrames}}) {
    std::string faults;
    if (::testing::AssertionResult same = SameBehaviour(source, calls, w, faults); !same) {
      return same << " [" << Describe(w) << "]";
    }
    if (w.by == Engine::kNative && w.through == Entry::kSample) first_way_faults = faults;
    if (faults != first_way_faults) {
      return ::testing::AssertionFailure()
             << "faults \"" << faults << "\", machine code one sample at a time \"" << first_way_faults
             << "\" [" << Describe(w) << "]";
    }
  }
  return ::testing::AssertionSuccess();
}

// Both channels, every odd input, then the same again in another order so
// that globals see histories of every kind.
std::vector<Call> OddCalls(std::mt19937_64& rng, size_t count) {
  const std::vector<double>& inputs = OddInputs();
  std::vector<Call> calls;
  for (size_t i = 0; i < count; ++i) {
    calls.push_back({static_cast<int64_t>(i % 2), inputs[rng() % inputs.size()]});
  }
  return calls;
}

std::vector<Call> EveryInputOnBothChannels() {
  std::vector<Call> calls;
  for (double in : OddInputs()) {
    calls.push_back({0, in});
    calls.push_back({1, in});
  }
  return calls;
}

const std::string kGlobals =
    "var A, B : Double; S : Single; N : Integer; T : Array [0..1] of Double;\n"
    "  U : Array [-3..3] of Single; V : Array [2..5] of Integer;\n";

struct HandCase {
  const char* name;
  std::string source;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }
};

class DifferentialHandWritten : public ::testing::TestWithParam<HandCase> {};

TEST_P(DifferentialHandWritten, MatchesReference) {
  EXPECT_TRUE(SameBehaviourEveryWay(GetParam().source, EveryInputOnBothChannels()));
}

std::string DeepestStack() {
  // Each level leaves three values waiting: "=", "+" and "*" each hold
  // their left operand while the parenthesis is computed.
  std::string best;
  for (int levels = 1;; ++levels) {
    std::string e = "Data";
    for (int i = 0; i < levels; ++i) e = "Data = Data + T[Channel] * (" + e + ")";
    std::string source = ScriptWith(kGlobals, "T[Channel] := " + e);
    if (!Compile(source).Ok()) return best;
    best = source;
  }
}

// More scalar globals than the generator has registers for, each read and
// written every sample, beside values waiting on the stack.
std::string MoreGlobalsThanRegisters() {
  std::string globals = "var ";
  std::string body;
  for (int k = 0; k < 20; ++k) {
    globals += base::Sprintf("G%d%s", k, k < 19 ? ", " : " : Double;\n");
    body += base::Sprintf("G%d := G%d * 0.5 + Data * (G%d + %d); ", k, k, (k + 19) % 20, k);
  }
  return ScriptWith(globals, body + "Data := G0 + G19 * (G7 - (G3 + (G11 * (G5 - Data))))");
}

INSTANTIATE_TEST_SUITE_P(
    Differential, DifferentialHandWritten,
    ::testing::Values(
        HandCase{"DefaultScript", std::string(kDefaultScript)}, HandCase{"Empty", ScriptWith("", "")},
        HandCase{"Counter", ScriptWith(kGlobals, "N := N + 1; Data := N")},
        HandCase{"StoreThenFault", ScriptWith(kGlobals, "A := A + 1; Data := A; T[Data] := 1")},
        HandCase{"Conversions", ScriptWith(kGlobals, "S := Data; N := Data; A := S + N; Data := A")},
        HandCase{
            "IndexedEverywhere",
            ScriptWith(kGlobals, "U[Data] := Data; V[Data + 2] := U[Data] * 2; T[Channel] := V[Data + 2]")},
        HandCase{"FractionalIndex", ScriptWith(kGlobals, "T[Data * 0.5] := T[Channel] + 1; Data := T[Data]")},
        HandCase{
            "BranchesOnNaN",
            ScriptWith(kGlobals, "if Data then A := 1 else A := 2; if Data > 0 then B := 1; Data := A + B")},
        HandCase{"JumpTargetsBeforeFoldedOperands",
                 ScriptWith(kGlobals,
                            "if Data > 1 then A := A + 1 else B := B * 2; A := A - B; "
                            "if Channel then begin end; B := B + 0.5")},
        HandCase{"NestedIfElseChains",
                 ScriptWith(kGlobals,
                            "if Data < 0 then if Data < -1 then Data := -1 else Data := Data * 0.5 "
                            "else if Data > 1 then Data := 1 else if Data = 0 then Data := 0.25")},
        HandCase{"AllOperatorsWithConstants",
                 ScriptWith(
                     kGlobals,
                     "A := Data + 1 - 2 * 3 / 4; B := Data div 3 mod 2; N := Data and 1 or 0; "
                     "S := (Data = 1) + (Data <> 1) + (Data < 1) + (Data <= 1) + (Data > 1) + (Data >= 1)")},
        HandCase{"AllOperatorsWithCells",
                 ScriptWith(kGlobals,
                            "A := Data; B := A + A - A * A / A; B := B div A mod A; N := A and B or A; "
                            "S := (A = B) + (A <> B) + (A < B) + (A <= B) + (A > B) + (A >= B); Data := B")},
        HandCase{
            "OperandsOnTheLeft",
            ScriptWith(kGlobals,
                       "A := 1 - Data; B := 2 / Data; N := 3 mod Data; S := 0.5 < Data; T[0] := A div Data")},
        HandCase{"UnaryChains",
                 ScriptWith(kGlobals, "A := - -Data; B := not not Data; Data := -(A * B) + - - -1")},
        HandCase{"NegatedZeroStores",
                 ScriptWith(kGlobals, "A := -0 * Data; S := -A; N := -0.5; Data := A + S + N")},
        HandCase{"SingleEdges",
                 ScriptWith(kGlobals,
                            "S := Data * 3.4028235677973362e38; A := S; S := Data * 3.4028235677973366e38")},
        HandCase{"IntegerEdges",
                 ScriptWith(kGlobals, "N := Data * 2147483647; A := N; N := Data - 2147483648.5")},
        HandCase{
            "LocalsClearedGlobalsKept",
            kGlobals + std::string(kHeader) + "var L : Double; W : Array [0..1] of Integer;\n" +
                "begin L := L + Data; W[Channel] := W[Channel] + L; A := A + W[Channel]; Data := L end;"},
        HandCase{"DeepestStack", DeepestStack()},
        HandCase{"ModuloWithValuesWaiting",
                 ScriptWith(kGlobals,
                            "A := Data + 1; B := A * (Data mod 3) + (A - (Data + 2) mod (A + 1)) * B; "
                            "T[Channel] := B mod 7; Data := A + B")},
        HandCase{"ModuloBelowAFullStack",
                 ScriptWith(kGlobals,
                            "Data := 1 + (2 + (3 + (4 + (5 + (6 + (7 + (8 + (9 + (10 + (11 + (12 + "
                            "(13 + (14 + (Data mod 4) * A) mod 3)))))))))))) mod 5; A := Data")},
        HandCase{"ConstantIndices",
                 ScriptWith(kGlobals,
                            "T[0] := Data; T[1] := T[0] + 1; U[-3] := T[1]; V[5] := U[-3]; "
                            "Data := T[Channel] + U[Channel - 3] + V[Channel + 4]; U[4] := 1; A := 2")},
        HandCase{"ChannelIndexedEverywhere",
                 ScriptWith(kGlobals,
                            "U[Channel] := Data; V[Channel + 2] := U[Channel] * 2; "
                            "if Channel = 1 then T[Channel] := V[3] else T[Channel + 1] := Data; "
                            "Data := T[Channel] + U[1 - Channel]")},
        HandCase{"FarArrayBounds",
                 "var W : Array [-2147483647..-2147483646] of Double;\n" + std::string(kHeader) +
                     "begin W[-2147483647 + Channel] := Data; Data := W[-2147483646] + W[Data] end;"},
        HandCase{"KnownAndComputedIndexOnOneArray",
                 ScriptWith(kGlobals,
                            "T[Channel] := T[Channel] + Data; T[Data] := T[1 - Channel] * 2; "
                            "U[0] := U[Data] + 1; Data := T[0] + U[0] + T[Channel]")},
        HandCase{"ComputedIndexBesideCellsInRegisters",
                 ScriptWith(kGlobals,
                            "A := A + Data; T[Channel] := A; V[Data + 2] := T[0]; B := V[3] + T[1]; "
                            "U[Channel] := B; Data := B + U[0]")},
        HandCase{"FaultAfterStoresToCellsInRegisters",
                 ScriptWith(kGlobals,
                            "A := A + 1; T[Channel] := T[Channel] + Data; N := Data * 1000; "
                            "B := B + A; S := Data * 1e38; Data := A + B + T[Channel]")},
        HandCase{"MoreGlobalsThanRegisters", MoreGlobalsThanRegisters()},
        HandCase{"ScalarsBeyondAWideArray",
                 "var W : Array [0..23999] of Single; P, Q : Double; M : Integer;\n" + std::string(kHeader) +
                     "var L : Double;\n"
                     "begin L := Data * 0.5; W[Channel * 12000 + M] := Data + P; P := P + L * Q; "
                     "Q := Q + 0.25; M := M + 1; if M >= 3 then M := 0; Data := W[Channel * 12000 + M] + P "
                     "end;"},
        // Cells past the 65536th: addresses that take more than one
        // 16-bit immediate on arm64.
        HandCase{"CellsBeyondSixteenBitAddresses",
                 "var W : Array [0..299999] of Double; P, Q : Double; M : Integer;\n" + std::string(kHeader) +
                     "begin W[299999 - Channel] := Data + P; W[Channel * 150000 + M] := Data * Q; P := P + "
                     "W[299998]; "
                     "Q := Q + 0.25; M := M + 1; if M >= 3 then M := 0; "
                     "Data := W[Channel * 150000 + M] + W[299999] + P + W[Data * 100000] end;"},
        HandCase{"CallsBesideCellsInRegisters",
                 kGlobals + std::string(kHeader) + "var L : Double;\n" +
                     "begin L := L + Sin(Data) + SampleRate * 0.00001; A := A + Tanh(A * 0.5 + L); "
                     "T[Channel] := ArcTan2(T[Channel], Data) + Power(A, 0.5) mod 3; "
                     "B := EnsureRange(B + Data, -1, 1) + Max(A, Min(B, Tempo)) + Abs(Sign(L)); "
                     "Data := A + B + T[Channel] + L + Exp(Data * 300) end;"},
        HandCase{"ManyLocals", kGlobals + std::string(kHeader) +
                                   "var L : Array [0..20] of Double; K : Integer;\n" +
                                   "begin L[Channel] := L[Channel] + Data; K := K + 1; L[20] := L[20] + K; "
                                   "A := A + L[20]; Data := L[Channel] + A end;"},
        // More scalar locals than one clearing store each, kept in
        // registers on both processors (some in those a call does not
        // keep), cleared there before every sample, and a fault between
        // their stores.
        HandCase{"LocalsInRegistersAcrossCallsAndFaults",
                 kGlobals + std::string(kHeader) +
                     "var L0, L1, L2, L3, L4, L5, L6, L7, L8, L9 : Double; S : Single;\n" +
                     "begin L0 := L0 + Data; L1 := L0 * 2 + L1; L2 := Sin(L1) + L2; L3 := L2 + L3 + Cos(L0); "
                     "L4 := L3 * L4 + 1; L5 := L4 + Tanh(L5 + Data); L6 := L5 + L6; L7 := L6 - L7; "
                     "S := Data * 1e39; L8 := L7 + L8 + S; L9 := L8 + L9; A := A + L9; "
                     "Data := L0 + L1 + L2 + L3 + L4 + L5 + L6 + L7 + L8 + L9 + A end;"}),
    [](const ::testing::TestParamInfo<HandCase>& p) { return p.param.name; });

#if defined(__x86_64__)
// A subnormal constant index names no element as it stands, but a host may
// run the audio thread with denormals read as zero, where it names element
// 0: the machine code leaves it to run time, as the interpreter does.
TEST(DifferentialTest, SubnormalConstantIndexAsTheInterpreterReadsIt) {
  base::Result<Script> r = Compile(
      ScriptWith("var T : Array [0..1] of Double;\n", "T[1e-310] := Data + 1; Data := T[1e-310] * 2 + T[0]"));
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  const unsigned plain = _mm_getcsr();
  for (unsigned csr : {plain, plain | 0x8040u}) {  // as it is; flush to zero and denormals as zero
    SCOPED_TRACE(csr == plain ? "denormals kept" : "denormals as zero");
    std::vector<double> results[2];
    for (bool native : {true, false}) {
      Script s = *r;
      if (!native) s.compiled.native.reset();
      std::vector<double> in = {0.5, 0.25, 1.0, 2.0};
      _mm_setcsr(csr);
      s.SampleBlock(in.data(), in.data(), 2);
      const double single = s.Sample(0, 3.0);
      _mm_setcsr(plain);
      results[native ? 0 : 1] = in;
      results[native ? 0 : 1].push_back(single);
      results[native ? 0 : 1].insert(results[native ? 0 : 1].end(), s.cells.begin(), s.cells.end());
    }
    EXPECT_EQ(results[0], results[1]);
  }
}
#endif

// A block whose samples fault in its middle and at its end: each faulting
// sample passes its input through, the stores it made before the fault are
// in the cells afterwards, and the samples after it go on from them.
TEST(DifferentialTest, FaultsInsideABlockKeepTheStoresBeforeThem) {
  base::Result<Script> r = Compile(ScriptWith("var A, B : Double; T : Array [0..1] of Double;\n",
                                              "A := A + 1; T[Channel] := T[Channel] + Data; "
                                              "B := Data * 1e308; A := A + 100; Data := A + T[Channel]"));
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native" : "interpreter");
    Script s = *r;
    if (!native) s.compiled.native.reset();
    // B := 3e308 faults on the second left sample, B := 2e308 on the last.
    const std::vector<double> in = {0.5, 0.25, 3.0, 0.5, 1.0, 2.0};
    std::vector<double> out(in.size());
    s.SampleBlock(in.data(), out.data(), 3);
    EXPECT_EQ(out, (std::vector<double>{101.5, 202.25, 3.0, 304.75, 409.5, 2.0}));
    // A, B, T[0], T[1] follow the channel and data cells.
    EXPECT_EQ(s.cells[2], 406.0);
    EXPECT_EQ(s.cells[3], 1e308);
    EXPECT_EQ(s.cells[4], 4.5);
    EXPECT_EQ(s.cells[5], 2.75);
    EXPECT_EQ(s.cells[1], 2.0);
    // The next call, one sample or a block, starts from those cells.
    EXPECT_EQ(s.Sample(0, 1.0), 512.5);
    EXPECT_EQ(s.cells[2], 507.0);
    std::vector<double> next(2);
    s.SampleBlock(std::vector<double>{0.5, 0.5}.data(), next.data(), 1);
    EXPECT_EQ(next, (std::vector<double>{614.0, 712.25}));
  }
}

// A frame program against the reference, every way: machine code or the
// interpreter, through Frame() or blocks of 1, 2, 3, ... frames (alternately
// in place); outputs and cells the same bit for bit after every call, and
// the same count of faulted frames.
::testing::AssertionResult SameFramesEveryWay(std::string_view source, const std::vector<double>& frames) {
  if (::testing::AssertionResult both = BothProcessorsGenerate(source); !both) return both;
  const size_t n = frames.size() / 2;
  std::string first_way_faults;
  for (Way w : {Way{Engine::kNative, Entry::kSample}, Way{Engine::kNative, Entry::kFrames},
                Way{Engine::kInterpreter, Entry::kSample}, Way{Engine::kInterpreter, Entry::kFrames}}) {
    base::Result<Script> r = Compile(source);
    if (!r.Ok()) return ::testing::AssertionFailure() << "compile: " << r.error().Message();
    base::Result<Script> as_written = AsWritten(source);
    if (!as_written.Ok()) return ::testing::AssertionFailure() << "compile: " << as_written.error().Message();
    Script& fast = *r;
    const Script& written = *as_written;
    if (fast.entry != EntryKind::kFrame) return ::testing::AssertionFailure() << "not a frame program";
    fast.SetHost(kHost);
    if (w.by == Engine::kInterpreter) fast.compiled.native.reset();
#if defined(__x86_64__) || defined(__aarch64__)
    if (w.by == Engine::kNative && !fast.compiled.native) {
      return ::testing::AssertionFailure() << "no machine code for this script";
    }
#endif
    std::vector<double> cells(written.cells.begin(), written.cells.end());
    std::vector<double> out(frames.size());
    uint64_t faulted = 0;
    size_t done = 0;
    for (size_t group = 1; done < n; ++group) {
      const size_t end = w.through == Entry::kSample ? done + 1 : std::min(n, done + group);
      if (w.through == Entry::kFrames) {
        // In place, or into an output that holds none of the inputs.
        const bool in_place = group % 2 == 1;
        if (in_place) {
          std::copy(frames.begin() + 2 * done, frames.begin() + 2 * end, out.begin() + 2 * done);
        } else {
          std::fill(out.begin() + 2 * done, out.begin() + 2 * end, -99.0);
        }
        const double* in = in_place ? out.data() + 2 * done : frames.data() + 2 * done;
        fast.SampleBlock(in, out.data() + 2 * done, end - done);
      } else {
        out[2 * done] = frames[2 * done];
        out[2 * done + 1] = frames[2 * done + 1];
        fast.Frame(out[2 * done], out[2 * done + 1]);
      }
      for (size_t i = done; i < end; ++i) {
        const ReferenceFrameRun want = ReferenceFrame(written.code, cells, written.first_local, frames[2 * i],
                                                      frames[2 * i + 1], written.local_end);
        if (want.broken) return ::testing::AssertionFailure() << "reference found a broken program";
        faulted += want.faulted ? 1 : 0;
        for (int side = 0; side < 2; ++side) {
          const double got = out[2 * i + static_cast<size_t>(side)];
          const double expected = side == 0 ? want.left : want.right;
          if (std::bit_cast<uint64_t>(got) != std::bit_cast<uint64_t>(expected)) {
            return ::testing::AssertionFailure()
                   << "frame " << i << (side == 0 ? " left " : " right ") << base::FormatDouble(got)
                   << ", reference " << base::FormatDouble(expected) << " [" << Describe(w) << "]";
          }
        }
      }
      if (::testing::AssertionResult same = SameCells(fast, cells, end - 1); !same) {
        return same << " [" << Describe(w) << "]";
      }
      done = end;
    }
    if (fast.Faults().Samples() != faulted) {
      return ::testing::AssertionFailure() << fast.Faults().Samples() << " frames faulted, reference "
                                           << faulted << " [" << Describe(w) << "]";
    }
    const std::string faults = fast.ReportFaults().Text();
    if (w.by == Engine::kNative && w.through == Entry::kSample) first_way_faults = faults;
    if (faults != first_way_faults) {
      return ::testing::AssertionFailure() << "faults \"" << faults << "\", machine code frame by frame \""
                                           << first_way_faults << "\" [" << Describe(w) << "]";
    }
  }
  return ::testing::AssertionSuccess();
}

std::vector<double> OddFrames(std::mt19937_64& rng, size_t count) {
  const std::vector<double>& inputs = OddInputs();
  std::vector<double> frames;
  for (size_t i = 0; i < 2 * count; ++i) frames.push_back(inputs[rng() % inputs.size()]);
  return frames;
}

TEST(DifferentialTest, FramePrograms) {
  const std::string header = "procedure VSTProcessFrame(var Left, Right : Double);\n";
  const std::string sources[] = {
      // Mid/side: each side reads the other's input of the same frame.
      header +
          "var M, S : Double;\nbegin M := (Left + Right) * 0.5; S := (Left - Right) * 0.5; "
          "Left := M + S * 2; Right := M - S * 2 end;",
      // A stereo-linked gain held in a global, with a fault on either side.
      "var Env : Double; T : Array [0..1] of Double;\n" + header +
          "begin Env := Env * 0.9 + Max(Abs(Left), Abs(Right)) * 0.1; T[Left] := Right; "
          "Right := Right / Env; Left := Left * (1 - Env) + T[0] end;",
      // The left sample written first, then read back for the right one.
      "var N : Integer;\n" + header + "begin Left := Left + N; N := Left * 2; Right := Left + Right end;",
  };
  std::mt19937_64 rng(20270102);
  for (const std::string& source : sources)
    EXPECT_TRUE(SameFramesEveryWay(source, OddFrames(rng, 40))) << source;
}

// `count` frame programs from `generate`, each run every way; almost all
// of them must compile.
void RunGeneratedFrames(std::string (*generate)(std::mt19937_64&), uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  int compiled = 0;
  for (int i = 0; i < count; ++i) {
    std::string source = generate(rng);
    if (!Compile(source).Ok()) continue;
    ++compiled;
    ASSERT_TRUE(SameFramesEveryWay(source, OddFrames(rng, 12))) << source;
  }
  EXPECT_GT(compiled, count * 9 / 10);
}

TEST(DifferentialTest, GeneratedFramePrograms) { RunGeneratedFrames(GenerateFrameScript, 20270103, 1500); }

TEST(DifferentialTest, GeneratedFrameProgramsWithConstantsFunctionsAndLoops) {
  RunGeneratedFrames(GenerateFrameScriptWithStructure, 20270104, 1000);
}

// `count` programs from `generate`, each run every way. Guards the
// generator too: almost all of them must compile.
void RunGenerated(std::string (*generate)(std::mt19937_64&), uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  int compiled = 0;
  for (int i = 0; i < count; ++i) {
    std::string source = generate(rng);
    if (!Compile(source).Ok()) continue;
    ++compiled;
    ASSERT_TRUE(SameBehaviourEveryWay(source, OddCalls(rng, 24))) << source;
  }
  EXPECT_GT(compiled, count * 9 / 10);
}

TEST(DifferentialTest, GeneratedPrograms) { RunGenerated(GenerateScript, 20240611, 4000); }

// Calls as OddCalls() gives them, with the knobs and the host changing
// between frames: to ordinary values and to those that make knob values
// fault.
std::vector<Call> CallsWithChanges(std::mt19937_64& rng, size_t count, size_t parameters) {
  static const double kValues[] = {0.0,
                                   1.0,
                                   0.5,
                                   -3.0,
                                   440.0,
                                   20000.0,
                                   7.0,
                                   1e300,
                                   -1e300,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   2147483648.0,
                                   1e39,
                                   -0.0};
  std::vector<Call> calls = OddCalls(rng, count);
  for (size_t i = 0; i < calls.size(); i += 2) {
    if (rng() % 3 != 0) continue;
    if (parameters == 0 || rng() % 5 == 0) {
      calls[i].change = kHostChange;
    } else {
      calls[i].change = static_cast<int>(rng() % parameters);
      calls[i].value = kValues[rng() % std::size(kValues)];
    }
  }
  return calls;
}

// Knob values through locals of every kind, used only after their
// assignment on every path (computed ahead), under a condition or assigned
// twice (per sample), with values that fault on their assignment.
TEST(DifferentialTest, KnobValuesThroughLocalsOfEveryKind) {
  const std::string source =
      "parameters\n  Cutoff : 20 .. 20000 = 1000 'Hz' log;\n  Gain : -1e300 .. 1e300 = 0.3;\n"
      "var A : Double;\n" +
      std::string(kHeader) +
      "var W, C, D : Double; S : Single; N : Integer;\n"
      "begin\n"
      "  W := 2 * Pi * Cutoff / SampleRate;\n"
      "  S := Sin(W) * Gain;\n"
      "  N := Gain * 7.7 + Tempo;\n"
      "  if Playing then C := Cos(W) else C := Sqrt(Gain);\n"
      "  D := Tanh(3) * Gain; D := D + Exp(Gain);\n"
      "  A := A * 0.5 + Data * (S * 3 + N / 7 + C / (1 + Sqr(S)) + D) + Tanh(3 * Data) / Tanh(3);\n"
      "  Data := A + Power(S, 2) * TimeSigNumerator / TimeSigDenominator\n"
      "end;";
  base::Result<Script> r = Compile(source);
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  EXPECT_FALSE(r->knobs.steps.empty());
  std::mt19937_64 rng(20270105);
  for (int round = 0; round < 20; ++round) {
    EXPECT_TRUE(SameBehaviourEveryWay(source, CallsWithChanges(rng, 48, r->parameters.size())));
  }
}

// Scripts full of values computed ahead of the samples, with the knobs and
// the host changing inside the blocks, against the script as written.
TEST(DifferentialTest, GeneratedProgramsWithKnobsChangingInsideBlocks) {
  std::mt19937_64 rng(20270104);
  int compiled = 0;
  int ahead = 0;
  constexpr int kCount = 2000;
  for (int i = 0; i < kCount; ++i) {
    std::string source = GenerateScriptWithKnobs(rng);
    base::Result<Script> r = Compile(source);
    if (!r.Ok()) continue;
    ++compiled;
    ahead += r->knobs.steps.empty() ? 0 : 1;
    ASSERT_TRUE(SameBehaviourEveryWay(source, CallsWithChanges(rng, 32, r->parameters.size()))) << source;
  }
  EXPECT_GT(compiled, kCount * 9 / 10);
  // The generator exercises what it is for.
  EXPECT_GT(ahead, compiled / 2);
}

TEST(DifferentialTest, GeneratedProgramsWithCallsAndHostValues) {
  RunGenerated(GenerateScriptWithCalls, 20261230, 2000);
}

TEST(DifferentialTest, GeneratedProgramsWithConstantsFunctionsAndLoops) {
  RunGenerated(GenerateScriptWithStructure, 20270102, 2000);
}

}  // namespace
}  // namespace quirnel::testing
