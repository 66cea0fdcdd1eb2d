#include "framework/process/multi_bus.h"

#include <algorithm>

namespace tavrok::process {

MultiBusContext::MultiBusContext(const bus::Configuration& config) : BusConfig(&config) {
  for (const bus::Info& info : config.AudioBuses()) {
    std::vector<BusBuffers>& side = info.Direction == bus::Direction::Input ? InputBuses : OutputBuses;
    side.push_back(BusBuffers{ChannelList(), &info});
  }
}

void MultiBusContext::ClearAllOutputs(size_t numSamples) {
  for (BusBuffers& busBuffers : OutputBuses) {
    for (std::span<float> channel : busBuffers.Channels) {
      std::fill_n(channel.begin(), std::min(numSamples, channel.size()), 0.0f);
    }
  }
}

}  // namespace tavrok::process
