#include "quirnel/stereo_block.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/script.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quirnel {
namespace {

// The largest finite single-precision value; anything beyond it (or a
// not-a-number) cannot be written and passes the input through instead.
constexpr double kMaxSingle = 3.4028234663852886e38;

constexpr size_t kChunkFrames = 128;

inline float ToOutput(double y, float x) { return std::fabs(y) <= kMaxSingle ? static_cast<float>(y) : x; }

// The two channels interleaved, as they are and in double precision.
void ReadInputs(const float* left, const float* right, float* inputs, double* frames, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= count; i += 4) {
    const __m128 l = _mm_loadu_ps(left + i);
    const __m128 r = _mm_loadu_ps(right + i);
    const __m128 low = _mm_unpacklo_ps(l, r);
    const __m128 high = _mm_unpackhi_ps(l, r);
    _mm_storeu_ps(inputs + 2 * i, low);
    _mm_storeu_ps(inputs + 2 * i + 4, high);
    _mm_storeu_pd(frames + 2 * i, _mm_cvtps_pd(low));
    _mm_storeu_pd(frames + 2 * i + 2, _mm_cvtps_pd(_mm_movehl_ps(low, low)));
    _mm_storeu_pd(frames + 2 * i + 4, _mm_cvtps_pd(high));
    _mm_storeu_pd(frames + 2 * i + 6, _mm_cvtps_pd(_mm_movehl_ps(high, high)));
  }
#endif
  for (; i < count; ++i) {
    inputs[2 * i] = left[i];
    inputs[2 * i + 1] = right[i];
    frames[2 * i] = static_cast<double>(left[i]);
    frames[2 * i + 1] = static_cast<double>(right[i]);
  }
}

// ToOutput for a chunk's interleaved frames into the two channels. The
// vector form makes the same choice with the same conversion (in the
// processor's rounding mode, as the scalar one) without a branch per
// sample, which on the plug-in's path cost as much as the script itself.
void WriteOutputs(const double* frames, const float* inputs, float* left, float* right, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  const __m128d max = _mm_set1_pd(kMaxSingle);
  for (; i + 4 <= count; i += 4) {
    __m128 chosen[2];
    for (int half = 0; half < 2; ++half) {
      const double* y = frames + 2 * i + 4 * half;
      const __m128d a = _mm_loadu_pd(y);
      const __m128d b = _mm_loadu_pd(y + 2);
      const __m128 converted = _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b));
      const __m128 fits =
          _mm_shuffle_ps(_mm_castpd_ps(_mm_cmple_pd(_mm_and_pd(a, magnitude), max)),
                         _mm_castpd_ps(_mm_cmple_pd(_mm_and_pd(b, magnitude), max)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 x = _mm_loadu_ps(inputs + 2 * i + 4 * half);
      chosen[half] = _mm_or_ps(_mm_and_ps(fits, converted), _mm_andnot_ps(fits, x));
    }
    _mm_storeu_ps(left + i, _mm_shuffle_ps(chosen[0], chosen[1], _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(right + i, _mm_shuffle_ps(chosen[0], chosen[1], _MM_SHUFFLE(3, 1, 3, 1)));
  }
#endif
  for (; i < count; ++i) {
    left[i] = ToOutput(frames[2 * i], inputs[2 * i]);
    right[i] = ToOutput(frames[2 * i + 1], inputs[2 * i + 1]);
  }
}

template <class Sample>
void CopyThrough(const Sample* in, Sample* out, size_t frames) {
  if (in != out) std::memmove(out, in, frames * sizeof(Sample));
}

// Whether [a, a + n) and [b, b + n) share memory; compared as addresses,
// since the buffers are the host's and need not be parts of one array.
template <class Sample>
bool Overlap(const Sample* a, const Sample* b, size_t n) {
  const auto x = reinterpret_cast<uintptr_t>(a);
  const auto y = reinterpret_cast<uintptr_t>(b);
  const uintptr_t bytes = n * sizeof(Sample);
  return x < y + bytes && y < x + bytes;
}

// The machine code reads each sample's input just before writing its
// output, channel by channel: that equals reading a whole chunk first when
// each output is its own input or apart from every other buffer, as hosts
// hand them.
template <class Sample>
bool ChannelsApart(const BasicStereoBlock<Sample>& b) {
  const size_t n = b.frames;
  const Sample* in[2] = {b.in_left, b.in_right};
  const Sample* out[2] = {b.out_left, b.out_right};
  if (Overlap(out[0], out[1], n)) return false;
  for (size_t o = 0; o < 2; ++o) {
    for (size_t i = 0; i < 2; ++i) {
      if (Overlap(out[o], in[i], n) && !(o == i && out[o] == in[i])) return false;
    }
  }
  return true;
}

}  // namespace

void RunStereoBlock(Script* active, const StereoBlock& block) noexcept {
  if (!active) {
    CopyThrough(block.in_left, block.out_left, block.frames);
    CopyThrough(block.in_right, block.out_right, block.frames);
    return;
  }
  if (ChannelsApart(block)) {
    const float* in[2] = {block.in_left, block.in_right};
    float* out[2] = {block.out_left, block.out_right};
    if (active->SampleFloatChannels(in, out, block.frames)) return;
  }
  // The script takes interleaved frames in double precision; a chunk at a
  // time keeps them on the stack. Every input of a chunk is read before any
  // of its outputs is written.
  float inputs[2 * kChunkFrames];
  double frames[2 * kChunkFrames];
  for (size_t at = 0; at < block.frames; at += kChunkFrames) {
    const size_t count = std::min(kChunkFrames, block.frames - at);
    ReadInputs(block.in_left + at, block.in_right + at, inputs, frames, count);
    active->SampleBlock(frames, frames, count);
    WriteOutputs(frames, inputs, block.out_left + at, block.out_right + at, count);
  }
}

void RunStereoBlock(Script* active, const StereoBlock64& block) noexcept {
  if (!active) {
    CopyThrough(block.in_left, block.out_left, block.frames);
    CopyThrough(block.in_right, block.out_right, block.frames);
    return;
  }
  if (ChannelsApart(block)) {
    const double* in[2] = {block.in_left, block.in_right};
    double* out[2] = {block.out_left, block.out_right};
    if (active->SampleDoubleChannels(in, out, block.frames)) return;
  }
  double frames[2 * kChunkFrames];
  for (size_t at = 0; at < block.frames; at += kChunkFrames) {
    const size_t count = std::min(kChunkFrames, block.frames - at);
    for (size_t i = 0; i < count; ++i) {
      frames[2 * i] = block.in_left[at + i];
      frames[2 * i + 1] = block.in_right[at + i];
    }
    active->SampleBlock(frames, frames, count);
    for (size_t i = 0; i < count; ++i) {
      block.out_left[at + i] = frames[2 * i];
      block.out_right[at + i] = frames[2 * i + 1];
    }
  }
}

}  // namespace quirnel
