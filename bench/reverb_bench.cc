// The cookbook's reverb (examples/reverb.qnl: 24 delay lines in loops of
// function calls, some 2650 operations a frame) against a plain C++ twin of
// the same reverb with its state in memory, as the script's cells are.
// BM_ReverbAgainstTwin times both in turn within one run: "ns" is the
// script's time per sample of one channel, "twin_ns" the twin's, "ratio"
// the first over the second.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/signal.h"

namespace quirnel::bench {
namespace {

std::string ReverbScript() {
  std::ifstream file(std::string(QUIRNEL_EXAMPLES_DIR) + "/reverb.qnl", std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot open examples/reverb.qnl\n");
    std::abort();
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The script's constants.
constexpr int kCombs = 8;
constexpr int kLines = kCombs + 4;
constexpr int kMaxLength = 3600;
constexpr int kSpread = 23;
constexpr int kTuning[kLines] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617, 556, 441, 341, 225};

// The script as C++, operation for operation: the lines hold floats (the
// script's Single cells), the rest doubles, every step rounded on its own.
// The knobs and the rate are read from memory, as the script reads its
// parameter and host cells, at their defaults and the rate a script sees
// without a host: nothing is folded when the twin compiles that the script
// works out as it runs.
struct ReverbInMemory {
  double sample_rate = 48000;
  double room = 50, damp = 50, width = 100, wet = 33;
  std::vector<float> line = std::vector<float>(2 * kLines * kMaxLength);
  int pos[2 * kLines] = {};
  double store[2 * kLines] = {};

  int LineLength(int l) const {
    int result = static_cast<int>(std::nearbyint(kTuning[l % kLines] * sample_rate / 44100));
    if (l >= kLines) result = result + static_cast<int>(std::nearbyint(kSpread * sample_rate / 44100));
    return result;
  }

  double Comb(int l, double x, double feedback, double damping) {
    const int at = l * kMaxLength + pos[l];
    const double result = line[static_cast<size_t>(at)];
    store[l] = result * (1 - damping) + store[l] * damping;
    line[static_cast<size_t>(at)] = static_cast<float>(x + store[l] * feedback);
    return result;
  }

  double AllPass(int l, double x) {
    const int at = l * kMaxLength + pos[l];
    const double delayed = line[static_cast<size_t>(at)];
    line[static_cast<size_t>(at)] = static_cast<float>(x + delayed * 0.5);
    return delayed - x;
  }

  [[gnu::noinline]] void Run(const double* in, double* out, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
      ThroughMemory();
      double left = in[2 * i], right = in[2 * i + 1];
      const double x = (left + right) * 0.015;
      const double feedback = 0.7 + 0.28 * room / 100;
      const double damping = 0.4 * damp / 100;
      double tails[2];
      for (int side = 0; side < 2; ++side) {
        double sum = 0;
        for (int l = 0; l < kCombs; ++l) sum = sum + Comb(side * kLines + l, x, feedback, damping);
        for (int l = kCombs; l < kLines; ++l) sum = AllPass(side * kLines + l, sum);
        tails[side] = sum;
      }
      for (int l = 0; l < 2 * kLines; ++l) {
        pos[l] = pos[l] + 1;
        if (pos[l] >= LineLength(l)) pos[l] = 0;
      }
      const double near = 3 * wet / 100 * (0.5 + width / 200);
      const double far = 3 * wet / 100 * (0.5 - width / 200);
      out[2 * i] = left + near * tails[0] + far * tails[1];
      out[2 * i + 1] = right + near * tails[1] + far * tails[0];
    }
  }
};

void BM_Reverb(benchmark::State& state) {
  BenchmarkScript<ReverbInMemory>(state, CompileOrDie(ReverbScript()));
}

void BM_ReverbNativeMemory(benchmark::State& state) {
  BenchmarkNative<ReverbInMemory>(state, CompileOrDie(ReverbScript()));
}

void BM_ReverbAgainstTwin(benchmark::State& state) {
  const Script compiled = CompileOrDie(ReverbScript());
  if (!TwinAgrees<ReverbInMemory>(state, compiled)) return;
  Script script = compiled;
  ReverbInMemory twin;
  SignalBlocks blocks;
  std::vector<double> out(2 * kFrames);
  double script_ns = 0.0, twin_ns = 0.0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const double* in = blocks.Next();
    benchmark::DoNotOptimize(in);
    const Clock::time_point start = Clock::now();
    script.SampleBlock(in, out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    const Clock::time_point middle = Clock::now();
    twin.Run(in, out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    const Clock::time_point end = Clock::now();
    script_ns += std::chrono::duration<double, std::nano>(middle - start).count();
    twin_ns += std::chrono::duration<double, std::nano>(end - middle).count();
  }
  const double samples = static_cast<double>(state.iterations()) * static_cast<double>(2 * kFrames);
  state.counters["ns"] = script_ns / samples;
  state.counters["twin_ns"] = twin_ns / samples;
  state.counters["ratio"] = script_ns / twin_ns;
}

BENCHMARK(BM_Reverb);
BENCHMARK(BM_ReverbNativeMemory);
BENCHMARK(BM_ReverbAgainstTwin);

}  // namespace
}  // namespace quirnel::bench
