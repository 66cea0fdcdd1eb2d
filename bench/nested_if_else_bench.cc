// A soft clipper written as a tree of nested if/else three levels deep,
// followed by a per-channel DC blocker: the branchy kind of script.
#include "bench/signal.h"

namespace quirnel::bench {
namespace {

constexpr std::string_view kClipper =
    "var Mean : Array [0..1] of Double;\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n"
    "  if Data > 0 then\n"
    "    if Data > 0.5 then\n"
    "      if Data > 0.75 then Data := 0.75 + (Data - 0.75) * 0.25\n"
    "      else Data := 0.5 + (Data - 0.5) * 0.5\n"
    "    else\n"
    "      if Data > 0.25 then Data := Data * 0.9 + 0.025\n"
    "      else Data := Data * 1.0\n"
    "  else\n"
    "    if Data < -0.5 then\n"
    "      if Data < -0.75 then Data := -0.75 + (Data + 0.75) * 0.25\n"
    "      else Data := -0.5 + (Data + 0.5) * 0.5\n"
    "    else\n"
    "      if Data < -0.25 then Data := Data * 0.9 - 0.025\n"
    "      else Data := Data;\n"
    "  if Channel = 0 then Mean[0] := Mean[0] * 0.99 + Data * 0.01\n"
    "  else Mean[1] := Mean[1] * 0.99 + Data * 0.01;\n"
    "  Data := Data - Mean[Channel]\n"
    "end;";

struct clipper {
  double mean[2] = {0.0, 0.0};

  double clip(double data) {
    if (data > 0) {
      if (data > 0.5) {
        if (data > 0.75) return 0.75 + (data - 0.75) * 0.25;
        return 0.5 + (data - 0.5) * 0.5;
      }
      if (data > 0.25) return data * 0.9 + 0.025;
      return data * 1.0;
    }
    if (data < -0.5) {
      if (data < -0.75) return -0.75 + (data + 0.75) * 0.25;
      return -0.5 + (data + 0.5) * 0.5;
    }
    if (data < -0.25) return data * 0.9 - 0.025;
    return data;
  }

  void run(const std::vector<double>& in, std::vector<double>& out) {
    const size_t frames = in.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
      for (size_t channel = 0; channel < 2; ++channel) {
        double data = clip(in[2 * i + channel]);
        if (channel == 0) {
          mean[0] = mean[0] * 0.99 + data * 0.01;
        } else {
          mean[1] = mean[1] * 0.99 + data * 0.01;
        }
        out[2 * i + channel] = data - mean[channel];
      }
    }
  }
};

void BM_NestedIfElse(benchmark::State& state) {
  const script s = compileOrDie(kClipper);
  benchmarkScript<clipper>(state, s);
}

void BM_NestedIfElseNative(benchmark::State& state) {
  benchmarkNative<clipper>(state, compileOrDie(kClipper));
}

BENCHMARK(BM_NestedIfElse);
BENCHMARK(BM_NestedIfElseNative);

}  // namespace
}  // namespace quirnel::bench
