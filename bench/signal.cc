/*
 * Builds the repeatable input, then checks and reports on what the benchmarks make of it. The
 * noise restarts from one fixed seed on each call, so a shorter signal is the beginning of a
 * longer one.
 */
#include "bench/signal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace quirnel::bench {

std::vector<double> StereoInput(size_t frames) {
  std::vector<double> in(frames * 2);
  uint32_t noise = 12345;
  auto uniform = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    // The top 24 bits, 0 to 16777215, divided by 2^23 and shifted down give -1 up to just below 1.
    return static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
  };
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i);
    in[2 * i] = 0.4 * std::sin(2 * std::numbers::pi * t / 97.0) + 0.7 * uniform();
    in[2 * i + 1] = 0.4 * std::sin(2 * std::numbers::pi * t / 61.0 + 1.0) + 0.7 * uniform();
  }
  return in;
}

const std::vector<double>& SignalBlocks::LongSignal() {
  // Never destroyed: the benchmarks may run until the process exits.
  static const auto* signal = new std::vector<double>(StereoInput(kSignalFrames));
  return *signal;
}

Script CompileOrDie(std::string_view source) {
  base::Result<Script> r = Compile(source);
  if (!r.Ok()) {
    std::fprintf(stderr, "benchmark script does not compile: %s\n", r.error().Message().c_str());
    std::abort();
  }
  return std::move(r).value();
}

void ReportSamples(benchmark::State& state, size_t frames) {
  const double samples = static_cast<double>(frames * 2);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames * 2));
  // The rate is samples times iterations over elapsed time, inverted to seconds: 512 frames count
  // as 1024 samples per iteration.
  state.counters["s_per_sample"] = benchmark::Counter(
      samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool SameOutput(benchmark::State& state, const std::vector<double>& script,
                const std::vector<double>& native) {
  // Exact comparison, without tolerance; a NaN on either side also fails.
  if (script == native) return true;
  state.SkipWithError("the native twin computes different samples than the script");
  return false;
}

}  // namespace quirnel::bench
