// What `quirnel plot` measures: a script's magnitude response, computed from
// the audio that comes out of a renderer (normally the built plug-in bundle).
//
// A script that is linear and time-invariant is fully described by its
// impulse response, so its response is the FFT of that. Any other script
// (clippers, bit crushers, LFOs, sample holds) gets a stepped sine sweep
// instead: the level of each steady tone after the script, relative to
// before it. Which of the two applies is decided by running test signals
// through the script and checking superposition, scaling and a time shift.
#pragma once

#include <complex>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "renderer.h"

namespace quirnel::cli {

inline constexpr double kPlotRate = 48000;
inline constexpr int kPlotBlock = 512;
// Impulse responses are this long (2.7 s at 48 kHz), which holds ten
// repeats of a 250 ms echo.
inline constexpr size_t kImpulseFrames = 131072;
// Below this a level counts as silence and is drawn at the floor.
inline constexpr double kFloorDecibels = -200;

struct StereoSignal {
  std::vector<float> left, right;
};

// Makes a fresh renderer at kPlotRate for blocks of up to kPlotBlock frames,
// with the script installed and all of its variables at zero.
using RendererMaker = std::function<base::Result<std::unique_ptr<BlockRenderer>>()>;

// Runs `input` through a fresh renderer, block by block.
base::Result<StereoSignal> RenderSignal(const RendererMaker& make, const StereoSignal& input);

// The discrete Fourier transform, in place (X[k] = sum x[n] e^(-2 pi i k n / N)).
// Throws std::invalid_argument unless the size is a power of two.
void Fft(std::vector<std::complex<double>>& data);

struct ResponsePoint {
  double frequency = 0;  // Hz
  double decibels = 0;
};
using ResponseCurve = std::vector<ResponsePoint>;  // by rising frequency

// The magnitude response of an impulse response at `sampleRate`: the FFT
// of the response, zero-padded to a power of two, from the first bin above
// 0 Hz up to half the sample rate, in decibels (at least kFloorDecibels).
ResponseCurve MagnitudeResponse(std::span<const float> impulse_response, double sample_rate);

// The curve's level at `frequency`, interpolated linearly between its two
// nearest points; NaN outside the curve.
double DecibelsAt(const ResponseCurve& curve, double frequency);

struct LinearityVerdict {
  bool linear = false;          // superposition and scaling hold
  bool time_invariant = false;  // a delayed input gives the same output, delayed
  std::string reason;           // why not, for the user; empty when both hold
  bool Lti() const { return linear && time_invariant; }
};

// Decides with four stereo test signals of kCheckFrames frames.
inline constexpr size_t kCheckFrames = 9600;
base::Result<LinearityVerdict> CheckLinearity(const RendererMaker& make);

// One curve: how output channel `output` answers input channel `input`
// (0 left, 1 right).
struct ChannelCurve {
  std::string label;
  int input = 0;
  int output = 0;
  ResponseCurve curve;
};

// From an impulse on the left alone and one on the right alone: "left" and
// "right", and, when a channel leaks into the other above -120 dB, "left to
// right" and "right to left".
base::Result<std::vector<ChannelCurve>> ImpulseCurves(const RendererMaker& make);

// Stepped sine sweep: kSweepSteps tones, logarithmically spaced from 20 Hz to
// 20 kHz, each at kSweepAmplitude on both channels and each through a fresh
// renderer; the curve is the output's RMS level over a whole number of
// cycles after a 50 ms settling time, relative to the input's. "left" and
// "right".
inline constexpr int kSweepSteps = 61;
inline constexpr double kSweepAmplitude = 0.7;
base::Result<std::vector<ChannelCurve>> SweepCurves(const RendererMaker& make);

// The short signal whose waveforms the plot shows: a 150 Hz tone at 0.6 with
// a 3 kHz tone at 0.25 added on the left and subtracted on the right, for
// the first half of the time, then silence (so that tails and echoes show).
StereoSignal WaveformTestSignal(double seconds);

enum class ResponseMethod { kImpulse, kSweep };

struct ResponseOptions {
  bool force_sweep = false;
  // The waveforms' length; 0 picks it from what the script does (see
  // AutomaticWaveformSeconds).
  double waveform_seconds = 0.04;
};

// A window that shows what the script does: 0.6 s for a script that changes
// over time (a 4 Hz tremolo shows more than two periods); else twice the
// time its impulse response takes to fall 60 dB below its peak (the test
// signal sounds for the first half), from 40 ms up to 2 s.
base::Result<double> AutomaticWaveformSeconds(const RendererMaker& make, const LinearityVerdict& verdict);

struct ScriptResponse {
  ResponseMethod method = ResponseMethod::kImpulse;
  double waveform_seconds = 0;  // the waveforms' length used
  LinearityVerdict verdict;
  std::vector<ChannelCurve> curves;
  StereoSignal test_input, test_output;
};

// Checks linearity, then measures with the impulse or the sweep, and runs
// the waveform test signal.
base::Result<ScriptResponse> MeasureResponse(const RendererMaker& make, const ResponseOptions& options = {});

}  // namespace quirnel::cli
