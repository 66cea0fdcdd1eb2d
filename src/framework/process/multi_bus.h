// Per-bus channel buffers for processors with more than the main buses.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/process/channel_list.h"

namespace tavrok::process {

struct BusBuffers {
  ChannelList Channels;
  // Points into the processor's bus configuration, which outlives the context.
  const bus::Info* BusInfo = nullptr;
};

struct MultiBusContext {
  // [main-thread] One entry per audio bus of the configuration, by direction.
  explicit MultiBusContext(const bus::Configuration& config);

  std::vector<BusBuffers> InputBuses;
  std::vector<BusBuffers> OutputBuses;
  const bus::Configuration* BusConfig;

  // [audio-thread]
  size_t NumInputBuses() const { return InputBuses.size(); }
  size_t NumOutputBuses() const { return OutputBuses.size(); }
  // Zeroes the first `numSamples` samples of every output channel.
  void ClearAllOutputs(size_t numSamples);
};

}  // namespace tavrok::process
