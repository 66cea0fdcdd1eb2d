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
inline double tremolo(double data, double phase) {
  return math::tanh(2 * data) * (0.75 + 0.25 * math::sin(phase));
}

inline double advance(double phase) {
  phase = phase + 2 * kPi * 5 / kSampleRate;
  return phase > kPi ? phase - 2 * kPi : phase;
}

// Phase in memory, read and written every sample as the script's cells are.
struct sineTremoloInMemory {
  double phase = 0.0;

  [[gnu::noinline]] void run(const double* in, double* out, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
      for (size_t channel = 0; channel < 2; ++channel) {
        throughMemory();
        out[2 * i + channel] = tremolo(in[2 * i + channel], phase);
      }
      phase = advance(phase);
    }
  }
};

// Phase in a local variable for the whole block.
struct sineTremoloInLocals {
  double phase = 0.0;

  [[gnu::noinline]] void run(const double* in, double* out, size_t frames) {
    double local = phase;
    for (size_t i = 0; i < frames; ++i) {
      out[2 * i] = tremolo(in[2 * i], local);
      out[2 * i + 1] = tremolo(in[2 * i + 1], local);
      local = advance(local);
    }
    phase = local;
  }
};

void BM_SineTremolo(benchmark::State& state) {
  benchmarkScript<sineTremoloInLocals>(state, compileOrDie(kSineTremolo));
}

void BM_SineTremoloNativeMemory(benchmark::State& state) {
  benchmarkNative<sineTremoloInMemory>(state, compileOrDie(kSineTremolo));
}

void BM_SineTremoloNative(benchmark::State& state) {
  benchmarkNative<sineTremoloInLocals>(state, compileOrDie(kSineTremolo));
}

BENCHMARK(BM_SineTremolo);
BENCHMARK(BM_SineTremoloNativeMemory);
BENCHMARK(BM_SineTremoloNative);

}  // namespace
}  // namespace quirnel::bench
