#include "vsthost/process_buffers.h"

#include <algorithm>

#include "vst3/abi/constants.h"

namespace vsthost {
namespace {

template <class Sample>
void MakeChannels(int32_t channels, int32_t frames, std::vector<std::vector<Sample>>& storage,
                  std::vector<Sample*>& pointers) {
  storage.assign(static_cast<size_t>(std::max(channels, 0)),
                 std::vector<Sample>(static_cast<size_t>(frames)));
  for (auto& channel : storage) pointers.push_back(channel.data());
}

}  // namespace

ProcessBuffers::ProcessBuffers(int32_t maxFrames, BufferLayout layout)
    : maxFrames_(std::max(maxFrames, 0)), layout_(layout) {
  const bool wide = layout_.symbolicSampleSize == abi::kSample64;
  if (wide) {
    MakeChannels(layout_.inputChannels, maxFrames_, in64_, inPtr64_);
    MakeChannels(layout_.outputChannels, maxFrames_, out64_, outPtr64_);
    inputBus_.channelBuffers64 = inPtr64_.data();
    outputBus_.channelBuffers64 = outPtr64_.data();
  } else {
    MakeChannels(layout_.inputChannels, maxFrames_, in32_, inPtr32_);
    MakeChannels(layout_.outputChannels, maxFrames_, out32_, outPtr32_);
    inputBus_.channelBuffers32 = inPtr32_.data();
    outputBus_.channelBuffers32 = outPtr32_.data();
  }
  inputBus_.numChannels = layout_.inputChannels;
  outputBus_.numChannels = layout_.outputChannels;
}

abi::ProcessData& ProcessBuffers::Prepare(int32_t frames) {
  data_.processMode = abi::kRealtime;
  data_.symbolicSampleSize = layout_.symbolicSampleSize;
  data_.numSamples = frames;
  data_.numInputs = layout_.inputChannels > 0 ? 1 : 0;
  data_.numOutputs = layout_.outputChannels > 0 ? 1 : 0;
  data_.inputs = data_.numInputs > 0 ? &inputBus_ : nullptr;
  data_.outputs = data_.numOutputs > 0 ? &outputBus_ : nullptr;
  return data_;
}

void ProcessBuffers::FillOutputs(double value) {
  for (auto& channel : out32_) std::fill(channel.begin(), channel.end(), static_cast<float>(value));
  for (auto& channel : out64_) std::fill(channel.begin(), channel.end(), value);
}

}  // namespace vsthost
