// A soft clipper written as a tree of nested if/else three levels deep,
// followed by a per-channel DC blocker: the branchy kind of script.
#include "bench/signal.h"

namespace quirnel::bench {
namespace {

// Runs one clipper-and-mean algorithm as a Quirnel script and as two C++ twins. In each, a sample
// is clipped, the channel's running mean takes in the clipped value, and the output is that value
// minus the updated mean. The twins share Clip and Follow and differ in where the mean lives
// between samples. A change to a formula, constant or comparison here has to be made in Clip or
// Follow too, or the timings stop comparing equal work.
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

// The comparisons are strict, so a threshold value belongs to the inner segment: 0.5 gives 0.5 *
// 0.9 + 0.025 = 0.475. For 1.0 the result is 0.75 + 0.25 * 0.25 = 0.8125. Zero and NaN fail every
// test and come back unchanged.
double Clip(double data) {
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

inline double Follow(double mean, double data) { return mean * 0.99 + data * 0.01; }

// Mean in memory, read and written every sample as the script's cells are.
struct ClipperInMemory {
  double mean[2] = {0.0, 0.0};

  [[gnu::noinline]] void Run(const double* in, double* out, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
      for (size_t channel = 0; channel < 2; ++channel) {
        ThroughMemory();
        const double data = Clip(in[2 * i + channel]);
        // Branches on the channel because the script does, although mean[channel] would reach the
        // same cell.
        if (channel == 0) {
          mean[0] = Follow(mean[0], data);
        } else {
          mean[1] = Follow(mean[1], data);
        }
        // Uses the mean already updated with this sample: from a zero mean, input 1.0 clips to
        // 0.8125, the mean becomes 0.008125 and the output is 0.804375.
        out[2 * i + channel] = data - mean[channel];
      }
    }
  }
};

// Mean in local variables for the whole block.
struct ClipperInLocals {
  double mean[2] = {0.0, 0.0};

  [[gnu::noinline]] void Run(const double* in, double* out, size_t frames) {
    double left = mean[0];
    double right = mean[1];
    for (size_t i = 0; i < frames; ++i) {
      const double l = Clip(in[2 * i]);
      left = Follow(left, l);
      out[2 * i] = l - left;
      const double r = Clip(in[2 * i + 1]);
      right = Follow(right, r);
      out[2 * i + 1] = r - right;
    }
    // Without this write-back the next call would start from the old means, and the filter would
    // not carry on across blocks.
    mean[0] = left;
    mean[1] = right;
  }
};

void BM_NestedIfElse(benchmark::State& state) {
  BenchmarkScript<ClipperInLocals>(state, CompileOrDie(kClipper));
}

void BM_NestedIfElseNativeMemory(benchmark::State& state) {
  BenchmarkNative<ClipperInMemory>(state, CompileOrDie(kClipper));
}

void BM_NestedIfElseNative(benchmark::State& state) {
  BenchmarkNative<ClipperInLocals>(state, CompileOrDie(kClipper));
}

BENCHMARK(BM_NestedIfElse);
BENCHMARK(BM_NestedIfElseNativeMemory);
BENCHMARK(BM_NestedIfElseNative);

}  // namespace
}  // namespace quirnel::bench
