// What a knob costs when a script computes from it on every sample what
// changes only when the knob moves: the cookbook biquad with its cutoff a
// parameter against the same filter with its coefficients as constants, and
// a three-band equaliser written plainly against the same one with the
// cache musicians used to write by hand. Each pair computes the same bits;
// the ratios are the figures.
#include <string>

#include "bench/signal.h"

namespace quirnel::bench {
namespace {

constexpr std::string_view kBiquadFilter =
    "var\n"
    "  X1, X2, Y1, Y2 : Array [0..1] of Double;\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "var\n"
    "  Y : Double;\n"
    "begin\n"
    "  Y := B0 * Data + B1 * X1[Channel] + B0 * X2[Channel] - A1 * Y1[Channel] - A2 * Y2[Channel];\n"
    "  X2[Channel] := X1[Channel];\n"
    "  X1[Channel] := Data;\n"
    "  Y2[Channel] := Y1[Channel];\n"
    "  Y1[Channel] := Y;\n"
    "  Data := Y;\n"
    "end;\n";

// The coefficients' formulas, as constants at 1000 Hz and 48 kHz or as
// variables of the cutoff knob.
std::string Biquad(bool knob) {
  const std::string formulas = knob ? "  W := 2 * Pi * Cutoff / SampleRate;\n"
                                      "  Alpha := Sin(W) / Sqrt(2);\n"
                                      "  A0 := 1 + Alpha;\n"
                                      "  B1 := (1 - Cos(W)) / A0;\n"
                                      "  B0 := B1 / 2;\n"
                                      "  A1 := -2 * Cos(W) / A0;\n"
                                      "  A2 := (1 - Alpha) / A0;\n"
                                    : "  W = 2 * Pi * 1000 / 48000;\n"
                                      "  Alpha = Sin(W) / Sqrt(2);\n"
                                      "  A0 = 1 + Alpha;\n"
                                      "  B1 = (1 - Cos(W)) / A0;\n"
                                      "  B0 = B1 / 2;\n"
                                      "  A1 = -2 * Cos(W) / A0;\n"
                                      "  A2 = (1 - Alpha) / A0;\n";
  std::string filter(kBiquadFilter);
  if (!knob) return "const\n" + formulas + filter;
  filter.replace(filter.find("  Y : Double;\n"), 14, "  W, Alpha, A0, B0, B1, A1, A2, Y : Double;\n");
  filter.replace(filter.find("begin\n") + 6, 0, formulas);
  return "parameters\n  Cutoff : 20 .. 20000 = 1000 'Hz' log;\n" + filter;
}

// Three peaking bands whose gains are knobs: each call of Band works out
// its coefficients on every sample.
constexpr std::string_view kPlainEqualiser =
    "parameters\n"
    "  LowGain : -24 .. 24 = 6 'dB';\n"
    "  MidGain : -24 .. 24 = -3 'dB';\n"
    "  HighGain : -24 .. 24 = 4 'dB';\n"
    "var\n"
    "  X1, X2, Y1, Y2 : Array [0..5] of Double;\n"
    "function Band(K : Integer; X, Frequency, Gain : Double) : Double;\n"
    "var A, W, Alpha, C, A0, B0, B1, B2, A2 : Double;\n"
    "begin\n"
    "  A := Power(10, Gain / 40);\n"
    "  W := 2 * Pi * Frequency / SampleRate;\n"
    "  Alpha := Sin(W) / 1.4;\n"
    "  C := Cos(W);\n"
    "  A0 := 1 + Alpha / A;\n"
    "  B0 := (1 + Alpha * A) / A0;\n"
    "  B1 := -2 * C / A0;\n"
    "  B2 := (1 - Alpha * A) / A0;\n"
    "  A2 := (1 - Alpha / A) / A0;\n"
    "  Result := B0 * X + B1 * X1[K] + B2 * X2[K] - B1 * Y1[K] - A2 * Y2[K];\n"
    "  X2[K] := X1[K];\n"
    "  X1[K] := X;\n"
    "  Y2[K] := Y1[K];\n"
    "  Y1[K] := Result;\n"
    "end;\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n"
    "  Data := Band(4 + Channel, Band(2 + Channel, Band(Channel, Data, 200, LowGain), 1000, MidGain), 5000,\n"
    "               HighGain);\n"
    "end;\n";

// The same bands with the coefficients in globals, worked out again only
// when a knob (or the sample rate) differs from its last value.
constexpr std::string_view kCachedEqualiser =
    "parameters\n"
    "  LowGain : -24 .. 24 = 6 'dB';\n"
    "  MidGain : -24 .. 24 = -3 'dB';\n"
    "  HighGain : -24 .. 24 = 4 'dB';\n"
    "var\n"
    "  X1, X2, Y1, Y2 : Array [0..5] of Double;\n"
    "  B0, B1, B2, A2 : Array [0..2] of Double;\n"
    "  LastLow, LastMid, LastHigh, LastRate : Double;\n"
    "procedure Design(N : Integer; Frequency, Gain : Double);\n"
    "var A, W, Alpha, C, A0 : Double;\n"
    "begin\n"
    "  A := Power(10, Gain / 40);\n"
    "  W := 2 * Pi * Frequency / SampleRate;\n"
    "  Alpha := Sin(W) / 1.4;\n"
    "  C := Cos(W);\n"
    "  A0 := 1 + Alpha / A;\n"
    "  B0[N] := (1 + Alpha * A) / A0;\n"
    "  B1[N] := -2 * C / A0;\n"
    "  B2[N] := (1 - Alpha * A) / A0;\n"
    "  A2[N] := (1 - Alpha / A) / A0;\n"
    "end;\n"
    "function Band(K, N : Integer; X : Double) : Double;\n"
    "begin\n"
    "  Result := B0[N] * X + B1[N] * X1[K] + B2[N] * X2[K] - B1[N] * Y1[K] - A2[N] * Y2[K];\n"
    "  X2[K] := X1[K];\n"
    "  X1[K] := X;\n"
    "  Y2[K] := Y1[K];\n"
    "  Y1[K] := Result;\n"
    "end;\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n"
    "  if (LowGain <> LastLow) or (MidGain <> LastMid) or (HighGain <> LastHigh) or\n"
    "     (SampleRate <> LastRate) then\n"
    "  begin\n"
    "    Design(0, 200, LowGain);\n"
    "    Design(1, 1000, MidGain);\n"
    "    Design(2, 5000, HighGain);\n"
    "    LastLow := LowGain;\n"
    "    LastMid := MidGain;\n"
    "    LastHigh := HighGain;\n"
    "    LastRate := SampleRate;\n"
    "  end;\n"
    "  Data := Band(4 + Channel, 2, Band(2 + Channel, 1, Band(Channel, 0, Data)));\n"
    "end;\n";

// The knob values every block gets from the processor, which gives each
// knob again for every piece of a block whether it moved or not.
void FeedKnobs(Script& s) {
  for (size_t k = 0; k < s.parameters.size(); ++k) s.SetParameter(k, s.parameters[k].default_value);
}

// Every pair must give the same bits before either is timed.
bool PairAgrees(benchmark::State& state, std::string_view a, std::string_view b) {
  const std::vector<double> in = StereoInput(kCheckedFrames);
  std::vector<double> outputs[2];
  for (int k = 0; k < 2; ++k) {
    Script s = CompileOrDie(k == 0 ? a : b);
    outputs[k].resize(in.size());
    for (size_t at = 0; at < kCheckedFrames; at += kFrames) {
      FeedKnobs(s);
      s.SampleBlock(in.data() + 2 * at, outputs[k].data() + 2 * at, kFrames);
    }
  }
  return SameOutput(state, outputs[0], outputs[1]);
}

void BenchmarkBlocks(benchmark::State& state, std::string_view source, std::string_view twin) {
  if (!PairAgrees(state, source, twin)) return;
  Script s = CompileOrDie(source);
  SignalBlocks blocks;
  std::vector<double> out(2 * kFrames);
  for (auto _ : state) {
    FeedKnobs(s);
    s.SampleBlock(blocks.Next(), out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

void BM_KnobBiquad(benchmark::State& state) { BenchmarkBlocks(state, Biquad(true), Biquad(false)); }

void BM_ConstBiquad(benchmark::State& state) { BenchmarkBlocks(state, Biquad(false), Biquad(true)); }

// The cutoff automated: it moves before every block, so the coefficients
// are worked out once per block.
void BM_KnobBiquadMoving(benchmark::State& state) {
  Script s = CompileOrDie(Biquad(true));
  SignalBlocks blocks;
  std::vector<double> out(2 * kFrames);
  double cutoff = 1000.0;
  for (auto _ : state) {
    cutoff = cutoff < 2000.0 ? cutoff * 1.001 : 1000.0;
    s.SetParameter(0, cutoff);
    s.SampleBlock(blocks.Next(), out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

void BM_EqualiserPlain(benchmark::State& state) { BenchmarkBlocks(state, kPlainEqualiser, kCachedEqualiser); }

void BM_EqualiserCached(benchmark::State& state) {
  BenchmarkBlocks(state, kCachedEqualiser, kPlainEqualiser);
}

BENCHMARK(BM_KnobBiquad);
BENCHMARK(BM_ConstBiquad);
BENCHMARK(BM_KnobBiquadMoving);
BENCHMARK(BM_EqualiserPlain);
BENCHMARK(BM_EqualiserCached);

}  // namespace
}  // namespace quirnel::bench
