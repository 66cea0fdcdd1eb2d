/*
 * Measures what a script does to sound by rendering test signals through renderers that the
 * caller's maker supplies. MeasureResponse leads: CheckLinearity decides whether an impulse
 * describes the script completely, then either ImpulseCurves or SweepCurves produces the level
 * curves, and a short two-tone signal is rendered for the waveform panels. Every signal goes
 * through RenderSignal, which makes a new renderer each time, so no state of one measurement
 * reaches the next. An error from the maker or from a block ends the whole measurement and is
 * passed up unchanged.
 */
#include "plot_response.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "base/format.h"

namespace quirnel::cli {
namespace {

double ToDecibels(double magnitude) {
  // Catches 0, whose logarithm is minus infinity, and NaN as well, since neither is greater than
  // 0.
  if (!(magnitude > 0)) return kFloorDecibels;
  return std::max(kFloorDecibels, 20 * std::log10(magnitude));
}

// Repeatable noise: the same seed gives the same samples, so verdicts do not vary from run to run.
// The state wraps modulo 2^32 by design.
std::vector<float> Noise(size_t frames, uint32_t seed, float amplitude) {
  std::vector<float> v(frames);
  uint32_t state = 2654435761u * (seed + 1);
  for (float& x : v) {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly. Divided by 2^23 they run from 0 to just under 2, so
    // the sample lies from -amplitude to just under +amplitude.
    x = amplitude * (static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f);
  }
  return v;
}

std::vector<float> Tone(size_t frames, double frequency, double amplitude) {
  std::vector<float> v(frames);
  for (size_t i = 0; i < frames; ++i) {
    // The phase comes from the frame index, not from a running sum, so long tones do not drift. A
    // tone starts at 0.
    v[i] = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / kPlotRate));
  }
  return v;
}

StereoSignal Scaled(const StereoSignal& s, float factor) {
  StereoSignal out = s;
  for (auto* channel : {&out.left, &out.right}) {
    for (float& x : *channel) x *= factor;
  }
  return out;
}

// `b` must be at least as long as `a`, and the left length counts for both channels.
StereoSignal Sum(const StereoSignal& a, const StereoSignal& b) {
  StereoSignal out = a;
  for (size_t i = 0; i < out.left.size(); ++i) {
    out.left[i] += b.left[i];
    out.right[i] += b.right[i];
  }
  return out;
}

// Keeps the length: the first `frames` samples are silent and as many fall off the end. `frames`
// must not exceed the signal's length.
StereoSignal Delayed(const StereoSignal& s, size_t frames) {
  StereoSignal out{std::vector<float>(s.left.size()), std::vector<float>(s.right.size())};
  std::copy(s.left.begin(), s.left.end() - static_cast<ptrdiff_t>(frames),
            out.left.begin() + static_cast<ptrdiff_t>(frames));
  std::copy(s.right.begin(), s.right.end() - static_cast<ptrdiff_t>(frames),
            out.right.begin() + static_cast<ptrdiff_t>(frames));
  return out;
}

double Peak(const StereoSignal& s) {
  double p = 0;
  for (const auto* channel : {&s.left, &s.right}) {
    for (float x : *channel) p = std::max(p, std::fabs(static_cast<double>(x)));
  }
  return p;
}

// The largest difference between `got` from frame `from` on and `want`
// from frame `want_from` on, relative to want's peak (at least 1e-3).
double RelativeError(const StereoSignal& got, const StereoSignal& want, size_t from = 0,
                     size_t want_from = 0) {
  // The worst single sample of either channel counts, so a short click is not averaged away. The
  // lower bound on the divisor keeps a nearly silent expected output from turning tiny rounding
  // differences into large errors.
  double worst = 0;
  const size_t n = got.left.size() - from;
  for (size_t i = 0; i < n; ++i) {
    worst = std::max(worst, std::fabs(static_cast<double>(got.left[from + i]) -
                                      static_cast<double>(want.left[want_from + i])));
    worst = std::max(worst, std::fabs(static_cast<double>(got.right[from + i]) -
                                      static_cast<double>(want.right[want_from + i])));
  }
  return worst / std::max(Peak(want), 1e-3);
}

// Single-precision output of double arithmetic: a linear script agrees with
// itself to about 1e-7 of its level; anything beyond this is the script.
constexpr double kTolerance = 1e-4;
constexpr size_t kShift = 1013;  // frames; odd, so it also catches holds and counters

}  // namespace

// Feeds the signal block by block, as a host would, and returns an output of the same length; what
// would sound after the end of the input is not captured. Both channels must be equally long.
base::Result<StereoSignal> RenderSignal(const RendererMaker& make, const StereoSignal& input) {
  base::Result<std::unique_ptr<BlockRenderer>> renderer = make();
  if (!renderer) return renderer.error();
  StereoSignal out{std::vector<float>(input.left.size()), std::vector<float>(input.right.size())};
  const auto block = static_cast<size_t>(kPlotBlock);
  for (size_t at = 0; at < input.left.size(); at += block) {
    // The last block is shorter when the length is not a multiple of the block size.
    const size_t n = std::min(block, input.left.size() - at);
    if (base::Error err = (*renderer)->Process(input.left.data() + at, input.right.data() + at,
                                               out.left.data() + at, out.right.data() + at, n)) {
      return err;
    }
  }
  return out;
}

// In-place forward transform without scaling. The size must be a power of two; 0 is refused too,
// and a size of 1 is left unchanged.
void Fft(std::vector<std::complex<double>>& data) {
  const size_t n = data.size();
  if (!std::has_single_bit(n)) throw std::invalid_argument("fft size is not a power of two");
  // Bit-reversed order, then butterflies of doubling span.
  for (size_t i = 1, j = 0; i < n; ++i) {
    // j counts upwards with its bits mirrored, carrying from the top bit down: for n = 8 it runs
    // 4, 2, 6, 1 as i runs 1, 2, 3, 4. Swapping only when i < j exchanges each pair once; a second
    // swap would undo it.
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (size_t span = 2; span <= n; span <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(span);
    for (size_t start = 0; start < n; start += span) {
      for (size_t k = 0; k < span / 2; ++k) {
        // The twiddle from the angle directly, not by repeated rotation, so
        // large transforms do not drift.
        const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
        // Both inputs are copied before either slot is overwritten.
        const std::complex<double> a = data[start + k];
        const std::complex<double> b = data[start + k + span / 2] * w;
        data[start + k] = a + b;
        data[start + k + span / 2] = a - b;
      }
    }
  }
}

ResponseCurve MagnitudeResponse(std::span<const float> impulse_response, double sample_rate) {
  // Padded with zeros to a power of two, as Fft demands, and to at least 1024 points, which at 48
  // kHz puts the points 46.875 Hz apart or closer.
  const size_t n = std::bit_ceil(std::max<size_t>(impulse_response.size(), 1024));
  std::vector<std::complex<double>> bins(n);
  for (size_t i = 0; i < impulse_response.size(); ++i) bins[i] = static_cast<double>(impulse_response[i]);
  Fft(bins);
  ResponseCurve curve;
  curve.reserve(n / 2);
  // Bin 0 is left out, because 0 Hz has no place on a logarithmic axis; the last bin is half the
  // sample rate. Without scaling, a unit impulse passed unchanged gives 0 dB in every bin.
  // Frequencies come out ascending, which DecibelsAt relies on.
  for (size_t k = 1; k <= n / 2; ++k) {
    curve.push_back(
        {sample_rate * static_cast<double>(k) / static_cast<double>(n), ToDecibels(std::abs(bins[k]))});
  }
  return curve;
}

// Interpolates between the two neighbouring points, linearly in frequency and decibels: 100 Hz
// between points at 93.75 and 140.625 Hz takes 6.25 / 46.875, or about 13%, of the step. Outside
// the curve, or for an empty one, the result is NaN.
double DecibelsAt(const ResponseCurve& curve, double frequency) {
  auto above = std::lower_bound(curve.begin(), curve.end(), frequency,
                                [](const ResponsePoint& p, double f) { return p.frequency < f; });
  if (above == curve.end()) return std::numeric_limits<double>::quiet_NaN();
  if (above->frequency == frequency) return above->decibels;
  if (above == curve.begin()) return std::numeric_limits<double>::quiet_NaN();
  const ResponsePoint& below = *(above - 1);
  const double t = (frequency - below.frequency) / (above->frequency - below.frequency);
  return below.decibels + t * (above->decibels - below.decibels);
}

// Compares renders of related signals: a sum, three scaled copies and a delayed copy must give the
// sum, the scaled and the delayed output. The verdict covers only the tested signals and levels.
base::Result<LinearityVerdict> CheckLinearity(const RendererMaker& make) {
  // The two channels carry different noise, so that an effect which depends on how they relate has
  // something to act on.
  const StereoSignal a{Noise(kCheckFrames, 1, 0.3f), Noise(kCheckFrames, 2, 0.3f)};
  const StereoSignal b{Tone(kCheckFrames, 1234.5, 0.3), Noise(kCheckFrames, 3, 0.3f)};
  auto ya = RenderSignal(make, a);
  if (!ya) return ya.error();
  auto yb = RenderSignal(make, b);
  if (!yb) return yb.error();
  auto y_sum = RenderSignal(make, Sum(a, b));
  if (!y_sum) return y_sum.error();
  // Louder, and quieter down to -60 dBFS (0.3 / 300): a level-dependent
  // effect (a gate, an expander, a soft clipper) differs from the scaled
  // output at one of them even where it passes the loud signal unchanged.
  struct Level {
    float factor;
    const char* said;
  };
  constexpr Level kLevels[] = {{2.5f, "a 2.5 times louder signal"},
                               {0.1f, "a signal at -30 dBFS"},
                               {1.0f / 300.0f, "a signal at -60 dBFS"}};
  double scaling = 0;
  const char* scaling_said = kLevels[0].said;
  for (const Level& level : kLevels) {
    auto y_level = RenderSignal(make, Scaled(a, level.factor));
    if (!y_level) return y_level.error();
    const double off = RelativeError(*y_level, Scaled(*ya, level.factor));
    // Keeps the worst level, so that the reason names the one with the largest error.
    if (off > scaling) {
      scaling = off;
      scaling_said = level.said;
    }
  }
  auto y_delayed = RenderSignal(make, Delayed(a, kShift));
  if (!y_delayed) return y_delayed.error();

  LinearityVerdict verdict;
  const double superposition = RelativeError(*y_sum, Sum(*ya, *yb));
  // Frame 1013 of the delayed output is held against frame 0 of the plain one, and so on to the
  // end; the frames before that have no counterpart and are not compared.
  const double shift = RelativeError(*y_delayed, *ya, kShift, 0);
  verdict.linear = superposition <= kTolerance && scaling <= kTolerance;
  verdict.time_invariant = shift <= kTolerance;
  // The errors are relative to the expected output's peak; shown in percent.
  if (superposition > kTolerance) {
    verdict.reason =
        base::Sprintf("not linear: the output of a sum of two signals is %.1f%% off the sum of their outputs",
                      100 * superposition);
  } else if (scaling > kTolerance) {
    verdict.reason = base::Sprintf("not linear: the output of %s is %.1f%% off the output scaled alike",
                                   scaling_said, 100 * scaling);
  } else if (!verdict.time_invariant) {
    verdict.reason = base::Sprintf(
        "not time-invariant: the output of a delayed signal is %.1f%% off the delayed output", 100 * shift);
  }
  return verdict;
}

// Sends a unit impulse into one input at a time, so each output shows what that input alone
// contributes. The direct curves come first, left then right, followed by the cross curves.
base::Result<std::vector<ChannelCurve>> ImpulseCurves(const RendererMaker& make) {
  std::vector<ChannelCurve> curves;
  std::vector<ChannelCurve> cross;
  const char* names[2] = {"left", "right"};
  for (int input = 0; input < 2; ++input) {
    StereoSignal impulse{std::vector<float>(kImpulseFrames), std::vector<float>(kImpulseFrames)};
    (input == 0 ? impulse.left : impulse.right)[0] = 1.0f;
    auto response = RenderSignal(make, impulse);
    if (!response) return response.error();
    for (int output = 0; output < 2; ++output) {
      const std::vector<float>& samples = output == 0 ? response->left : response->right;
      ChannelCurve c{input == output ? names[input] : base::Sprintf("%s to %s", names[input], names[output]),
                     input, output, MagnitudeResponse(samples, kPlotRate)};
      if (input == output) {
        // A path from one side to the other is kept only if it rises above -120 dB somewhere;
        // channels that stay apart would otherwise add empty curves and legend entries.
        curves.push_back(std::move(c));
      } else if (std::any_of(c.curve.begin(), c.curve.end(),
                             [](const ResponsePoint& p) { return p.decibels > -120; })) {
        cross.push_back(std::move(c));
      }
    }
  }
  for (ChannelCurve& c : cross) curves.push_back(std::move(c));
  return curves;
}

// Measures each frequency with its own renderer and the same sine in both inputs, so the channels'
// contributions are not separated as they are for impulses.
base::Result<std::vector<ChannelCurve>> SweepCurves(const RendererMaker& make) {
  std::vector<ChannelCurve> curves{{"left", 0, 0, {}}, {"right", 1, 1, {}}};
  // The first 50 ms are rendered but not measured, which leaves out the onset of filters and
  // envelopes.
  const size_t settle = static_cast<size_t>(kPlotRate / 20);
  for (int step = 0; step < kSweepSteps; ++step) {
    // Equal ratios from 20 Hz to 20 kHz, evenly spaced on the logarithmic axis.
    const double frequency = 20 * std::pow(1000.0, static_cast<double>(step) / (kSweepSteps - 1));
    // A whole number of cycles, at least 100 ms.
    const double cycles = std::ceil(0.1 * frequency);
    // 25 Hz takes ceil(2.5) = 3 cycles, which is 5760 frames or 120 ms at 48 kHz. A cut-off cycle
    // would make the energy depend on the phase.
    const auto window = static_cast<size_t>(std::lround(cycles * kPlotRate / frequency));
    const std::vector<float> sine = Tone(settle + window, frequency, kSweepAmplitude);
    auto out = RenderSignal(make, {sine, sine});
    if (!out) return out.error();
    double in = 0, left = 0, right = 0;
    for (size_t i = settle; i < sine.size(); ++i) {
      in += static_cast<double>(sine[i]) * static_cast<double>(sine[i]);
      // The sums hold all energy of the output, so harmonics that a distorting script adds count
      // towards the level at this frequency.
      left += static_cast<double>(out->left[i]) * static_cast<double>(out->left[i]);
      right += static_cast<double>(out->right[i]) * static_cast<double>(out->right[i]);
    }
    // Input and output are summed over the same frames, so their number cancels out and an
    // unchanged sine reads 0 dB.
    curves[0].curve.push_back({frequency, ToDecibels(std::sqrt(left / in))});
    curves[1].curve.push_back({frequency, ToDecibels(std::sqrt(right / in))});
  }
  return curves;
}

// A low and a high tone for the first half, silence for the second, where a tail can be seen. At
// least one frame is made, so the panels never get an empty signal.
StereoSignal WaveformTestSignal(double seconds) {
  const auto frames = static_cast<size_t>(std::max(1.0, std::round(seconds * kPlotRate)));
  const std::vector<float> low = Tone(frames, 150, 0.6);
  const std::vector<float> high = Tone(frames, 3000, 0.25);
  StereoSignal s{low, low};
  for (size_t i = 0; i < frames; ++i) {
    // The high tone has opposite signs in the two channels: their sum holds only the low tone and
    // their difference only the high one, which makes mixing between the channels visible. The
    // peak stays within 0.85.
    s.left[i] += high[i];
    s.right[i] -= high[i];
    if (i >= frames / 2) s.left[i] = s.right[i] = 0;
  }
  return s;
}

// Picks a length whose silent second half is about as long as the script's tail.
base::Result<double> AutomaticWaveformSeconds(const RendererMaker& make, const LinearityVerdict& verdict) {
  // A script that changes over time has no single impulse response to measure, so it gets a fixed
  // length.
  if (!verdict.time_invariant) return 0.6;
  constexpr double kLongest = 2.0;
  // Half of the longest picture is enough, as the result is doubled below.
  const auto frames = static_cast<size_t>(kLongest / 2 * kPlotRate);
  StereoSignal impulse{std::vector<float>(frames), std::vector<float>(frames)};
  impulse.left[0] = impulse.right[0] = 0.5f;
  auto response = RenderSignal(make, impulse);
  if (!response) return response.error();
  float peak = 0;
  for (const std::vector<float>* channel : {&response->left, &response->right}) {
    for (float v : *channel) peak = std::max(peak, std::fabs(v));
  }
  size_t last = 0;
  for (const std::vector<float>* channel : {&response->left, &response->right}) {
    for (size_t i = 0; i < channel->size(); ++i) {
      // The last frame above a thousandth of the peak, 60 dB down, in either channel. For a silent
      // output nothing exceeds 0, so `last` stays 0 and the shortest length results.
      if (std::fabs((*channel)[i]) > peak * 1e-3f) last = std::max(last, i);
    }
  }
  // A tail that ends at frame 11999 gives 2 * 12000 / 48000 = 0.5 s at 48 kHz; the bounds are 40
  // ms and 2 s.
  return std::clamp(2.0 * static_cast<double>(last + 1) / kPlotRate, 0.04, kLongest);
}

base::Result<ScriptResponse> MeasureResponse(const RendererMaker& make, const ResponseOptions& options) {
  ScriptResponse response;
  // Runs even when a sweep is forced, because the verdict also supplies the reason and the
  // automatic waveform length.
  auto verdict = CheckLinearity(make);
  if (!verdict) return verdict.error();
  response.verdict = *verdict;
  response.method =
      verdict->Lti() && !options.force_sweep ? ResponseMethod::kImpulse : ResponseMethod::kSweep;
  auto curves = response.method == ResponseMethod::kImpulse ? ImpulseCurves(make) : SweepCurves(make);
  if (!curves) return curves.error();
  response.curves = std::move(curves).value();
  response.waveform_seconds = options.waveform_seconds;
  // 0 or less asks for the automatic length; the one actually used is stored, so that callers can
  // report it.
  if (response.waveform_seconds <= 0) {
    auto automatic = AutomaticWaveformSeconds(make, *verdict);
    if (!automatic) return automatic.error();
    response.waveform_seconds = *automatic;
  }
  response.test_input = WaveformTestSignal(response.waveform_seconds);
  auto output = RenderSignal(make, response.test_input);
  if (!output) return output.error();
  response.test_output = std::move(output).value();
  return response;
}

}  // namespace quirnel::cli
