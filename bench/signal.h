// The stereo test signal and the loops that every script benchmark shares,
// so that a script and its two plain C++ twins see the same samples.
//
// Every iteration runs the next block of a signal a million frames long,
// mostly noise, so no branch pattern repeats within the predictor's reach.
// Each script has two twins: `...NativeMemory` keeps its state in memory as
// the script's cells do (read and written every sample), `...Native` keeps
// it in local variables, the limit the machine code is measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "engine/script.h"

namespace quirnel::bench {

// Frames of one benchmark iteration, the processor's block size.
inline constexpr size_t kFrames = 512;
// Frames of the whole signal the iterations walk through.
inline constexpr size_t kSignalFrames = size_t{1} << 20;

// Interleaved left/right: a sine of a different pitch per channel under
// uniform noise of a larger amplitude, spanning roughly -1.1..1.1.
std::vector<double> StereoInput(size_t frames);

// Compiles a benchmark script; aborts the process on an error, since a
// benchmark of a script that does not compile measures nothing.
Script CompileOrDie(std::string_view source);

// Items are samples of one channel; "s_per_sample" is the time per such
// sample, the figure the script and native twins are compared by.
void ReportSamples(benchmark::State& state, size_t frames);

// Marks the run as failed when the script and its twin disagree, so a twin
// cannot drift into measuring something else.
bool SameOutput(benchmark::State& state, const std::vector<double>& script,
                const std::vector<double>& native);

// The blocks of the long signal, one after the other, starting over at the
// end.
class SignalBlocks {
 public:
  const double* Next() {
    const double* block = LongSignal().data() + 2 * kFrames * next_;
    next_ = (next_ + 1) % (kSignalFrames / kFrames);
    return block;
  }

 private:
  // Made once per process: every benchmark run walks the same signal.
  static const std::vector<double>& LongSignal();

  size_t next_ = 0;
};

// Frames compared between a script and its twin before either is timed.
inline constexpr size_t kCheckedFrames = 64 * kFrames;

// A twin computes the same samples as the script with
// `run(in, out, frames)` over interleaved frames; not inlined into the
// benchmark loop, whose escaping buffers would otherwise keep the twin's
// locals in memory. Script and twin must agree bit for bit: the twins are
// built to round every floating-point operation on its own (no fused
// multiply-add, no fast-math), so a twin written as the script reads gives
// the script's bits on every processor.
template <class Native>
bool TwinAgrees(benchmark::State& state, const Script& compiled) {
  const std::vector<double> in = StereoInput(kCheckedFrames);
  std::vector<double> a(in.size()), b(in.size());
  Script s = compiled;
  for (size_t at = 0; at < kCheckedFrames; at += kFrames) {
    s.SampleBlock(in.data() + 2 * at, a.data() + 2 * at, kFrames);
  }
  Native native;
  for (size_t at = 0; at < kCheckedFrames; at += kFrames)
    native.Run(in.data() + 2 * at, b.data() + 2 * at, kFrames);
  return SameOutput(state, a, b);
}

// The script through the block entry the processor uses.
template <class Native>
void BenchmarkScript(benchmark::State& state, const Script& compiled) {
  if (!TwinAgrees<Native>(state, compiled)) return;
  Script s = compiled;
  SignalBlocks blocks;
  std::vector<double> out(2 * kFrames);
  for (auto _ : state) {
    s.SampleBlock(blocks.Next(), out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

template <class Native>
void BenchmarkNative(benchmark::State& state, const Script& compiled) {
  if (!TwinAgrees<Native>(state, compiled)) return;
  Native native;
  SignalBlocks blocks;
  std::vector<double> out(2 * kFrames);
  for (auto _ : state) {
    const double* in = blocks.Next();
    benchmark::DoNotOptimize(in);
    native.Run(in, out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

// Marks the point where a memory twin's state must be in memory: the
// compiler may keep no cell in a register across it.
inline void ThroughMemory() { asm volatile("" ::: "memory"); }

}  // namespace quirnel::bench
