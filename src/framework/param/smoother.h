// A one-parameter value smoother: the host and editor threads set a target,
// the audio thread steps the value towards it once per sample.
#pragma once

#include <atomic>
#include <cstdint>

namespace tavrok::param {

enum class SmoothingType : int32_t {
  None = 0,         // jumps to the target
  Linear = 1,       // equal steps over the ramp length
  Exponential = 2,  // one-pole: each sample closes 1/rate of the distance
  Logarithmic = 3,  // equal ratios over the ramp length (both ends > 0, else linear)
};

class Smoother {
 public:
  // `rate` is the ramp length in samples (the time constant for Exponential);
  // targets closer than `threshold` to the current target are ignored.
  Smoother(SmoothingType type, double rate, double threshold);

  Smoother(const Smoother&) = delete;
  Smoother& operator=(const Smoother&) = delete;

  // [thread-safe] Starts a ramp towards `plain` on the next Next(). Not a
  // number, infinities and targets within the threshold are ignored.
  void SetTarget(double plain);
  // [thread-safe]
  void SetRate(double rate);
  void SetThreshold(double threshold);
  double Target() const { return target.load(std::memory_order_relaxed); }
  double Value() const { return current.load(std::memory_order_relaxed); }

  // [audio-thread] The value for the next sample.
  double Next();
  // [audio-thread] Whether a ramp is pending or running.
  bool IsSmoothing() const;
  // [audio-thread, or main-thread while not processing] Jumps to `plain`.
  void Reset(double plain);

 private:
  void startRamp(double to);

  const SmoothingType smoothingType;
  std::atomic<double> target{0.0};
  std::atomic<double> current{0.0};
  std::atomic<double> rate;
  std::atomic<double> threshold;
  std::atomic<bool> smoothing{false};

  // Working values of the running ramp; the audio thread's alone.
  double ackTarget = 0.0;
  SmoothingType activeMode = SmoothingType::None;
  double step = 0.0;
  int64_t remaining = 0;
  double logCurrent = 0.0;
  double logTarget = 0.0;
  double logStep = 0.0;
};

}  // namespace tavrok::param
