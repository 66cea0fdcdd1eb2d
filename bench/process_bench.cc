// One 512-frame stereo block of the default script through the built
// bundle's IAudioProcessor, beside the same block given straight to the
// processor's ProcessAudio, so the ratio shows what the binary interface,
// the interface objects and the component core add per block.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/signal.h"
#include "framework/process/context.h"
#include "quirnel/default_script.h"
#include "quirnel/processor.h"
#include "vsthost/instance.h"
#include "vsthost/memory_stream.h"
#include "vsthost/module.h"
#include "vsthost/processing.h"
#include "vsthost/state_image.h"

namespace quirnel::bench {
namespace {

namespace abi = tavrok::vst3::abi;

constexpr int32_t kBlock = static_cast<int32_t>(kFrames);

void FailAndExit(const base::Error& err) {
  std::fprintf(stderr, "process bench: %s\n", err.Message().c_str());
  std::exit(1);
}

// Left and right of the shared bench signal, as float channels.
std::array<std::vector<float>, 2> StereoChannels() {
  const std::vector<double> interleaved = StereoInput(kFrames);
  std::array<std::vector<float>, 2> channels;
  for (size_t ch = 0; ch < 2; ++ch) {
    channels[ch].resize(kFrames);
    for (size_t i = 0; i < kFrames; ++i) channels[ch][i] = static_cast<float>(interleaved[2 * i + ch]);
  }
  return channels;
}

// Opened once: the benchmark library calls a benchmark function several
// times while it settles the iteration count.
vsthost::Module& Bundle() {
  static std::unique_ptr<vsthost::Module> module = [] {
    auto opened = vsthost::Module::Open(QUIRNEL_BUNDLE_PATH, {.keep_loaded = true});
    if (!opened) FailAndExit(opened.error());
    return std::move(opened).value();
  }();
  return *module;
}

// The bundle's processor with the default script, started for blocks of
// kFrames with the shared signal in its inputs: `run` gets the processor and
// the process data to call it with.
template <class Run>
void WithDefaultScriptModule(Run run, int32_t sample_size = abi::kSample32) {
  auto instance = vsthost::Instance::Create(Bundle());
  if (!instance) FailAndExit(instance.error());
  if (base::Error err = (*instance)->Initialize()) FailAndExit(err);
  vsthost::MemoryStream script(vsthost::ScriptState(kDefaultScript));
  abi::IComponent* component = (*instance)->Component();
  if (component->vtbl->setState(component, script.Stream()) != abi::kResultOk) {
    FailAndExit(base::Error::New("setState refused the default script"));
  }
  vsthost::Processing processing(**instance, {2, 2, sample_size});
  if (base::Error err = processing.Start(48000, kBlock)) FailAndExit(err);
  vsthost::ProcessBuffers& buffers = *processing.Buffers();
  const auto channels = StereoChannels();
  for (int ch = 0; ch < 2; ++ch) {
    const std::vector<float>& from = channels[static_cast<size_t>(ch)];
    if (sample_size == abi::kSample64) {
      std::copy(from.begin(), from.end(), buffers.Input64(ch).begin());
    } else {
      std::copy(from.begin(), from.end(), buffers.Input(ch).begin());
    }
  }
  abi::ProcessData& data = buffers.Prepare(kBlock);
  data.inputParameterChanges = processing.InputChanges().Changes();
  data.inputEvents = processing.InputEvents().List();
  data.outputEvents = processing.OutputEvents().List();
  data.processContext = &processing.Context();
  run((*instance)->Processor(), data);
}

void BM_ModuleProcess(benchmark::State& state) {
  WithDefaultScriptModule([&](abi::IAudioProcessor* processor, abi::ProcessData& data) {
    for (auto _ : state) {
      benchmark::DoNotOptimize(processor->vtbl->process(processor, &data));
      benchmark::ClobberMemory();
    }
  });
  ReportSamples(state, kFrames);
}

// The whole plug-in path (IAudioProcessor::process on a float block) against
// the machine code's block entry on the same frames in double precision,
// timed in turn within one run: "ns" and "entry_ns" per sample of one
// channel, "ratio" the first over the second.
void ModuleProcessAgainstBlockEntry(benchmark::State& state, int32_t sample_size) {
  Script entry = CompileOrDie(kDefaultScript);
  const auto channels = StereoChannels();
  std::vector<double> in(2 * kFrames);
  std::vector<double> out(2 * kFrames);
  for (size_t i = 0; i < kFrames; ++i) {
    in[2 * i] = channels[0][i];
    in[2 * i + 1] = channels[1][i];
  }
  double module_ns = 0.0;
  double entry_ns = 0.0;
  WithDefaultScriptModule(
      [&](abi::IAudioProcessor* processor, abi::ProcessData& data) {
        using Clock = std::chrono::steady_clock;
        for (auto _ : state) {
          const Clock::time_point start = Clock::now();
          benchmark::DoNotOptimize(processor->vtbl->process(processor, &data));
          benchmark::ClobberMemory();
          const Clock::time_point middle = Clock::now();
          entry.SampleBlock(in.data(), out.data(), kFrames);
          benchmark::DoNotOptimize(out.data());
          benchmark::ClobberMemory();
          const Clock::time_point end = Clock::now();
          module_ns += std::chrono::duration<double, std::nano>(middle - start).count();
          entry_ns += std::chrono::duration<double, std::nano>(end - middle).count();
        }
      },
      sample_size);
  const double samples = static_cast<double>(state.iterations()) * static_cast<double>(2 * kFrames);
  state.counters["ns"] = module_ns / samples;
  state.counters["entry_ns"] = entry_ns / samples;
  state.counters["ratio"] = module_ns / entry_ns;
}

void BM_ModuleProcessAgainstBlockEntry(benchmark::State& state) {
  ModuleProcessAgainstBlockEntry(state, abi::kSample32);
}

// The same with the host's blocks in 64-bit samples.
void BM_ModuleProcess64AgainstBlockEntry(benchmark::State& state) {
  ModuleProcessAgainstBlockEntry(state, abi::kSample64);
}

void BM_ProcessAudioDirect(benchmark::State& state) {
  ScriptProcessor effect;
  if (base::Error err = effect.SetScript(kDefaultScript)) FailAndExit(err);
  if (base::Error err = effect.Initialize(48000, kBlock)) FailAndExit(err);
  tavrok::process::Context context(tavrok::process::Capacities::ForMaxBlockSize(kBlock));
  auto in = StereoChannels();
  std::array<std::vector<float>, 2> out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
  for (auto& channel : in) context.input.Append(channel);
  for (auto& channel : out) context.output.Append(channel);
  context.SetNumSamples(kBlock);
  for (auto _ : state) {
    effect.ProcessAudio(context);
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

BENCHMARK(BM_ModuleProcess);
BENCHMARK(BM_ModuleProcessAgainstBlockEntry);
BENCHMARK(BM_ModuleProcess64AgainstBlockEntry);
BENCHMARK(BM_ProcessAudioDirect);

}  // namespace
}  // namespace quirnel::bench
