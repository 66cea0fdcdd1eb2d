// The script a new editor shows: a one-pole lowpass per channel.
#include "bench/signal.h"
#include "quirnel/default_script.h"

namespace quirnel::bench {
namespace {

// Data := 0.1 * Data + 0.9 * Temp[Channel]; Temp[Channel] := Data
inline double Lowpass(double data, double temp) { return 0.1 * data + 0.9 * temp; }

// Temp in memory, read and written every sample as the script's cells are.
struct LowpassInMemory {
  double temp[2] = {0.0, 0.0};

  [[gnu::noinline]] void Run(const double* in, double* out, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
      for (size_t channel = 0; channel < 2; ++channel) {
        ThroughMemory();
        temp[channel] = Lowpass(in[2 * i + channel], temp[channel]);
        out[2 * i + channel] = temp[channel];
      }
    }
  }
};

// Temp in local variables for the whole block.
struct LowpassInLocals {
  double temp[2] = {0.0, 0.0};

  [[gnu::noinline]] void Run(const double* in, double* out, size_t frames) {
    double left = temp[0];
    double right = temp[1];
    for (size_t i = 0; i < frames; ++i) {
      left = Lowpass(in[2 * i], left);
      right = Lowpass(in[2 * i + 1], right);
      out[2 * i] = left;
      out[2 * i + 1] = right;
    }
    temp[0] = left;
    temp[1] = right;
  }
};

void BM_DefaultScript(benchmark::State& state) {
  BenchmarkScript<LowpassInLocals>(state, CompileOrDie(kDefaultScript));
}

void BM_DefaultScriptNativeMemory(benchmark::State& state) {
  BenchmarkNative<LowpassInMemory>(state, CompileOrDie(kDefaultScript));
}

void BM_DefaultScriptNative(benchmark::State& state) {
  BenchmarkNative<LowpassInLocals>(state, CompileOrDie(kDefaultScript));
}

// One sample per call, as `quirnel eval` runs a script.
void BM_DefaultScriptSampleEntry(benchmark::State& state) {
  Script s = CompileOrDie(kDefaultScript);
  SignalBlocks blocks;
  std::vector<double> out(2 * kFrames);
  for (auto _ : state) {
    const double* in = blocks.Next();
    for (size_t i = 0; i < kFrames; ++i) {
      out[2 * i] = s.Sample(0, in[2 * i]);
      out[2 * i + 1] = s.Sample(1, in[2 * i + 1]);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

BENCHMARK(BM_DefaultScript);
BENCHMARK(BM_DefaultScriptSampleEntry);
BENCHMARK(BM_DefaultScriptNativeMemory);
BENCHMARK(BM_DefaultScriptNative);

}  // namespace
}  // namespace quirnel::bench
