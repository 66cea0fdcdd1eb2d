// Each elementary standard function beside the C library's function of the
// same name, on the same arguments: the ratio of the two is the price of
// results that are the same bits everywhere.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/standard_functions.h"

namespace quirnel::bench {
namespace {

// 1024 arguments spread over lo..hi (and a second one for the two-argument functions).
std::vector<double> Arguments(double lo, double hi) {
  std::vector<double> v(1024);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = lo + (hi - lo) * static_cast<double>((i * 389) % 1024) / 1023.0;
  return v;
}

template <double (*kFunction)(double)>
void Unary(benchmark::State& state, double lo, double hi) {
  const std::vector<double> x = Arguments(lo, hi);
  for (auto _ : state) {
    double sum = 0.0;
    for (double v : x) sum += kFunction(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * x.size()));
}

template <double (*kFunction)(double, double)>
void Binary(benchmark::State& state, double lo, double hi, double lo2, double hi2) {
  const std::vector<double> x = Arguments(lo, hi);
  std::vector<double> y = Arguments(lo2, hi2);
  for (size_t i = 0; i < y.size(); ++i) y[i] = y[(i * 7) % y.size()];
  for (auto _ : state) {
    double sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i) sum += kFunction(x[i], y[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * x.size()));
}

double LibExp(double x) { return std::exp(x); }
double LibLog(double x) { return std::log(x); }
double LibLog10(double x) { return std::log10(x); }
double LibLog2(double x) { return std::log2(x); }
double LibPow(double x, double y) { return std::pow(x, y); }
double LibSin(double x) { return std::sin(x); }
double LibCos(double x) { return std::cos(x); }
double LibTan(double x) { return std::tan(x); }
double LibAsin(double x) { return std::asin(x); }
double LibAcos(double x) { return std::acos(x); }
double LibAtan(double x) { return std::atan(x); }
double LibAtan2(double y, double x) { return std::atan2(y, x); }
double LibSinh(double x) { return std::sinh(x); }
double LibCosh(double x) { return std::cosh(x); }
double LibTanh(double x) { return std::tanh(x); }

// BM_<function> and BM_<function>_CLibrary on the same arguments.
#define QUIRNEL_UNARY_PAIR(ours, lib, lo, hi)                                       \
  void BM_##ours(benchmark::State& state) { Unary<math::ours>(state, lo, hi); }     \
  void BM_##ours##_CLibrary(benchmark::State& state) { Unary<lib>(state, lo, hi); } \
  BENCHMARK(BM_##ours);                                                             \
  BENCHMARK(BM_##ours##_CLibrary)
#define QUIRNEL_BINARY_PAIR(ours, lib, lo, hi, lo2, hi2)                                       \
  void BM_##ours(benchmark::State& state) { Binary<math::ours>(state, lo, hi, lo2, hi2); }     \
  void BM_##ours##_CLibrary(benchmark::State& state) { Binary<lib>(state, lo, hi, lo2, hi2); } \
  BENCHMARK(BM_##ours);                                                                        \
  BENCHMARK(BM_##ours##_CLibrary)

double LibSinOfHuge(double x) { return std::sin(x); }
double SinOfHuge(double x) { return math::Sin(x); }

QUIRNEL_UNARY_PAIR(Exp, LibExp, -20.0, 20.0);
QUIRNEL_UNARY_PAIR(Ln, LibLog, 1e-3, 1e3);
QUIRNEL_UNARY_PAIR(Log10, LibLog10, 1e-3, 1e3);
QUIRNEL_UNARY_PAIR(Log2, LibLog2, 1e-3, 1e3);
QUIRNEL_UNARY_PAIR(Sin, LibSin, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(Cos, LibCos, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(Tan, LibTan, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(ArcSin, LibAsin, -1.0, 1.0);
QUIRNEL_UNARY_PAIR(ArcCos, LibAcos, -1.0, 1.0);
QUIRNEL_UNARY_PAIR(ArcTan, LibAtan, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(Sinh, LibSinh, -5.0, 5.0);
QUIRNEL_UNARY_PAIR(Cosh, LibCosh, -5.0, 5.0);
QUIRNEL_UNARY_PAIR(Tanh, LibTanh, -5.0, 5.0);
QUIRNEL_BINARY_PAIR(Power, LibPow, 0.01, 10.0, -5.0, 5.0);
QUIRNEL_BINARY_PAIR(ArcTan2, LibAtan2, -10.0, 10.0, -10.0, 10.0);
// Arguments of sin beyond 2^20, where the reduction uses the bits of 2/pi.
void BM_SinOfHuge(benchmark::State& state) { Unary<SinOfHuge>(state, 1e6, 1e300); }
void BM_SinOfHugeCLibrary(benchmark::State& state) { Unary<LibSinOfHuge>(state, 1e6, 1e300); }
BENCHMARK(BM_SinOfHuge);
BENCHMARK(BM_SinOfHugeCLibrary);

}  // namespace
}  // namespace quirnel::bench
