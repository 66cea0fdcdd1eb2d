#include "framework/plugin/base_processor.h"

namespace tavrok::plugin {

BaseProcessor::BaseProcessor(std::optional<bus::Configuration> buses)
    : buses_(buses ? std::move(*buses) : bus::Stereo()) {}

base::Error BaseProcessor::Initialize(double rate, int32_t maxBlockSize) {
  sampleRate = rate;
  if (onInitialize) return onInitialize(rate, maxBlockSize);
  return {};
}

base::Error BaseProcessor::SetActive(bool on) {
  if (!on && onReset) onReset();
  if (onSetActive) return onSetActive(on);
  return {};
}

}  // namespace tavrok::plugin
