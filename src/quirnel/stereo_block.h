// Runs one stereo block through a script, sample by sample, left then right.
#pragma once

#include <cstddef>

namespace quirnel {

struct script;

struct stereoBlock {
  const float* inLeft;
  const float* inRight;
  float* outLeft;
  float* outRight;
  size_t frames;
};

// With a script: each output sample is the script's result in single
// precision, or the input sample when the result does not fit (or the script
// faulted). Without one the input is copied through. Input and output may be
// the same memory: each input sample is read before its output is written.
// [audio-thread] No allocation.
void runStereoBlock(script* active, const stereoBlock& block) noexcept;

}  // namespace quirnel
