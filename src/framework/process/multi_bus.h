// Per-bus channel buffers for processors with more than the main buses.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/process/channel_list.h"

namespace tavrok::process {

struct BusBuffers {
  ChannelList channels;
  // Points into the processor's bus configuration, which outlives the context.
  const bus::Info* bus_info = nullptr;
  // The same bus's channels in a call with 64-bit samples (`channels` is
  // then empty).
  ChannelList64 channels64;
};

struct MultiBusContext {
  // [main-thread] One entry per audio bus of the configuration, by direction.
  explicit MultiBusContext(const bus::Configuration& config);

  std::vector<BusBuffers> input_buses;
  std::vector<BusBuffers> output_buses;
  const bus::Configuration* bus_config;

  // [audio-thread]
  size_t NumInputBuses() const { return input_buses.size(); }
  size_t NumOutputBuses() const { return output_buses.size(); }
  // Zeroes the first `numSamples` samples of every output channel.
  void ClearAllOutputs(size_t num_samples);
};

}  // namespace tavrok::process
