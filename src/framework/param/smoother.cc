#include "framework/param/smoother.h"

#include <cmath>

namespace tavrok::param {

static_assert(std::atomic<double>::is_always_lock_free,
              "the audio thread reads smoother values without locks");

Smoother::Smoother(SmoothingType type, double rampRate, double minDistance)
    : smoothingType(type), rate(rampRate), threshold(minDistance) {}

void Smoother::SetTarget(double plain) {
  if (!std::isfinite(plain)) return;
  if (std::fabs(plain - target.load(std::memory_order_relaxed)) < threshold.load(std::memory_order_relaxed)) {
    return;
  }
  target.store(plain, std::memory_order_relaxed);
  smoothing.store(true, std::memory_order_release);
}

void Smoother::SetRate(double rampRate) { rate.store(rampRate, std::memory_order_relaxed); }

void Smoother::SetThreshold(double minDistance) { threshold.store(minDistance, std::memory_order_relaxed); }

void Smoother::Reset(double plain) {
  if (!std::isfinite(plain)) return;
  smoothing.store(false, std::memory_order_relaxed);
  target.store(plain, std::memory_order_relaxed);
  current.store(plain, std::memory_order_relaxed);
  ackTarget = plain;
  activeMode = SmoothingType::None;
  remaining = 0;
}

bool Smoother::IsSmoothing() const {
  return smoothing.load(std::memory_order_acquire) || activeMode != SmoothingType::None;
}

void Smoother::startRamp(double to) {
  ackTarget = to;
  double from = current.load(std::memory_order_relaxed);
  double length = rate.load(std::memory_order_relaxed);
  // A ramp shorter than one sample, or a rate that is not a number, jumps.
  if (!(length >= 1.0) || smoothingType == SmoothingType::None) {
    current.store(to, std::memory_order_relaxed);
    activeMode = SmoothingType::None;
    return;
  }
  activeMode = smoothingType;
  remaining = std::isfinite(length) ? static_cast<int64_t>(std::ceil(length)) : INT64_MAX;
  if (activeMode == SmoothingType::Logarithmic && !(from > 0.0 && to > 0.0))
    activeMode = SmoothingType::Linear;
  switch (activeMode) {
    case SmoothingType::Linear: step = (to - from) / static_cast<double>(remaining); break;
    case SmoothingType::Exponential:
      // Ends by closeness, not by count.
      step = 1.0 / length;
      remaining = INT64_MAX;
      break;
    case SmoothingType::Logarithmic:
      logCurrent = std::log(from);
      logTarget = std::log(to);
      logStep = (logTarget - logCurrent) / static_cast<double>(remaining);
      break;
    case SmoothingType::None: break;
  }
}

double Smoother::Next() {
  if (smoothing.exchange(false, std::memory_order_acquire)) startRamp(target.load(std::memory_order_relaxed));
  double value = current.load(std::memory_order_relaxed);
  switch (activeMode) {
    case SmoothingType::None: return value;
    case SmoothingType::Linear: value += step; break;
    case SmoothingType::Logarithmic:
      logCurrent += logStep;
      value = std::exp(logCurrent);
      break;
    case SmoothingType::Exponential: {
      value += (ackTarget - value) * step;
      double close = std::fmax(threshold.load(std::memory_order_relaxed), 1e-12 * std::fabs(ackTarget));
      if (std::fabs(ackTarget - value) <= close) remaining = 1;
      break;
    }
  }
  if (--remaining <= 0) {
    value = ackTarget;
    activeMode = SmoothingType::None;
  }
  current.store(value, std::memory_order_relaxed);
  return value;
}

}  // namespace tavrok::param
