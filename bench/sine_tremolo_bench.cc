// A tremolo from a sine LFO on a tanh-saturated signal: the cost of called
// functions (Sin, Tanh) and of a host value (SampleRate) in a script.
#include "bench/signal.h"
#include "engine/standard_functions.h"

namespace quirnel::bench {
namespace {

constexpr std::string_view kSineTremolo =
    "var Phase : Double;\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n"
    "  Data := Tanh(2 * Data) * (0.75 + 0.25 * Sin(Phase));\n"
    "  if Channel = 1 then\n"
    "  begin\n"
    "    Phase := Phase + 2 * Pi * 5 / SampleRate;\n"
    "    if Phase > Pi then Phase := Phase - 2 * Pi;\n"
    "  end;\n"
    "end;\n";

constexpr double kPi = 3.141592653589793;
constexpr double kSampleRate = 48000.0;

// Data := Tanh(2 * Data) * (0.75 + 0.25 * Sin(Phase))
inline double Tremolo(double data, double phase) {
  return math::Tanh(2 * data) * (0.75 + 0.25 * math::Sin(phase));
}

inline double Advance(double phase) {
  phase = phase + 2 * kPi * 5 / kSampleRate;
  return phase > kPi ? phase - 2 * kPi : phase;
}

// Phase in memory, read and written every sample as the script's cells are.
struct SineTremoloInMemory {
  double phase = 0.0;

  [[gnu::noinline]] void Run(const double* in, double* out, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
      for (size_t channel = 0; channel < 2; ++channel) {
        ThroughMemory();
        out[2 * i + channel] = Tremolo(in[2 * i + channel], phase);
      }
      phase = Advance(phase);
    }
  }
};

// Phase in a local variable for the whole block.
struct SineTremoloInLocals {
  double phase = 0.0;

  [[gnu::noinline]] void Run(const double* in, double* out, size_t frames) {
    double local = phase;
    for (size_t i = 0; i < frames; ++i) {
      out[2 * i] = Tremolo(in[2 * i], local);
      out[2 * i + 1] = Tremolo(in[2 * i + 1], local);
      local = Advance(local);
    }
    phase = local;
  }
};

void BM_SineTremolo(benchmark::State& state) {
  BenchmarkScript<SineTremoloInLocals>(state, CompileOrDie(kSineTremolo));
}

void BM_SineTremoloNativeMemory(benchmark::State& state) {
  BenchmarkNative<SineTremoloInMemory>(state, CompileOrDie(kSineTremolo));
}

void BM_SineTremoloNative(benchmark::State& state) {
  BenchmarkNative<SineTremoloInLocals>(state, CompileOrDie(kSineTremolo));
}

BENCHMARK(BM_SineTremolo);
BENCHMARK(BM_SineTremoloNativeMemory);
BENCHMARK(BM_SineTremoloNative);

}  // namespace
}  // namespace quirnel::bench
