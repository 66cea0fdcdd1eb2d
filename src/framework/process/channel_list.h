// The channel buffers of one bus or one side of a block: views of sample
// memory owned by the host, held in fixed storage so that filling them on
// the audio thread never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrok::process {

inline constexpr size_t kMaxChannels = 32;

// [audio-thread]
class ChannelList {
 public:
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  std::span<float> operator[](size_t i) const { return channels[i]; }
  const std::span<float>* begin() const { return channels.data(); }
  const std::span<float>* end() const { return channels.data() + count; }

  void Clear() { count = 0; }
  // False when kMaxChannels channels are already held.
  bool Append(std::span<float> channel) {
    if (count == kMaxChannels) return false;
    channels[count++] = channel;
    return true;
  }
  // The first min(numChannels, kMaxChannels) host channels of `numSamples`
  // samples each; a null channel pointer gives an empty channel.
  void Assign(float* const* hostChannels, int32_t numChannels, size_t numSamples) {
    Clear();
    for (int32_t i = 0; hostChannels && i < numChannels && count < kMaxChannels; ++i) {
      float* samples = hostChannels[i];
      Append(samples ? std::span<float>(samples, numSamples) : std::span<float>());
    }
  }

 private:
  std::array<std::span<float>, kMaxChannels> channels{};
  size_t count = 0;
};

}  // namespace tavrok::process
