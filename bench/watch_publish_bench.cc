// The audio thread's part of the watch list: after each block it publishes
// the script's globals. Beside BM_DefaultScript (the default script's block
// of kFrames frames, in the same run) the ratio of the two is the share of
// a block the publication costs; the goal is under 2 %.
#include <string>

#include "bench/signal.h"
#include "quirnel/default_script.h"
#include "quirnel/watch_snapshot.h"

namespace quirnel::bench {
namespace {

// The default script's block and its publication, as ProcessAudio runs
// them.
void BM_DefaultScriptBlockAndWatch(benchmark::State& state) {
  Script s = CompileOrDie(kDefaultScript);
  WatchSnapshot watch;
  SignalBlocks blocks;
  std::vector<double> out(2 * kFrames);
  for (auto _ : state) {
    s.SampleBlock(blocks.Next(), out.data(), kFrames);
    watch.Publish(s);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

// The publication alone, once per block: the default script's one global.
void BM_WatchPublishDefaultScript(benchmark::State& state) {
  Script s = CompileOrDie(kDefaultScript);
  WatchSnapshot watch;
  for (auto _ : state) {
    watch.Publish(s);
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

// The most a script publishes: kWatchedGlobals globals.
void BM_WatchPublishAllGlobals(benchmark::State& state) {
  std::string source = "var\n";
  for (size_t k = 0; k < kWatchedGlobals; ++k) source += "  G" + std::to_string(k) + " : Double;\n";
  source += "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  G0 := Data;\nend;\n";
  Script s = CompileOrDie(source);
  WatchSnapshot watch;
  for (auto _ : state) {
    watch.Publish(s);
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

BENCHMARK(BM_DefaultScriptBlockAndWatch);
BENCHMARK(BM_WatchPublishDefaultScript);
BENCHMARK(BM_WatchPublishAllGlobals);

}  // namespace
}  // namespace quirnel::bench
