#include "quirnel/stereo_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/script.h"

namespace quirnel {
namespace {

// The largest finite single-precision value; anything beyond it (or a
// not-a-number) cannot be written and passes the input through instead.
constexpr double kMaxSingle = 3.4028234663852886e38;

constexpr size_t kChunkFrames = 128;

inline float ToOutput(double y, float x) { return std::fabs(y) <= kMaxSingle ? static_cast<float>(y) : x; }

void CopyThrough(const float* in, float* out, size_t frames) {
  if (in != out) std::memmove(out, in, frames * sizeof(float));
}

}  // namespace

void RunStereoBlock(Script* active, const StereoBlock& block) noexcept {
  if (!active) {
    CopyThrough(block.in_left, block.out_left, block.frames);
    CopyThrough(block.in_right, block.out_right, block.frames);
    return;
  }
  // The script takes interleaved frames in double precision; a chunk at a
  // time keeps them on the stack. Every input of a chunk is read before any
  // of its outputs is written.
  float inputs[2 * kChunkFrames];
  double frames[2 * kChunkFrames];
  for (size_t at = 0; at < block.frames; at += kChunkFrames) {
    const size_t count = std::min(kChunkFrames, block.frames - at);
    for (size_t i = 0; i < count; ++i) {
      inputs[2 * i] = block.in_left[at + i];
      inputs[2 * i + 1] = block.in_right[at + i];
    }
    for (size_t i = 0; i < 2 * count; ++i) frames[i] = static_cast<double>(inputs[i]);
    active->SampleBlock(frames, frames, count);
    for (size_t i = 0; i < count; ++i) {
      block.out_left[at + i] = ToOutput(frames[2 * i], inputs[2 * i]);
      block.out_right[at + i] = ToOutput(frames[2 * i + 1], inputs[2 * i + 1]);
    }
  }
}

}  // namespace quirnel
