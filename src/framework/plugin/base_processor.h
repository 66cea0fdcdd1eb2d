// The common core of a concrete processor: its parameters, its buses, the
// sample rate, and optional hooks for initialise, activate and reset.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/error.h"
#include "framework/bus/configuration.h"
#include "framework/param/registry.h"

namespace tavrok::plugin {

class BaseProcessor {
 public:
  // The given buses, or Stereo() when none are given; no parameters.
  explicit BaseProcessor(std::optional<bus::Configuration> buses = std::nullopt);

  // Stores the rate, then answers on_initialize's result when it is set.
  base::Error Initialize(double sample_rate, int32_t max_block_size);
  // Switching off calls on_reset first; then answers on_set_active's result.
  base::Error SetActive(bool on);

  param::Registry* GetParameters() { return &params_; }
  param::Registry& Parameters() { return params_; }
  bus::Configuration* GetBuses() { return &buses_; }
  int32_t GetLatencySamples() const { return 0; }
  int32_t GetTailSamples() const { return 0; }
  double SampleRate() const { return sample_rate_; }
  void OnReset(std::function<void()> callback) { on_reset = std::move(callback); }

  std::function<base::Error(double sample_rate, int32_t max_block_size)> on_initialize;
  std::function<base::Error(bool on)> on_set_active;
  std::function<void()> on_reset;

 private:
  param::Registry params_;
  bus::Configuration buses_;
  double sample_rate_ = 0.0;
};

}  // namespace tavrok::plugin
