// The script processor's cost per block over the engine's own: the same
// default script over the same 512-frame stereo block, once through
// ProcessAudio (pinning the script, float conversion, the fallback check)
// and once as the bare engine over interleaved frames.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "bench/signal.h"
#include "framework/process/context.h"
#include "quirnel/default_script.h"
#include "quirnel/processor.h"

namespace quirnel::bench {
namespace {

std::array<std::vector<float>, 2> FloatInput() {
  std::vector<double> interleaved = StereoInput(kFrames);
  std::array<std::vector<float>, 2> in;
  for (size_t c = 0; c < 2; ++c) {
    in[c].resize(kFrames);
    for (size_t i = 0; i < kFrames; ++i) in[c][i] = static_cast<float>(interleaved[2 * i + c]);
  }
  return in;
}

void BM_ProcessorBlock(benchmark::State& state) {
  ScriptProcessor p;
  if (base::Error err = p.SetScript(kDefaultScript)) {
    state.SkipWithError(err.Message().c_str());
    return;
  }
  std::array<std::vector<float>, 2> in = FloatInput();
  std::array<std::vector<float>, 2> out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
  tavrok::process::Context context(tavrok::process::Capacities::ForMaxBlockSize(static_cast<int>(kFrames)));
  for (auto& channel : in) context.input.Append(channel);
  for (auto& channel : out) context.output.Append(channel);
  context.SetNumSamples(static_cast<int64_t>(kFrames));
  for (auto _ : state) {
    p.ProcessAudio(context);
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

// The engine alone over the same samples, converted the same way.
void BM_ProcessorBlockBareSample(benchmark::State& state) {
  Script s = CompileOrDie(kDefaultScript);
  std::array<std::vector<float>, 2> in = FloatInput();
  std::array<std::vector<float>, 2> out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
  std::vector<double> frames(2 * kFrames);
  for (auto _ : state) {
    for (size_t i = 0; i < kFrames; ++i) {
      frames[2 * i] = static_cast<double>(in[0][i]);
      frames[2 * i + 1] = static_cast<double>(in[1][i]);
    }
    s.SampleBlock(frames.data(), frames.data(), kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
      out[0][i] = static_cast<float>(frames[2 * i]);
      out[1][i] = static_cast<float>(frames[2 * i + 1]);
    }
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

BENCHMARK(BM_ProcessorBlock);
BENCHMARK(BM_ProcessorBlockBareSample);

}  // namespace
}  // namespace quirnel::bench
