// Each elementary standard function beside the C library's function of the
// same name, on the same arguments, timed in turn within one benchmark so
// that the ratio comes from one run: "ns" is ours per call, "lib_ns" the C
// library's, "ratio" the first over the second. _Throughput stores every
// result (no call waits for another), _Latency feeds each result into the
// next argument (each call waits for the one before), which is what a
// script's chain of operations sees.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "engine/standard_functions.h"

namespace quirnel::bench {
namespace {

// The thread's own processor time where there is one: on a busy machine a
// wall clock counts the time other processes take too.
double NowNs() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
#else
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}
using Unary = double (*)(double);
using Binary = double (*)(double, double);

// 1024 arguments spread over lo..hi, in a scattered order.
std::vector<double> Arguments(double lo, double hi) {
  std::vector<double> v(1024);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = lo + (hi - lo) * static_cast<double>((i * 389) % 1024) / 1023.0;
  return v;
}

// v with the bits of `previous` that `mask` keeps (none: the mask is zero,
// which the compiler cannot see), so the next call waits for the last.
inline double After(double v, double previous, uint64_t mask) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(v) | (std::bit_cast<uint64_t>(previous) & mask));
}

struct Pass {
  std::vector<double> x, y, out;
  uint64_t mask = 0;
};

template <bool kLatency>
double Time(Pass& p, Unary f) {
  const double start = NowNs();
  if (kLatency) {
    double r = 0.0;
    for (double v : p.x) r = f(After(v, r, p.mask));
    benchmark::DoNotOptimize(r);
  } else {
    for (size_t i = 0; i < p.x.size(); ++i) p.out[i] = f(p.x[i]);
    benchmark::DoNotOptimize(p.out.data());
    benchmark::ClobberMemory();
  }
  return NowNs() - start;
}

template <bool kLatency>
double Time(Pass& p, Binary f) {
  const double start = NowNs();
  if (kLatency) {
    double r = 0.0;
    for (size_t i = 0; i < p.x.size(); ++i) r = f(After(p.x[i], r, p.mask), p.y[i]);
    benchmark::DoNotOptimize(r);
  } else {
    for (size_t i = 0; i < p.x.size(); ++i) p.out[i] = f(p.x[i], p.y[i]);
    benchmark::DoNotOptimize(p.out.data());
    benchmark::ClobberMemory();
  }
  return NowNs() - start;
}

template <bool kLatency, typename F>
void Compare(benchmark::State& state, F ours, F lib, Pass p) {
  p.out.assign(p.x.size(), 0.0);
  benchmark::DoNotOptimize(p.mask);
  double ours_ns = 0.0;
  double lib_ns = 0.0;
  for (auto _ : state) {
    ours_ns += Time<kLatency>(p, ours);
    lib_ns += Time<kLatency>(p, lib);
  }
  const double calls = static_cast<double>(state.iterations()) * static_cast<double>(p.x.size());
  state.counters["ns"] = ours_ns / calls;
  state.counters["lib_ns"] = lib_ns / calls;
  state.counters["ratio"] = ours_ns / lib_ns;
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

Pass UnaryPass(double lo, double hi) { return {Arguments(lo, hi), {}, {}, 0}; }
Pass BinaryPass(double lo, double hi, double lo2, double hi2) {
  Pass p{Arguments(lo, hi), Arguments(lo2, hi2), {}, 0};
  for (size_t i = 0; i < p.y.size(); ++i) p.y[i] = p.y[(i * 7) % p.y.size()];
  return p;
}

// BM_<function>_Throughput and BM_<function>_Latency.
#define QUIRNEL_UNARY_PAIR(name, ours, lib, lo, hi)             \
  void BM_##name##_Throughput(benchmark::State& state) {        \
    Compare<false, Unary>(state, ours, lib, UnaryPass(lo, hi)); \
  }                                                             \
  void BM_##name##_Latency(benchmark::State& state) {           \
    Compare<true, Unary>(state, ours, lib, UnaryPass(lo, hi));  \
  }                                                             \
  BENCHMARK(BM_##name##_Throughput);                            \
  BENCHMARK(BM_##name##_Latency)
#define QUIRNEL_BINARY_PAIR(name, ours, lib, lo, hi, lo2, hi2)              \
  void BM_##name##_Throughput(benchmark::State& state) {                    \
    Compare<false, Binary>(state, ours, lib, BinaryPass(lo, hi, lo2, hi2)); \
  }                                                                         \
  void BM_##name##_Latency(benchmark::State& state) {                       \
    Compare<true, Binary>(state, ours, lib, BinaryPass(lo, hi, lo2, hi2));  \
  }                                                                         \
  BENCHMARK(BM_##name##_Throughput);                                        \
  BENCHMARK(BM_##name##_Latency)

QUIRNEL_UNARY_PAIR(Exp, math::Exp, LibExp, -20.0, 20.0);
QUIRNEL_UNARY_PAIR(Ln, math::Ln, LibLog, 1e-3, 1e3);
QUIRNEL_UNARY_PAIR(Log10, math::Log10, LibLog10, 1e-3, 1e3);
QUIRNEL_UNARY_PAIR(Log2, math::Log2, LibLog2, 1e-3, 1e3);
QUIRNEL_UNARY_PAIR(Sin, math::Sin, LibSin, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(Cos, math::Cos, LibCos, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(Tan, math::Tan, LibTan, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(ArcSin, math::ArcSin, LibAsin, -1.0, 1.0);
QUIRNEL_UNARY_PAIR(ArcCos, math::ArcCos, LibAcos, -1.0, 1.0);
QUIRNEL_UNARY_PAIR(ArcTan, math::ArcTan, LibAtan, -10.0, 10.0);
QUIRNEL_UNARY_PAIR(Sinh, math::Sinh, LibSinh, -5.0, 5.0);
QUIRNEL_UNARY_PAIR(Cosh, math::Cosh, LibCosh, -5.0, 5.0);
QUIRNEL_UNARY_PAIR(Tanh, math::Tanh, LibTanh, -5.0, 5.0);
QUIRNEL_BINARY_PAIR(Power, math::Power, LibPow, 0.01, 10.0, -5.0, 5.0);
QUIRNEL_BINARY_PAIR(ArcTan2, math::ArcTan2, LibAtan2, -10.0, 10.0, -10.0, 10.0);
// Arguments of sin beyond 2^20, where the reduction uses the bits of 2/pi.
QUIRNEL_UNARY_PAIR(SinOfHuge, math::Sin, LibSin, 1e6, 1e300);

}  // namespace
}  // namespace quirnel::bench
