// A tremolo from a sine LFO on a tanh-saturated signal: the cost of called
// functions (Sin, Tanh) and of a host value (SampleRate) in a script. The
// twins call the engine's own functions (the script's bits), and the
// ...Library twins the C library's, the speed a plain C++ effect would have.
#include <cmath>

#include "bench/signal.h"
#include "engine/standard_functions.h"

namespace quirnel::bench {
namespace {

constexpr std::string_view kSineTremolo =
    "var Phase : Double;\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n"
    "  Data := Tanh(2 * Data) * (0.75 + 0.25 * Sin(Phase));\n"
    "  if Channel = 1 then\n"
    "  begin\n"
    "    Phase := Phase + 2 * Pi * 5 / SampleRate;\n"
    "    if Phase > Pi then Phase := Phase - 2 * Pi;\n"
    "  end;\n"
    "end;\n";

constexpr double kPi = 3.141592653589793;
constexpr double kSampleRate = 48000.0;

using Function = double (*)(double);

double LibraryTanh(double x) { return std::tanh(x); }
double LibrarySin(double x) { return std::sin(x); }

// Data := Tanh(2 * Data) * (0.75 + 0.25 * Sin(Phase))
template <Function kTanh, Function kSin>
inline double Tremolo(double data, double phase) {
  return kTanh(2 * data) * (0.75 + 0.25 * kSin(phase));
}

inline double Advance(double phase) {
  phase = phase + 2 * kPi * 5 / kSampleRate;
  return phase > kPi ? phase - 2 * kPi : phase;
}

// Phase in memory, read and written every sample as the script's cells are.
template <Function kTanh = math::Tanh, Function kSin = math::Sin>
struct SineTremoloInMemory {
  double phase = 0.0;

  [[gnu::noinline]] void Run(const double* in, double* out, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
      for (size_t channel = 0; channel < 2; ++channel) {
        ThroughMemory();
        out[2 * i + channel] = Tremolo<kTanh, kSin>(in[2 * i + channel], phase);
      }
      phase = Advance(phase);
    }
  }
};

// Phase in a local variable for the whole block.
template <Function kTanh = math::Tanh, Function kSin = math::Sin>
struct SineTremoloInLocals {
  double phase = 0.0;

  [[gnu::noinline]] void Run(const double* in, double* out, size_t frames) {
    double local = phase;
    for (size_t i = 0; i < frames; ++i) {
      out[2 * i] = Tremolo<kTanh, kSin>(in[2 * i], local);
      out[2 * i + 1] = Tremolo<kTanh, kSin>(in[2 * i + 1], local);
      local = Advance(local);
    }
    phase = local;
  }
};

void BM_SineTremolo(benchmark::State& state) {
  BenchmarkScript<SineTremoloInLocals<>>(state, CompileOrDie(kSineTremolo));
}

void BM_SineTremoloNativeMemory(benchmark::State& state) {
  BenchmarkNative<SineTremoloInMemory<>>(state, CompileOrDie(kSineTremolo));
}

void BM_SineTremoloNative(benchmark::State& state) {
  BenchmarkNative<SineTremoloInLocals<>>(state, CompileOrDie(kSineTremolo));
}

// The C library's functions are not correctly rounded, so these twins give
// the script's results only to within a few ulps: they are checked to that,
// and then timed as the other twins are.
template <class Native>
void BenchmarkLibraryTwin(benchmark::State& state) {
  const std::vector<double> in = StereoInput(kCheckedFrames);
  std::vector<double> a(in.size()), b(in.size());
  Script s = CompileOrDie(kSineTremolo);
  Native native;
  for (size_t at = 0; at < kCheckedFrames; at += kFrames) {
    s.SampleBlock(in.data() + 2 * at, a.data() + 2 * at, kFrames);
    native.Run(in.data() + 2 * at, b.data() + 2 * at, kFrames);
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(std::fabs(a[i] - b[i]) <= 1e-14 * std::fabs(a[i]) + 1e-300)) {
      state.SkipWithError("the C library twin does not compute what the script does");
      return;
    }
  }
  SignalBlocks blocks;
  std::vector<double> out(2 * kFrames);
  for (auto _ : state) {
    const double* block = blocks.Next();
    benchmark::DoNotOptimize(block);
    native.Run(block, out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportSamples(state, kFrames);
}

void BM_SineTremoloNativeMemoryLibrary(benchmark::State& state) {
  BenchmarkLibraryTwin<SineTremoloInMemory<LibraryTanh, LibrarySin>>(state);
}

void BM_SineTremoloNativeLibrary(benchmark::State& state) {
  BenchmarkLibraryTwin<SineTremoloInLocals<LibraryTanh, LibrarySin>>(state);
}

BENCHMARK(BM_SineTremolo);
BENCHMARK(BM_SineTremoloNativeMemory);
BENCHMARK(BM_SineTremoloNative);
BENCHMARK(BM_SineTremoloNativeMemoryLibrary);
BENCHMARK(BM_SineTremoloNativeLibrary);

}  // namespace
}  // namespace quirnel::bench
