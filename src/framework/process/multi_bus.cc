/*
 * Splits a configuration's audio buses by direction into entries whose channel lists start empty,
 * and zeroes the output channels that have been filled in since.
 */
#include "framework/process/multi_bus.h"

#include <algorithm>

namespace tavrok::process {

MultiBusContext::MultiBusContext(const bus::Configuration& config) : bus_config(&config) {
  for (const bus::Info& info : config.AudioBuses()) {
    std::vector<BusBuffers>& side = info.direction == bus::Direction::kInput ? input_buses : output_buses;
    side.push_back(BusBuffers{ChannelList(), &info, ChannelList64()});
  }
}

void MultiBusContext::ClearAllOutputs(size_t num_samples) {
  for (BusBuffers& bus_buffers : output_buses) {
    for (std::span<float> channel : bus_buffers.channels) {
      // The smaller length keeps the fill inside a short channel: 512 asked of 256 samples zeroes
      // 256.
      std::fill_n(channel.begin(), std::min(num_samples, channel.size()), 0.0f);
    }
    for (std::span<double> channel : bus_buffers.channels64) {
      std::fill_n(channel.begin(), std::min(num_samples, channel.size()), 0.0);
    }
  }
}

}  // namespace tavrok::process
