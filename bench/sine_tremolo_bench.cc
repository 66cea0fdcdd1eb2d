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

struct sineTremolo {
  double phase = 0.0;

  void run(const std::vector<double>& in, std::vector<double>& out) {
    constexpr double kPi = 3.141592653589793;
    const double sampleRate = 48000.0;
    const size_t frames = in.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
      for (size_t channel = 0; channel < 2; ++channel) {
        out[2 * i + channel] = math::tanh(2 * in[2 * i + channel]) * (0.75 + 0.25 * math::sin(phase));
      }
      phase = phase + 2 * kPi * 5 / sampleRate;
      if (phase > kPi) phase = phase - 2 * kPi;
    }
  }
};

void BM_SineTremolo(benchmark::State& state) {
  benchmarkScript<sineTremolo>(state, compileOrDie(kSineTremolo));
}

void BM_SineTremoloNative(benchmark::State& state) {
  benchmarkNative<sineTremolo>(state, compileOrDie(kSineTremolo));
}

BENCHMARK(BM_SineTremolo);
BENCHMARK(BM_SineTremoloNative);

}  // namespace
}  // namespace quirnel::bench
