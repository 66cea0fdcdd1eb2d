// The cookbook scripts that take the sample rate, the tempo and the
// transport from the host, run through the built bundle at the common
// rates: each does at every rate what its header promises.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "example_file.h"
#include "renderer.h"

namespace quirnel::cli {
namespace {

// Renders are cut into blocks of this many frames, and the last one may be shorter: 0.75 s at
// 44100 Hz is 33075 frames, so 64 full blocks and one of 307.
constexpr size_t kBlock = 512;
constexpr double kPi = std::numbers::pi;

// Both channels must have the same length, because RunExample takes its frame count from left
// alone.
struct Stereo {
  std::vector<float> left, right;
};

// The defaults serve the scripts whose tests pass no transport; the synced ones set both fields.
struct Transport {
  double tempo = 120;
  bool playing = false;
};

// `in` through the bundle with the example as its state, block by block.
Stereo RunExample(const std::string& name, double rate, const Stereo& in, Transport t = {}) {
  // The output has its full length from the start, so a failed run still returns silence that
  // callers can index like a real result.
  Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.right.size())};
  auto renderer = MakePluginRenderer(QUIRNEL_BUNDLE_PATH, ReadExample(name), rate, static_cast<int>(kBlock));
  EXPECT_TRUE(renderer.Ok()) << name << ": " << (renderer ? "" : renderer.error().Message());
  // EXPECT_TRUE above records the failure but does not leave the function, and the renderer is
  // dereferenced below, so this return is needed.
  if (!renderer) return out;
  (*renderer)->SetTransport(t.tempo, t.playing);
  // One renderer takes all the blocks in order, so filter memories and LFO phases carry on across
  // block borders.
  for (size_t at = 0; at < in.left.size(); at += kBlock) {
    const size_t n = std::min(kBlock, in.left.size() - at);
    EXPECT_FALSE((*renderer)->Process(in.left.data() + at, in.right.data() + at, out.left.data() + at,
                                      out.right.data() + at, n));
  }
  return out;
}

// The angle comes from the frame index rather than a running sum, so rounding errors do not build
// up over a long signal.
std::vector<float> Sine(size_t frames, double frequency, double rate) {
  std::vector<float> v(frames);
  for (size_t i = 0; i < frames; ++i) {
    v[i] = static_cast<float>(0.5 * std::sin(2 * kPi * frequency * static_cast<double>(i) / rate));
  }
  return v;
}

std::vector<float> Constant(size_t frames, float value) { return std::vector<float>(frames, value); }

// Level of the part from frame `from` to the end; `from` must be smaller than the size, or the
// division has no valid count.
double Rms(const std::vector<float>& v, size_t from) {
  double sum = 0;
  for (size_t i = from; i < v.size(); ++i) sum += static_cast<double>(v[i]) * static_cast<double>(v[i]);
  return std::sqrt(sum / static_cast<double>(v.size() - from));
}

class AtEveryRate : public ::testing::TestWithParam<double> {
 protected:
  double Rate() const { return GetParam(); }
  // Rounds down to whole frames.
  size_t Seconds(double s) const { return static_cast<size_t>(s * Rate()); }
  // Frames since the start as a fraction of a cycle of `frequency`.
  double Phase(size_t frame, double frequency) const {
    // In cycles, from 0 up to but not including 1: frame 6000 at 48000 Hz and 4 Hz gives 0.5, the
    // middle of the cycle.
    return std::fmod(static_cast<double>(frame) * frequency / Rate(), 1.0);
  }
};

// Level of a sine through a filter, in dB relative to the input.
double GainAt(const char* example, double frequency, double rate) {
  // Half a second is rendered and only its second half measured, so the filter's settling at the
  // start stays out of the level. Input and output use the same window, which keeps a cut-off
  // cycle from shifting the ratio.
  const size_t frames = static_cast<size_t>(rate / 2);
  const std::vector<float> s = Sine(frames, frequency, rate);
  const Stereo out = RunExample(example, rate, {s, s});
  return 20 * std::log10(Rms(out.left, frames / 2) / Rms(s, frames / 2));
}

TEST_P(AtEveryRate, BiquadLowpassIsThreeDecibelsDownAtItsCutoff) {
  EXPECT_NEAR(GainAt("biquad_lowpass.qnl", 1000, Rate()), -3.01, 0.05);
  EXPECT_NEAR(GainAt("biquad_lowpass.qnl", 125, Rate()), 0.0, 0.05);
  // 4 kHz lies two octaves above the cutoff, where a second-order slope of 12 dB per octave gives
  // about -24 dB.
  EXPECT_LT(GainAt("biquad_lowpass.qnl", 4000, Rate()), -22.0);
}

TEST_P(AtEveryRate, BiquadHighpassIsThreeDecibelsDownAtItsCutoff) {
  EXPECT_NEAR(GainAt("biquad_highpass.qnl", 200, Rate()), -3.01, 0.05);
  EXPECT_NEAR(GainAt("biquad_highpass.qnl", 3200, Rate()), 0.0, 0.05);
  // The mirror of the low-pass: 50 Hz lies two octaves below the cutoff.
  EXPECT_LT(GainAt("biquad_highpass.qnl", 50, Rate()), -22.0);
}

TEST_P(AtEveryRate, SineTremoloFollowsItsLfoAtFourHertz) {
  const size_t frames = Seconds(0.75);
  const Stereo out = RunExample("tremolo_sine.qnl", Rate(), {Constant(frames, 1.0f), Constant(frames, 0.5f)});
  for (size_t i = 0; i < frames; ++i) {
    // The gain starts at 1 and falls to 1 - 0.8 = 0.2 at half a cycle. Both channels must show the
    // same gain at the same frame, so the LFO may advance only once per frame, not once per
    // channel.
    const double gain = 1 - 0.8 * (0.5 - 0.5 * std::cos(2 * kPi * Phase(i, 4)));
    ASSERT_NEAR(out.left[i], gain, 1e-5) << "frame " << i;
    ASSERT_NEAR(out.right[i], 0.5 * gain, 1e-5) << "frame " << i;
  }
}

TEST_P(AtEveryRate, AutopanKeepsThePowerAndSweepsOncePerTwoSeconds) {
  // Two seconds hold exactly one cycle of the 0.5 Hz sweep.
  const size_t frames = Seconds(2);
  const Stereo out = RunExample("autopan.qnl", Rate(), {Constant(frames, 0.5f), Constant(frames, 0.5f)});
  for (size_t i = 0; i < frames; ++i) {
    const double l = out.left[i], r = out.right[i];
    // The gains are a sine and a cosine of one angle, so their squares add up to 1 and the power
    // stays at 0.5 * 0.5 = 0.25.
    ASSERT_NEAR(l * l + r * r, 0.25, 1e-6) << "frame " << i;
    const double pan = 0.5 + 0.5 * std::sin(2 * kPi * Phase(i, 0.5));
    // At frame 0 pan is 0.5 and both sides get 0.5 * sin(pi / 4), about 0.354. The power check
    // above then fixes the size of the left side too.
    ASSERT_NEAR(r, 0.5 * std::sin(pan * kPi / 2), 1e-5) << "frame " << i;
  }
  // Right only a quarter of the way, left only at three quarters.
  EXPECT_NEAR(out.left[Seconds(0.5)], 0.0, 1e-4);
  EXPECT_NEAR(out.right[Seconds(1.5)], 0.0, 1e-4);
}

TEST_P(AtEveryRate, SyncedTremoloDipsOnEveryEighthNoteWhilePlaying) {
  const size_t frames = Seconds(1);
  const Stereo in{Constant(frames, 1.0f), Constant(frames, -0.5f)};
  const Stereo out = RunExample("tremolo_sync.qnl", Rate(), in, {150, true});
  // At 150 beats per minute an eighth note lasts 0.2 s: 5 per second.
  for (size_t i = 0; i < frames; ++i) {
    const double gain = 1 - 0.8 * (0.5 - 0.5 * std::cos(2 * kPi * Phase(i, 5)));
    ASSERT_NEAR(out.left[i], gain, 1e-5) << "frame " << i;
    ASSERT_NEAR(out.right[i], -0.5 * gain, 1e-5) << "frame " << i;
  }
  const Stereo stopped = RunExample("tremolo_sync.qnl", Rate(), in, {150, false});
  // Compared exactly, not within a tolerance: with the transport stopped the samples must pass
  // unchanged.
  EXPECT_EQ(stopped.left, in.left);
  EXPECT_EQ(stopped.right, in.right);
}

TEST_P(AtEveryRate, SyncedGateOpensForTheFirstHalfOfEveryEighthNote) {
  const size_t frames = Seconds(1);
  const Stereo in{Constant(frames, 0.25f), Constant(frames, 0.75f)};
  const Stereo out = RunExample("gate_sync.qnl", Rate(), in, {90, true});
  // At 90 beats per minute an eighth note lasts 1/3 s: 3 per second.
  for (size_t i = 0; i < frames; ++i) {
    const double p = Phase(i, 3);
    // One frame is at least 3 / 96000, about 3e-5 of a cycle, so the 1e-6 margin skips no more
    // than the frame on the edge itself. At 44100 Hz that is frame 7350 of each 14700.
    if (std::fabs(p - 0.5) < 1e-6 || p > 1 - 1e-6) continue;  // an edge may fall either way
    // The gate passes or mutes without scaling, and 0.25 and 0.75 are exact as floats, so equality
    // can be asked for.
    ASSERT_EQ(out.left[i], p < 0.5 ? 0.25f : 0.0f) << "frame " << i;
    ASSERT_EQ(out.right[i], p < 0.5 ? 0.75f : 0.0f) << "frame " << i;
  }
  const Stereo stopped = RunExample("gate_sync.qnl", Rate(), in, {90, false});
  EXPECT_EQ(stopped.left, in.left);
}

// The ramp runs from -1.5 to just under 1.5 to cover input beyond full scale too.
TEST_P(AtEveryRate, TanhSaturatorBendsTowardFullScale) {
  const size_t frames = 4000;
  std::vector<float> ramp(frames);
  for (size_t i = 0; i < frames; ++i)
    ramp[i] = static_cast<float>(-1.5 + 3.0 * static_cast<double>(i) / frames);
  const Stereo out = RunExample("tanh_saturator.qnl", Rate(), {ramp, ramp});
  for (size_t i = 0; i < frames; ++i) {
    // Input past full scale counts as full scale: 1.2 becomes 1 and must come out as 1, while 0.5
    // gives tanh(1.5) / tanh(3), about 0.91.
    const double x = std::fmax(-1.0, std::fmin(1.0, static_cast<double>(ramp[i])));
    ASSERT_NEAR(out.left[i], std::tanh(3 * x) / std::tanh(3.0), 1e-6) << "frame " << i;
    ASSERT_LE(std::fabs(out.right[i]), 1.0f);
  }
}

TEST_P(AtEveryRate, RingModulatorMultipliesByA440HertzSine) {
  const size_t frames = Seconds(1);
  const Stereo out =
      RunExample("ring_mod_sine.qnl", Rate(), {Constant(frames, 1.0f), Constant(frames, -0.5f)});
  int crossings = 0;
  for (size_t i = 1; i < frames; ++i) {
    // Zero counts as not negative, so a sample exactly on zero does not add a second crossing.
    if ((out.left[i - 1] < 0) != (out.left[i] < 0)) ++crossings;
    ASSERT_FLOAT_EQ(out.right[i], -0.5f * out.left[i]) << "frame " << i;
  }
  // A sine crosses zero twice a cycle, so 440 Hz gives 880 in one second; the margin covers the
  // ends of the signal.
  EXPECT_NEAR(crossings, 880, 2);
  // The left input is a constant 1, so the output is the modulating sine itself, with an RMS level
  // of 0.707.
  EXPECT_NEAR(Rms(out.left, 0), 1 / std::sqrt(2.0), 0.002);
}

INSTANTIATE_TEST_SUITE_P(Rates, AtEveryRate, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const ::testing::TestParamInfo<double>& p) {
                           // Test names allow no decimal point, so the rate is made an integer
                           // first: 44100Hz.
                           return std::to_string(static_cast<int>(p.param)) + "Hz";
                         });

}  // namespace
}  // namespace quirnel::cli
