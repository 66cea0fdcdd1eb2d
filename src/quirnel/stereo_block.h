// Runs one stereo block through a script, sample by sample, left then right.
#pragma once

#include <cstddef>

namespace quirnel {

struct Script;

struct StereoBlock {
  const float* in_left;
  const float* in_right;
  float* out_left;
  float* out_right;
  size_t frames;
};

// With a script: each output sample is the script's result in single
// precision, or the input sample when the result does not fit (or the script
// faulted). Without one the input is copied through. Input and output may be
// the same memory: each input sample is read before its output is written.
// [audio-thread] No allocation.
void RunStereoBlock(Script* active, const StereoBlock& block) noexcept;

}  // namespace quirnel
