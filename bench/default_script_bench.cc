// The script a new editor shows: a one-pole lowpass per channel.
#include "bench/signal.h"
#include "quirnel/default_script.h"

namespace quirnel::bench {
namespace {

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

void BM_DefaultScript(benchmark::State& state) {
  const script s = compileOrDie(kDefaultScript);
  benchmarkScript<lowpass>(state, s);
}

void BM_DefaultScriptNative(benchmark::State& state) {
  benchmarkNative<lowpass>(state, compileOrDie(kDefaultScript));
}

BENCHMARK(BM_DefaultScript);
BENCHMARK(BM_DefaultScriptNative);

}  // namespace
}  // namespace quirnel::bench
