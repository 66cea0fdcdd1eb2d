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
std::vector<double> arguments(double lo, double hi) {
  std::vector<double> v(1024);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = lo + (hi - lo) * static_cast<double>((i * 389) % 1024) / 1023.0;
  return v;
}

template <double (*F)(double)>
void unary(benchmark::State& state, double lo, double hi) {
  const std::vector<double> x = arguments(lo, hi);
  for (auto _ : state) {
    double sum = 0.0;
    for (double v : x) sum += F(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * x.size()));
}

template <double (*F)(double, double)>
void binary(benchmark::State& state, double lo, double hi, double lo2, double hi2) {
  const std::vector<double> x = arguments(lo, hi);
  std::vector<double> y = arguments(lo2, hi2);
  for (size_t i = 0; i < y.size(); ++i) y[i] = y[(i * 7) % y.size()];
  for (auto _ : state) {
    double sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i) sum += F(x[i], y[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * x.size()));
}

double libExp(double x) { return std::exp(x); }
double libLog(double x) { return std::log(x); }
double libLog10(double x) { return std::log10(x); }
double libLog2(double x) { return std::log2(x); }
double libPow(double x, double y) { return std::pow(x, y); }
double libSin(double x) { return std::sin(x); }
double libCos(double x) { return std::cos(x); }
double libTan(double x) { return std::tan(x); }
double libAsin(double x) { return std::asin(x); }
double libAcos(double x) { return std::acos(x); }
double libAtan(double x) { return std::atan(x); }
double libAtan2(double y, double x) { return std::atan2(y, x); }
double libSinh(double x) { return std::sinh(x); }
double libCosh(double x) { return std::cosh(x); }
double libTanh(double x) { return std::tanh(x); }

// BM_<function> and BM_<function>_CLibrary on the same arguments.
#define QUIRNEL_UNARY_PAIR(ours, lib, lo, hi)                                       \
  void BM_##ours(benchmark::State& state) { unary<math::ours>(state, lo, hi); }     \
  void BM_##ours##_CLibrary(benchmark::State& state) { unary<lib>(state, lo, hi); } \
  BENCHMARK(BM_##ours);                                                             \
  BENCHMARK(BM_##ours##_CLibrary)
#define QUIRNEL_BINARY_PAIR(ours, lib, lo, hi, lo2, hi2)                                       \
  void BM_##ours(benchmark::State& state) { binary<math::ours>(state, lo, hi, lo2, hi2); }     \
  void BM_##ours##_CLibrary(benchmark::State& state) { binary<lib>(state, lo, hi, lo2, hi2); } \
  BENCHMARK(BM_##ours);                                                                        \
  BENCHMARK(BM_##ours##_CLibrary)

double libSinOfHuge(double x) { return std::sin(x); }
double sinOfHuge(double x) { return math::sin(x); }

QUIRNEL_UNARY_PAIR(exp, libExp, -20.0, 20.0);
QUIRNEL_UNARY_PAIR(ln, libLog, 1e-3, 1e3);
QUIRNEL_UNARY_PAIR(log10, libLog10, 1e-3, 1e3);
QUIRNEL_UNARY_PAIR(log2, libLog2, 1e-3, 1e3);
QUIRNEL_UNARY_PAIR(sin, libSin, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(cos, libCos, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(tan, libTan, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(arcSin, libAsin, -1.0, 1.0);
QUIRNEL_UNARY_PAIR(arcCos, libAcos, -1.0, 1.0);
QUIRNEL_UNARY_PAIR(arcTan, libAtan, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(sinh, libSinh, -5.0, 5.0);
QUIRNEL_UNARY_PAIR(cosh, libCosh, -5.0, 5.0);
QUIRNEL_UNARY_PAIR(tanh, libTanh, -5.0, 5.0);
QUIRNEL_BINARY_PAIR(power, libPow, 0.01, 10.0, -5.0, 5.0);
QUIRNEL_BINARY_PAIR(arcTan2, libAtan2, -10.0, 10.0, -10.0, 10.0);
// Arguments of sin beyond 2^20, where the reduction uses the bits of 2/pi.
void BM_sinOfHuge(benchmark::State& state) { unary<sinOfHuge>(state, 1e6, 1e300); }
void BM_sinOfHuge_CLibrary(benchmark::State& state) { unary<libSinOfHuge>(state, 1e6, 1e300); }
BENCHMARK(BM_sinOfHuge);
BENCHMARK(BM_sinOfHuge_CLibrary);

}  // namespace
}  // namespace quirnel::bench
