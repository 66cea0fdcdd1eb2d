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
template <class Sample>
class BasicChannelList {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::span<Sample> operator[](size_t i) const { return channels_[i]; }
  const std::span<Sample>* begin() const { return channels_.data(); }
  const std::span<Sample>* end() const { return channels_.data() + count_; }

  void Clear() { count_ = 0; }
  // Keeps the first `count` channels (all when it holds fewer).
  void Truncate(size_t count) { count_ = count < count_ ? count : count_; }
  // False when kMaxChannels channels are already held.
  bool Append(std::span<Sample> channel) {
    if (count_ == kMaxChannels) return false;
    channels_[count_++] = channel;
    return true;
  }
  // The first min(numChannels, kMaxChannels) host channels of `numSamples`
  // samples each; a null channel pointer gives an empty channel.
  void Assign(Sample* const* host_channels, int32_t num_channels, size_t num_samples) {
    Clear();
    for (int32_t i = 0; host_channels && i < num_channels && count_ < kMaxChannels; ++i) {
      Sample* samples = host_channels[i];
      Append(samples ? std::span<Sample>(samples, num_samples) : std::span<Sample>());
    }
  }

 private:
  std::array<std::span<Sample>, kMaxChannels> channels_{};
  size_t count_ = 0;
};

// Single-precision channels, what every host can pass, and double ones.
using ChannelList = BasicChannelList<float>;
using ChannelList64 = BasicChannelList<double>;

}  // namespace tavrok::process
