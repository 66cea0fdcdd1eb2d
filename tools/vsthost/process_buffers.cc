/*
 * Allocates the channels once, for one sample width, and wires the bus records to them. Prepare
 * then only rewrites fields of the process record, so a block needs no allocation here.
 */
#include "vsthost/process_buffers.h"

#include <algorithm>

#include "vst3/abi/constants.h"

namespace vsthost {
namespace {

template <class Sample>
void MakeChannels(int32_t channels, int32_t frames, std::vector<std::vector<Sample>>& storage,
                  std::vector<Sample*>& pointers) {
  // A negative channel count gives no channels. `storage` must not be resized afterwards, since
  // `pointers` refers to the samples inside it.
  storage.assign(static_cast<size_t>(std::max(channels, 0)),
                 std::vector<Sample>(static_cast<size_t>(frames)));
  for (auto& channel : storage) pointers.push_back(channel.data());
}

}  // namespace

ProcessBuffers::ProcessBuffers(int32_t max_frames, BufferLayout layout)
    : max_frames_(std::max(max_frames, 0)), layout_(layout) {
  const bool wide = layout_.symbolic_sample_size == abi::kSample64;
  if (wide) {
    MakeChannels(layout_.input_channels, max_frames_, in64_, in_ptr64_);
    MakeChannels(layout_.output_channels, max_frames_, out64_, out_ptr64_);
    // Taken after MakeChannels, because appending to the pointer list can move its array.
    input_bus_.channelBuffers64 = in_ptr64_.data();
    output_bus_.channelBuffers64 = out_ptr64_.data();
  } else {
    MakeChannels(layout_.input_channels, max_frames_, in32_, in_ptr32_);
    MakeChannels(layout_.output_channels, max_frames_, out32_, out_ptr32_);
    input_bus_.channelBuffers32 = in_ptr32_.data();
    output_bus_.channelBuffers32 = out_ptr32_.data();
  }
  input_bus_.numChannels = layout_.input_channels;
  output_bus_.numChannels = layout_.output_channels;
}

abi::ProcessData& ProcessBuffers::Prepare(int32_t frames) {
  data_.processMode = abi::kRealtime;
  data_.symbolicSampleSize = layout_.symbolic_sample_size;
  data_.numSamples = frames;
  // A bus without channels is left out altogether: with 0 inputs and 2 outputs, `numInputs` is 0,
  // `inputs` is null and `numOutputs` is 1.
  data_.numInputs = layout_.input_channels > 0 ? 1 : 0;
  data_.numOutputs = layout_.output_channels > 0 ? 1 : 0;
  data_.inputs = data_.numInputs > 0 ? &input_bus_ : nullptr;
  data_.outputs = data_.numOutputs > 0 ? &output_bus_ : nullptr;
  return data_;
}

void ProcessBuffers::FillOutputs(double value) {
  // The width not in use has no channels, so its loop does nothing.
  for (auto& channel : out32_) std::fill(channel.begin(), channel.end(), static_cast<float>(value));
  for (auto& channel : out64_) std::fill(channel.begin(), channel.end(), value);
}

}  // namespace vsthost
