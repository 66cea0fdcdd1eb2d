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

double toDecibels(double magnitude) {
  if (!(magnitude > 0)) return kFloorDecibels;
  return std::max(kFloorDecibels, 20 * std::log10(magnitude));
}

std::vector<float> noise(size_t frames, uint32_t seed, float amplitude) {
  std::vector<float> v(frames);
  uint32_t state = 2654435761u * (seed + 1);
  for (float& x : v) {
    state = state * 1664525u + 1013904223u;
    x = amplitude * (static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f);
  }
  return v;
}

std::vector<float> tone(size_t frames, double frequency, double amplitude) {
  std::vector<float> v(frames);
  for (size_t i = 0; i < frames; ++i) {
    v[i] = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / kPlotRate));
  }
  return v;
}

stereoSignal scaled(const stereoSignal& s, float factor) {
  stereoSignal out = s;
  for (auto* channel : {&out.left, &out.right}) {
    for (float& x : *channel) x *= factor;
  }
  return out;
}

stereoSignal sum(const stereoSignal& a, const stereoSignal& b) {
  stereoSignal out = a;
  for (size_t i = 0; i < out.left.size(); ++i) {
    out.left[i] += b.left[i];
    out.right[i] += b.right[i];
  }
  return out;
}

stereoSignal delayed(const stereoSignal& s, size_t frames) {
  stereoSignal out{std::vector<float>(s.left.size()), std::vector<float>(s.right.size())};
  std::copy(s.left.begin(), s.left.end() - static_cast<ptrdiff_t>(frames),
            out.left.begin() + static_cast<ptrdiff_t>(frames));
  std::copy(s.right.begin(), s.right.end() - static_cast<ptrdiff_t>(frames),
            out.right.begin() + static_cast<ptrdiff_t>(frames));
  return out;
}

double peak(const stereoSignal& s) {
  double p = 0;
  for (const auto* channel : {&s.left, &s.right}) {
    for (float x : *channel) p = std::max(p, std::fabs(static_cast<double>(x)));
  }
  return p;
}

// The largest difference between `got` from frame `from` on and `want`
// from frame `wantFrom` on, relative to want's peak (at least 1e-3).
double relativeError(const stereoSignal& got, const stereoSignal& want, size_t from = 0,
                     size_t wantFrom = 0) {
  double worst = 0;
  const size_t n = got.left.size() - from;
  for (size_t i = 0; i < n; ++i) {
    worst = std::max(worst, std::fabs(static_cast<double>(got.left[from + i]) -
                                      static_cast<double>(want.left[wantFrom + i])));
    worst = std::max(worst, std::fabs(static_cast<double>(got.right[from + i]) -
                                      static_cast<double>(want.right[wantFrom + i])));
  }
  return worst / std::max(peak(want), 1e-3);
}

// Single-precision output of double arithmetic: a linear script agrees with
// itself to about 1e-7 of its level; anything beyond this is the script.
constexpr double kTolerance = 1e-4;
constexpr size_t kShift = 1013;  // frames; odd, so it also catches holds and counters

}  // namespace

base::Result<stereoSignal> renderSignal(const rendererMaker& make, const stereoSignal& input) {
  base::Result<std::unique_ptr<blockRenderer>> renderer = make();
  if (!renderer) return renderer.error();
  stereoSignal out{std::vector<float>(input.left.size()), std::vector<float>(input.right.size())};
  const auto block = static_cast<size_t>(kPlotBlock);
  for (size_t at = 0; at < input.left.size(); at += block) {
    const size_t n = std::min(block, input.left.size() - at);
    if (base::Error err = (*renderer)->process(input.left.data() + at, input.right.data() + at,
                                               out.left.data() + at, out.right.data() + at, n)) {
      return err;
    }
  }
  return out;
}

void fft(std::vector<std::complex<double>>& data) {
  const size_t n = data.size();
  if (!std::has_single_bit(n)) throw std::invalid_argument("fft size is not a power of two");
  // Bit-reversed order, then butterflies of doubling span.
  for (size_t i = 1, j = 0; i < n; ++i) {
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
        const std::complex<double> a = data[start + k];
        const std::complex<double> b = data[start + k + span / 2] * w;
        data[start + k] = a + b;
        data[start + k + span / 2] = a - b;
      }
    }
  }
}

responseCurve magnitudeResponse(std::span<const float> impulseResponse, double sampleRate) {
  const size_t n = std::bit_ceil(std::max<size_t>(impulseResponse.size(), 1024));
  std::vector<std::complex<double>> bins(n);
  for (size_t i = 0; i < impulseResponse.size(); ++i) bins[i] = static_cast<double>(impulseResponse[i]);
  fft(bins);
  responseCurve curve;
  curve.reserve(n / 2);
  for (size_t k = 1; k <= n / 2; ++k) {
    curve.push_back(
        {sampleRate * static_cast<double>(k) / static_cast<double>(n), toDecibels(std::abs(bins[k]))});
  }
  return curve;
}

double decibelsAt(const responseCurve& curve, double frequency) {
  auto above = std::lower_bound(curve.begin(), curve.end(), frequency,
                                [](const responsePoint& p, double f) { return p.frequency < f; });
  if (above == curve.end()) return std::numeric_limits<double>::quiet_NaN();
  if (above->frequency == frequency) return above->decibels;
  if (above == curve.begin()) return std::numeric_limits<double>::quiet_NaN();
  const responsePoint& below = *(above - 1);
  const double t = (frequency - below.frequency) / (above->frequency - below.frequency);
  return below.decibels + t * (above->decibels - below.decibels);
}

base::Result<linearityVerdict> checkLinearity(const rendererMaker& make) {
  const stereoSignal a{noise(kCheckFrames, 1, 0.3f), noise(kCheckFrames, 2, 0.3f)};
  const stereoSignal b{tone(kCheckFrames, 1234.5, 0.3), noise(kCheckFrames, 3, 0.3f)};
  auto ya = renderSignal(make, a);
  if (!ya) return ya.error();
  auto yb = renderSignal(make, b);
  if (!yb) return yb.error();
  auto ySum = renderSignal(make, sum(a, b));
  if (!ySum) return ySum.error();
  auto yScaled = renderSignal(make, scaled(a, 2.5f));
  if (!yScaled) return yScaled.error();
  auto yDelayed = renderSignal(make, delayed(a, kShift));
  if (!yDelayed) return yDelayed.error();

  linearityVerdict verdict;
  const double superposition = relativeError(*ySum, sum(*ya, *yb));
  const double scaling = relativeError(*yScaled, scaled(*ya, 2.5f));
  const double shift = relativeError(*yDelayed, *ya, kShift, 0);
  verdict.linear = superposition <= kTolerance && scaling <= kTolerance;
  verdict.timeInvariant = shift <= kTolerance;
  // The errors are relative to the expected output's peak; shown in percent.
  if (superposition > kTolerance) {
    verdict.reason =
        base::Sprintf("not linear: the output of a sum of two signals is %.1f%% off the sum of their outputs",
                      100 * superposition);
  } else if (scaling > kTolerance) {
    verdict.reason = base::Sprintf(
        "not linear: the output of a 2.5 times louder signal is %.1f%% off 2.5 times the output",
        100 * scaling);
  } else if (!verdict.timeInvariant) {
    verdict.reason = base::Sprintf(
        "not time-invariant: the output of a delayed signal is %.1f%% off the delayed output", 100 * shift);
  }
  return verdict;
}

base::Result<std::vector<channelCurve>> impulseCurves(const rendererMaker& make) {
  std::vector<channelCurve> curves;
  std::vector<channelCurve> cross;
  const char* names[2] = {"left", "right"};
  for (int input = 0; input < 2; ++input) {
    stereoSignal impulse{std::vector<float>(kImpulseFrames), std::vector<float>(kImpulseFrames)};
    (input == 0 ? impulse.left : impulse.right)[0] = 1.0f;
    auto response = renderSignal(make, impulse);
    if (!response) return response.error();
    for (int output = 0; output < 2; ++output) {
      const std::vector<float>& samples = output == 0 ? response->left : response->right;
      channelCurve c{input == output ? names[input] : base::Sprintf("%s to %s", names[input], names[output]),
                     input, output, magnitudeResponse(samples, kPlotRate)};
      if (input == output) {
        curves.push_back(std::move(c));
      } else if (std::any_of(c.curve.begin(), c.curve.end(),
                             [](const responsePoint& p) { return p.decibels > -120; })) {
        cross.push_back(std::move(c));
      }
    }
  }
  for (channelCurve& c : cross) curves.push_back(std::move(c));
  return curves;
}

base::Result<std::vector<channelCurve>> sweepCurves(const rendererMaker& make) {
  std::vector<channelCurve> curves{{"left", 0, 0, {}}, {"right", 1, 1, {}}};
  const size_t settle = static_cast<size_t>(kPlotRate / 20);
  for (int step = 0; step < kSweepSteps; ++step) {
    const double frequency = 20 * std::pow(1000.0, static_cast<double>(step) / (kSweepSteps - 1));
    // A whole number of cycles, at least 100 ms.
    const double cycles = std::ceil(0.1 * frequency);
    const auto window = static_cast<size_t>(std::lround(cycles * kPlotRate / frequency));
    const std::vector<float> sine = tone(settle + window, frequency, kSweepAmplitude);
    auto out = renderSignal(make, {sine, sine});
    if (!out) return out.error();
    double in = 0, left = 0, right = 0;
    for (size_t i = settle; i < sine.size(); ++i) {
      in += static_cast<double>(sine[i]) * static_cast<double>(sine[i]);
      left += static_cast<double>(out->left[i]) * static_cast<double>(out->left[i]);
      right += static_cast<double>(out->right[i]) * static_cast<double>(out->right[i]);
    }
    curves[0].curve.push_back({frequency, toDecibels(std::sqrt(left / in))});
    curves[1].curve.push_back({frequency, toDecibels(std::sqrt(right / in))});
  }
  return curves;
}

stereoSignal waveformTestSignal(double seconds) {
  const auto frames = static_cast<size_t>(std::max(1.0, std::round(seconds * kPlotRate)));
  const std::vector<float> low = tone(frames, 150, 0.6);
  const std::vector<float> high = tone(frames, 3000, 0.25);
  stereoSignal s{low, low};
  for (size_t i = 0; i < frames; ++i) {
    s.left[i] += high[i];
    s.right[i] -= high[i];
    if (i >= frames / 2) s.left[i] = s.right[i] = 0;
  }
  return s;
}

base::Result<scriptResponse> measureResponse(const rendererMaker& make, const responseOptions& options) {
  scriptResponse response;
  auto verdict = checkLinearity(make);
  if (!verdict) return verdict.error();
  response.verdict = *verdict;
  response.method = verdict->lti() && !options.forceSweep ? responseMethod::impulse : responseMethod::sweep;
  auto curves = response.method == responseMethod::impulse ? impulseCurves(make) : sweepCurves(make);
  if (!curves) return curves.error();
  response.curves = std::move(curves).value();
  response.testInput = waveformTestSignal(options.waveformSeconds);
  auto output = renderSignal(make, response.testInput);
  if (!output) return output.error();
  response.testOutput = std::move(output).value();
  return response;
}

}  // namespace quirnel::cli
