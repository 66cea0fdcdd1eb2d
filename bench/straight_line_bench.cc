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
struct stage {
  int state;
  double a, b, c;
};

constexpr int kStages = 285;
constexpr int kStates = 4;

std::vector<stage> stages() {
  std::vector<stage> out;
  for (int k = 0; k < kStages; ++k) {
    double x = static_cast<double>(k);
    out.push_back({k % kStates, 0.5 + 0.4 * std::sin(x), 0.01 * (k % 7 + 1), 0.001 * (k % 5 + 1)});
  }
  return out;
}

std::string source() {
  std::string text = "var S0, S1, S2, S3 : Double;\n";
  text += "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n";
  for (const stage& s : stages()) {
    std::string v = base::Sprintf("S%d", s.state);
    // %v prints the shortest text that reads back as the same double.
    text += base::Sprintf(" %s := %s * %v + Data * %v;\n Data := Data - %s * %v;\n", v, v, s.a, s.b, v, s.c);
  }
  return text + "end;";
}

struct chain {
  std::vector<stage> steps = stages();
  std::array<double, kStates> state{};

  void run(const std::vector<double>& in, std::vector<double>& out) {
    for (size_t i = 0; i < in.size(); ++i) {
      double data = in[i];
      for (const stage& s : steps) {
        double& v = state[static_cast<size_t>(s.state)];
        v = v * s.a + data * s.b;
        data = data - v * s.c;
      }
      out[i] = data;
    }
  }
};

void BM_StraightLine(benchmark::State& state) {
  const script s = compileOrDie(source());
  if (s.code.size() < 3900) {
    state.SkipWithError("the generated script is shorter than intended");
    return;
  }
  state.counters["instructions"] = static_cast<double>(s.code.size());
  benchmarkScript<chain>(state, s);
}

void BM_StraightLineNative(benchmark::State& state) { benchmarkNative<chain>(state, compileOrDie(source())); }

BENCHMARK(BM_StraightLine);
BENCHMARK(BM_StraightLineNative);

}  // namespace
}  // namespace quirnel::bench
