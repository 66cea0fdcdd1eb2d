// The stereo test signal and the per-sample loop that every script
// benchmark shares, so that script and native twins see the same samples.
#pragma once

#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "engine/script.h"

namespace quirnel::bench {

// Samples of one benchmark iteration, per channel.
inline constexpr size_t kFrames = 512;

// Interleaved left/right: two sines of different pitch with a little
// deterministic noise, spanning roughly -1..1.
std::vector<double> stereoInput(size_t frames);

// Compiles a benchmark script; aborts the process on an error, since a
// benchmark of a script that does not compile measures nothing.
script compileOrDie(std::string_view source);

// Runs the script over interleaved frames, left channel first, through the
// block entry the processor uses.
inline void runStereo(script& s, const std::vector<double>& in, std::vector<double>& out) {
  s.sampleFrames(in.data(), out.data(), in.size() / 2);
}

// Items are samples of one channel; "s_per_sample" is the time per such
// sample, the figure the script and native twins are compared by.
void reportSamples(benchmark::State& state, size_t frames);

// Marks the run as failed when the script and its twin disagree on the
// first block, so a twin cannot drift into measuring something else.
bool sameOutput(benchmark::State& state, const std::vector<double>& script,
                const std::vector<double>& native);

// A script benchmark and its plain C++ twin. `Native` computes the same
// samples as the script with `run(in, out)` over interleaved frames. Both
// first check that script and twin agree on one block, bit for bit: the
// build rounds every floating-point operation on its own (no fused
// multiply-add, no fast-math), so a twin written as the script reads gives
// the script's bits on every processor.
template <class Native>
bool twinsAgree(benchmark::State& state, const script& compiled) {
  std::vector<double> in = stereoInput(kFrames), a(in.size()), b(in.size());
  script s = compiled;
  runStereo(s, in, a);
  Native native;
  native.run(in, b);
  return sameOutput(state, a, b);
}

template <class Native>
void benchmarkScript(benchmark::State& state, const script& compiled) {
  if (!twinsAgree<Native>(state, compiled)) return;
  script s = compiled;
  std::vector<double> in = stereoInput(kFrames), out(in.size());
  for (auto _ : state) {
    runStereo(s, in, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  reportSamples(state, kFrames);
}

template <class Native>
void benchmarkNative(benchmark::State& state, const script& compiled) {
  if (!twinsAgree<Native>(state, compiled)) return;
  Native native;
  std::vector<double> in = stereoInput(kFrames), out(in.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(in.data());
    native.run(in, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  reportSamples(state, kFrames);
}

}  // namespace quirnel::bench
