// A long script without branches: a chain of coupled one-pole stages,
// generated to about 4000 instructions, close to the 4096 limit. It shows
// the cost per instruction once the per-call overhead no longer matters.
#include <array>
#include <cmath>
#include <string>

#include "base/format.h"
#include "bench/signal.h"

namespace quirnel::bench {
namespace {

// One stage: S[state] := S[state] * a + Data * b; Data := Data - S[state] * c
// (fourteen instructions).
struct Stage {
  int state;
  double a, b, c;
};

constexpr int kStages = 285;
constexpr int kStates = 4;

std::vector<Stage> Stages() {
  std::vector<Stage> out;
  for (int k = 0; k < kStages; ++k) {
    double x = static_cast<double>(k);
    out.push_back({k % kStates, 0.5 + 0.4 * std::sin(x), 0.01 * (k % 7 + 1), 0.001 * (k % 5 + 1)});
  }
  return out;
}

std::string Source() {
  std::string text = "var S0, S1, S2, S3 : Double;\n";
  text += "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n";
  for (const Stage& s : Stages()) {
    std::string v = base::Sprintf("S%d", s.state);
    // %v prints the shortest text that reads back as the same double.
    text += base::Sprintf(" %s := %s * %v + Data * %v;\n Data := Data - %s * %v;\n", v, v, s.a, s.b, v, s.c);
  }
  return text + "end;";
}

// S[state] := S[state] * a + Data * b; Data := Data - S[state] * c
inline void Step(const Stage& s, double& v, double& data) {
  v = v * s.a + data * s.b;
  data = data - v * s.c;
}

// The states in memory, read and written by every stage as the script's
// cells are.
struct ChainInMemory {
  std::vector<Stage> steps = Stages();
  std::array<double, kStates> state{};

  [[gnu::noinline]] void Run(const double* in, double* out, size_t frames) {
    for (size_t i = 0; i < 2 * frames; ++i) {
      double data = in[i];
      for (const Stage& s : steps) {
        ThroughMemory();
        Step(s, state[static_cast<size_t>(s.state)], data);
      }
      out[i] = data;
    }
  }
};

// The states in local variables for the whole block; the stages take them
// in turn (stage k uses state k mod 4).
struct ChainInLocals {
  std::vector<Stage> steps = Stages();
  std::array<double, kStates> state{};

  [[gnu::noinline]] void Run(const double* in, double* out, size_t frames) {
    static_assert(kStates == 4);
    double s0 = state[0], s1 = state[1], s2 = state[2], s3 = state[3];
    const size_t whole = steps.size() / 4 * 4;
    for (size_t i = 0; i < 2 * frames; ++i) {
      double data = in[i];
      for (size_t k = 0; k < whole; k += 4) {
        Step(steps[k], s0, data);
        Step(steps[k + 1], s1, data);
        Step(steps[k + 2], s2, data);
        Step(steps[k + 3], s3, data);
      }
      double* rest[] = {&s0, &s1, &s2};
      for (size_t k = whole; k < steps.size(); ++k) Step(steps[k], *rest[k - whole], data);
      out[i] = data;
    }
    state = {s0, s1, s2, s3};
  }
};

void BM_StraightLine(benchmark::State& state) {
  const Script s = CompileOrDie(Source());
  if (s.code.size() < 3900) {
    state.SkipWithError("the generated script is shorter than intended");
    return;
  }
  state.counters["instructions"] = static_cast<double>(s.code.size());
  BenchmarkScript<ChainInLocals>(state, s);
}

void BM_StraightLineNativeMemory(benchmark::State& state) {
  BenchmarkNative<ChainInMemory>(state, CompileOrDie(Source()));
}

void BM_StraightLineNative(benchmark::State& state) {
  BenchmarkNative<ChainInLocals>(state, CompileOrDie(Source()));
}

BENCHMARK(BM_StraightLine);
BENCHMARK(BM_StraightLineNativeMemory);
BENCHMARK(BM_StraightLineNative);

}  // namespace
}  // namespace quirnel::bench
