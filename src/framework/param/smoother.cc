/*
 * Moves a value towards a target one sample at a time. SetTarget stores the target and raises a
 * flag; the following Next() takes the flag down, has StartRamp work out the steps from the
 * current value, and advances until the ramp lands on the target. Other threads touch only the
 * atomics; the ramp's working fields are plain, so Reset must not run alongside Next().
 */
#include "framework/param/smoother.h"

#include <cmath>

namespace tavrok::param {

static_assert(std::atomic<double>::is_always_lock_free,
              "the audio thread reads smoother values without locks");

Smoother::Smoother(SmoothingType type, double ramp_rate, double min_distance)
    : smoothing_type_(type), rate_(ramp_rate), threshold_(min_distance) {}

void Smoother::SetTarget(double plain) {
  if (!std::isfinite(plain)) return;
  // Measured from the last accepted target, not the current value, so small moves add up: with
  // threshold 0.01 and target 0.5, 0.505 is ignored but 0.511 is taken.
  if (std::fabs(plain - target_.load(std::memory_order_relaxed)) <
      threshold_.load(std::memory_order_relaxed)) {
    return;
  }
  target_.store(plain, std::memory_order_relaxed);
  // Raised after the target is stored; the release pairs with the acquire in Next(), which
  // therefore sees this target or a newer one.
  smoothing_.store(true, std::memory_order_release);
}

void Smoother::Reset(double plain) {
  if (!std::isfinite(plain)) return;
  smoothing_.store(false, std::memory_order_relaxed);
  target_.store(plain, std::memory_order_relaxed);
  current_.store(plain, std::memory_order_relaxed);
  ack_target_ = plain;
  active_mode_ = SmoothingType::kNone;
  remaining_ = 0;
}

bool Smoother::IsSmoothing() const {
  return smoothing_.load(std::memory_order_acquire) || active_mode_ != SmoothingType::kNone;
}

void Smoother::StartRamp(double to) {
  ack_target_ = to;
  double from = current_.load(std::memory_order_relaxed);
  double length = rate_.load(std::memory_order_relaxed);
  // A ramp shorter than one sample, or a rate that is not a number, jumps.
  if (!(length >= 1.0) || smoothing_type_ == SmoothingType::kNone) {
    current_.store(to, std::memory_order_relaxed);
    active_mode_ = SmoothingType::kNone;
    return;
  }
  active_mode_ = smoothing_type_;
  // Rounded up to whole samples: a length of 2.5 takes 3 steps.
  remaining_ = std::isfinite(length) ? static_cast<int64_t>(std::ceil(length)) : INT64_MAX;
  // The logarithm needs both ends above 0; a ramp from 0 would start at minus infinity.
  if (active_mode_ == SmoothingType::kLogarithmic && !(from > 0.0 && to > 0.0))
    active_mode_ = SmoothingType::kLinear;
  switch (active_mode_) {
    case SmoothingType::kLinear: step_ = (to - from) / static_cast<double>(remaining_); break;
    case SmoothingType::kExponential:
      // Ends by closeness, not by count.
      step_ = 1.0 / length;
      remaining_ = INT64_MAX;
      break;
    case SmoothingType::kLogarithmic:
      log_current_ = std::log(from);
      log_target_ = std::log(to);
      // Equal steps in the logarithm are equal ratios: 100 to 10000 in 2 samples passes through
      // 1000.
      log_step_ = (log_target_ - log_current_) / static_cast<double>(remaining_);
      break;
    case SmoothingType::kNone: break;
  }
}

double Smoother::Next() {
  if (smoothing_.exchange(false, std::memory_order_acquire))
    StartRamp(target_.load(std::memory_order_relaxed));
  double value = current_.load(std::memory_order_relaxed);
  switch (active_mode_) {
    case SmoothingType::kNone: return value;
    case SmoothingType::kLinear: value += step_; break;
    case SmoothingType::kLogarithmic:
      log_current_ += log_step_;
      value = std::exp(log_current_);
      break;
    case SmoothingType::kExponential: {
      // With rate 4, going from 0 to 1 gives 0.25, then 0.4375.
      value += (ack_target_ - value) * step_;
      double close = std::fmax(threshold_.load(std::memory_order_relaxed), 1e-12 * std::fabs(ack_target_));
      // Lets the countdown below finish the ramp on this sample.
      if (std::fabs(ack_target_ - value) <= close) remaining_ = 1;
      break;
    }
  }
  if (--remaining_ <= 0) {
    // Assigning the target itself removes the rounding error gathered over the steps.
    value = ack_target_;
    active_mode_ = SmoothingType::kNone;
  }
  current_.store(value, std::memory_order_relaxed);
  return value;
}

}  // namespace tavrok::param
