// A one-parameter value smoother: the host and editor threads set a target,
// the audio thread steps the value towards it once per sample.
#pragma once

#include <atomic>
#include <cstdint>

namespace tavrok::param {

enum class SmoothingType : int32_t {
  kNone = 0,         // jumps to the target
  kLinear = 1,       // equal steps over the ramp length
  kExponential = 2,  // one-pole: each sample closes 1/rate of the distance
  kLogarithmic = 3,  // equal ratios over the ramp length (both ends > 0, else linear)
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
  double Target() const { return target_.load(std::memory_order_relaxed); }
  double Value() const { return current_.load(std::memory_order_relaxed); }

  // [audio-thread] The value for the next sample.
  double Next();
  // [audio-thread] Whether a ramp is pending or running.
  bool IsSmoothing() const;
  // [audio-thread, or main-thread while not processing] Jumps to `plain`.
  void Reset(double plain);

 private:
  void StartRamp(double to);

  const SmoothingType smoothing_type_;
  std::atomic<double> target_{0.0};
  std::atomic<double> current_{0.0};
  std::atomic<double> rate_;
  std::atomic<double> threshold_;
  std::atomic<bool> smoothing_{false};

  // Working values of the running ramp; the audio thread's alone.
  double ack_target_ = 0.0;
  SmoothingType active_mode_ = SmoothingType::kNone;
  double step_ = 0.0;
  int64_t remaining_ = 0;
  double log_current_ = 0.0;
  double log_target_ = 0.0;
  double log_step_ = 0.0;
};

}  // namespace tavrok::param
