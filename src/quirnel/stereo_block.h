// Runs one stereo block through a script, sample by sample, left then right.
#pragma once

#include <cstddef>

namespace quirnel {

struct Script;

template <class Sample>
struct BasicStereoBlock {
  const Sample* in_left;
  const Sample* in_right;
  Sample* out_left;
  Sample* out_right;
  size_t frames;
};

using StereoBlock = BasicStereoBlock<float>;
using StereoBlock64 = BasicStereoBlock<double>;

// With a script: each output sample is the script's result in single
// precision, or the input sample when the result does not fit (or the script
// faulted). Without one the input is copied through. Input and output may be
// the same memory: each input sample is read before its output is written.
// [audio-thread] No allocation.
void RunStereoBlock(Script* active, const StereoBlock& block) noexcept;

// The same in double precision: each output sample is the script's result
// (the input where the script faulted), which double precision always holds.
// [audio-thread] No allocation.
void RunStereoBlock(Script* active, const StereoBlock64& block) noexcept;

}  // namespace quirnel
