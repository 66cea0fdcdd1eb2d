/*
 * Forwards a processor's lifecycle calls to optional hooks; an unset hook yields an empty error.
 */
#include "framework/plugin/base_processor.h"

namespace tavrok::plugin {

BaseProcessor::BaseProcessor(std::optional<bus::Configuration> buses)
    : buses_(buses ? std::move(*buses) : bus::Stereo()) {}

base::Error BaseProcessor::Initialize(double rate, int32_t max_block_size) {
  sample_rate_ = rate;
  if (on_initialize) return on_initialize(rate, max_block_size);
  return {};
}

base::Error BaseProcessor::SetActive(bool on) {
  // Runs before on_set_active, so an error from that hook comes after the reset.
  if (!on && on_reset) on_reset();
  if (on_set_active) return on_set_active(on);
  return {};
}

}  // namespace tavrok::plugin
