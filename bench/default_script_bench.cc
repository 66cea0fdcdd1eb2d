// The script a new editor shows: a one-pole lowpass per channel.
#include "bench/signal.h"

namespace quirnel::bench {
namespace {

constexpr std::string_view kDefaultScript =
    "var\n"
    "  Temp : Array [0..1] of Double;\n"
    "\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n"
    " // simple lowpass filter\n"
    " Data := 0.1 * Data + 0.9 * Temp[Channel];\n"
    " Temp[Channel] := Data;\n"
    "end;";

struct lowpass {
  double temp[2] = {0.0, 0.0};

  void run(const std::vector<double>& in, std::vector<double>& out) {
    const size_t frames = in.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
      for (size_t channel = 0; channel < 2; ++channel) {
        double data = in[2 * i + channel];
        data = 0.1 * data + 0.9 * temp[channel];
        temp[channel] = data;
        out[2 * i + channel] = data;
      }
    }
  }
};

bool twinsAgree(benchmark::State& state) {
  std::vector<double> in = stereoInput(kFrames), a(in.size()), b(in.size());
  script s = compileOrDie(kDefaultScript);
  runStereo(s, in, a);
  lowpass native;
  native.run(in, b);
  return sameOutput(state, a, b);
}

void BM_DefaultScript(benchmark::State& state) {
  if (!twinsAgree(state)) return;
  script s = compileOrDie(kDefaultScript);
  std::vector<double> in = stereoInput(kFrames), out(in.size());
  for (auto _ : state) {
    runStereo(s, in, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  reportSamples(state, kFrames);
}

void BM_DefaultScriptNative(benchmark::State& state) {
  if (!twinsAgree(state)) return;
  lowpass native;
  std::vector<double> in = stereoInput(kFrames), out(in.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(in.data());
    native.run(in, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  reportSamples(state, kFrames);
}

BENCHMARK(BM_DefaultScript);
BENCHMARK(BM_DefaultScriptNative);

}  // namespace
}  // namespace quirnel::bench
