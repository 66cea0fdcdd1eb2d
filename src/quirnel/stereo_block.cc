#include "quirnel/stereo_block.h"

#include <cmath>
#include <cstring>

#include "engine/script.h"

namespace quirnel {
namespace {

// The largest finite single-precision value; anything beyond it (or a
// not-a-number) cannot be written and passes the input through instead.
constexpr double kMaxSingle = 3.4028234663852886e38;

inline float toOutput(double y, float x) { return std::fabs(y) <= kMaxSingle ? static_cast<float>(y) : x; }

void copyThrough(const float* in, float* out, size_t frames) {
  if (in != out) std::memmove(out, in, frames * sizeof(float));
}

}  // namespace

void runStereoBlock(script* active, const stereoBlock& block) noexcept {
  if (!active) {
    copyThrough(block.inLeft, block.outLeft, block.frames);
    copyThrough(block.inRight, block.outRight, block.frames);
    return;
  }
  for (size_t i = 0; i < block.frames; ++i) {
    float left = block.inLeft[i];
    block.outLeft[i] = toOutput(active->sample(0, static_cast<double>(left)), left);
    float right = block.inRight[i];
    block.outRight[i] = toOutput(active->sample(1, static_cast<double>(right)), right);
  }
}

}  // namespace quirnel
