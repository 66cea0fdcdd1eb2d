// The cookbook's larger effects (reverb, equaliser, ping-pong delay, FIR
// filter, stereo compressor) through the built bundle at the common rates:
// each measures at every rate as its header and the textbook describe it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "engine/script.h"
#include "example_file.h"
#include "renderer.h"

namespace quirnel::cli {
namespace {

constexpr size_t kBlock = 512;
constexpr double kPi = std::numbers::pi;

struct Stereo {
  std::vector<float> left, right;
};

// A parameter of the example, by its name, at a plain value.
struct Setting {
  std::string name;
  double plain;
};

struct Host {
  std::vector<Setting> settings;
  double tempo = 120;
};

// `in` through the bundle with the example as its state, block by block.
Stereo RunExample(const std::string& name, double rate, const Stereo& in, const Host& run = {}) {
  Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.right.size())};
  const std::string text = ReadExample(name);
  auto renderer = MakePluginRenderer(QUIRNEL_BUNDLE_PATH, text, rate, static_cast<int>(kBlock));
  EXPECT_TRUE(renderer.Ok()) << name << ": " << (renderer ? "" : renderer.error().Message());
  if (!renderer) return out;
  (*renderer)->SetTransport(run.tempo, false);
  const base::Result<Script> compiled = Compile(text);
  EXPECT_TRUE(compiled.Ok());
  if (!compiled) return out;
  for (const Setting& s : run.settings) {
    size_t slot = 0;
    while (slot < compiled->parameters.size() && compiled->parameters[slot].name != s.name) ++slot;
    EXPECT_LT(slot, compiled->parameters.size()) << s.name;
    if (slot == compiled->parameters.size()) return out;
    EXPECT_FALSE((*renderer)->SetParameter(slot, compiled->parameters[slot].Position(s.plain)));
  }
  for (size_t at = 0; at < in.left.size(); at += kBlock) {
    const size_t n = std::min(kBlock, in.left.size() - at);
    EXPECT_FALSE((*renderer)->Process(in.left.data() + at, in.right.data() + at, out.left.data() + at,
                                      out.right.data() + at, n));
  }
  return out;
}

std::vector<float> Sine(size_t frames, double frequency, double rate, double amplitude = 0.5) {
  std::vector<float> v(frames);
  for (size_t i = 0; i < frames; ++i) {
    v[i] = static_cast<float>(amplitude * std::sin(2 * kPi * frequency * static_cast<double>(i) / rate));
  }
  return v;
}

std::vector<float> Impulse(size_t frames, size_t at = 0) {
  std::vector<float> v(frames);
  if (at < v.size()) v[at] = 1;
  return v;
}

double Rms(const std::vector<float>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * static_cast<double>(v[i]);
  return std::sqrt(sum / static_cast<double>(to - from));
}

double Db(double ratio) { return 20 * std::log10(ratio); }

class AtEveryRate : public ::testing::TestWithParam<double> {
 protected:
  double Rate() const { return GetParam(); }
  size_t Seconds(double s) const { return static_cast<size_t>(std::lround(s * Rate())); }
};

// --- reverb ---

// The time the tail takes to fall by 60 dB, from a straight line fitted
// through its level (in 20 ms windows) from 5 to 35 dB below its loudest.
double DecayTime(const std::vector<float>& tail, double rate) {
  const size_t window = static_cast<size_t>(rate * 0.02);
  std::vector<double> level;
  for (size_t at = 1; at + window <= tail.size(); at += window)
    level.push_back(Db(Rms(tail, at, at + window)));
  size_t top = 0;
  for (size_t i = 0; i < level.size(); ++i) {
    if (level[i] > level[top]) top = i;
  }
  double n = 0, st = 0, sl = 0, stt = 0, stl = 0;
  for (size_t i = top; i < level.size() && level[i] >= level[top] - 35; ++i) {
    if (level[i] > level[top] - 5) continue;
    const double t = static_cast<double>(i) * 0.02;
    n += 1, st += t, sl += level[i], stt += t * t, stl += t * level[i];
  }
  const double slope = (n * stl - st * sl) / (n * stt - st * st);  // dB per second
  return -60 / slope;
}

// Without damping every comb falls 60 dB in ln(1000) / -ln(feedback) trips
// round its line: the tail's decay lies between the shortest comb's (1116
// samples at 44.1 kHz) and the longest's (1617, plus the spread of 23).
TEST_P(AtEveryRate, ReverbDecaysAsItsCombsAtEveryRoomSize) {
  for (double room : {0.0, 50.0}) {
    const double feedback = 0.7 + 0.28 * room / 100;
    const double trips = std::log(1000.0) / -std::log(feedback);
    const size_t frames = Seconds(2.5 * trips * 1640 / 44100);
    const Stereo out = RunExample("reverb.qnl", Rate(), {Impulse(frames), std::vector<float>(frames)},
                                  {{{"Room", room}, {"Damp", 0}}});
    for (const auto* side : {&out.left, &out.right}) {
      const double t60 = DecayTime(*side, Rate());
      EXPECT_GT(t60, 0.97 * trips * 1116 / 44100) << "room " << room;
      EXPECT_LT(t60, 1.03 * trips * 1640 / 44100) << "room " << room;
    }
  }
}

TEST_P(AtEveryRate, ReverbDampingShortensTheTailAndTheSidesDiffer) {
  const size_t frames = Seconds(1.5);
  const Stereo in{Impulse(frames), std::vector<float>(frames)};
  const Stereo bright = RunExample("reverb.qnl", Rate(), in, {{{"Damp", 0}}});
  const Stereo dark = RunExample("reverb.qnl", Rate(), in, {{{"Damp", 100}}});
  EXPECT_LT(Rms(dark.left, Seconds(0.5), frames), 0.5 * Rms(bright.left, Seconds(0.5), frames));
  // Two tails of about the same energy, from lines of different lengths.
  const double l = Rms(bright.left, 1, frames), r = Rms(bright.right, 1, frames);
  EXPECT_NEAR(Db(l / r), 0.0, 1.5);
  double product = 0;
  for (size_t i = 1; i < frames; ++i)
    product += static_cast<double>(bright.left[i]) * static_cast<double>(bright.right[i]);
  EXPECT_LT(std::fabs(product / static_cast<double>(frames - 1)) / (l * r), 0.3);
}

TEST_P(AtEveryRate, ReverbWithoutWetPassesTheInput) {
  const Stereo in{Sine(Seconds(0.2), 440, Rate()), Sine(Seconds(0.2), 660, Rate())};
  const Stereo out = RunExample("reverb.qnl", Rate(), in, {{{"Wet", 0}}});
  EXPECT_EQ(out.left, in.left);
  EXPECT_EQ(out.right, in.right);
}

// --- three-band equaliser ---

// The response of one of the cookbook's biquads at `frequency`, in dB,
// worked out from its coefficients as the cookbook gives them.
double RbjGain(int kind, double f0, double gain_db, double frequency, double rate) {
  const double a = std::pow(10, gain_db / 40), w = 2 * kPi * f0 / rate, c = std::cos(w);
  double b0, b1, b2, a0, a1, a2;
  if (kind == 1) {  // peak, Q = 1
    const double alpha = std::sin(w) / 2;
    b0 = 1 + alpha * a, b1 = -2 * c, b2 = 1 - alpha * a;
    a0 = 1 + alpha / a, a1 = -2 * c, a2 = 1 - alpha / a;
  } else {  // shelves, S = 1
    const double root = 2 * std::sqrt(a) * std::sin(w) / std::sqrt(2.0);
    const double s = kind == 0 ? 1 : -1;  // low or high
    b0 = a * ((a + 1) - s * (a - 1) * c + root);
    b1 = s * 2 * a * ((a - 1) - s * (a + 1) * c);
    b2 = a * ((a + 1) - s * (a - 1) * c - root);
    a0 = (a + 1) + s * (a - 1) * c + root;
    a1 = -s * 2 * ((a - 1) + s * (a + 1) * c);
    a2 = (a + 1) + s * (a - 1) * c - root;
  }
  const std::complex<double> z = std::polar(1.0, -2 * kPi * frequency / rate);
  return Db(std::abs((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z)));
}

TEST_P(AtEveryRate, EqualiserGainsAreThoseOfTheCookbookBiquads) {
  struct Case {
    double low, mid, high;
  };
  for (const Case& c : {Case{6, -9, 4}, Case{-12, 12, -3}}) {
    for (double frequency : {50.0, 200.0, 1000.0, 4000.0, 12000.0}) {
      const size_t frames = Seconds(0.5);
      const std::vector<float> in = Sine(frames, frequency, Rate());
      const Stereo out =
          RunExample("eq3.qnl", Rate(), {in, in}, {{{"Low", c.low}, {"Mid", c.mid}, {"High", c.high}}});
      const double expected = RbjGain(0, 200, c.low, frequency, Rate()) +
                              RbjGain(1, 1000, c.mid, frequency, Rate()) +
                              RbjGain(2, 4000, c.high, frequency, Rate());
      for (const auto* side : {&out.left, &out.right}) {
        EXPECT_NEAR(Db(Rms(*side, frames / 2, frames) / Rms(in, frames / 2, frames)), expected, 0.02)
            << frequency << " Hz, bands " << c.low << " " << c.mid << " " << c.high;
      }
    }
  }
}

TEST_P(AtEveryRate, EqualiserAtZeroDecibelsIsFlat) {
  const Stereo in{Sine(Seconds(0.1), 3000, Rate()), Sine(Seconds(0.1), 90, Rate())};
  const Stereo out = RunExample("eq3.qnl", Rate(), in, {{{"Low", 0}, {"Mid", 0}, {"High", 0}}});
  for (size_t i = 0; i < in.left.size(); ++i) {
    ASSERT_NEAR(out.left[i], in.left[i], 1e-6) << "frame " << i;
    ASSERT_NEAR(out.right[i], in.right[i], 1e-6) << "frame " << i;
  }
}

// --- ping-pong delay ---

// The delay's output for an impulse on the left is silence but for echoes
// `length` frames apart, alternating from the left, each Feedback times the
// one before, and the dry impulse.
void ExpectEchoes(const Stereo& out, size_t length, double feedback, double mix) {
  double echo = mix * 0.5;  // both inputs go in at half their level
  for (size_t i = 0; i < out.left.size(); ++i) {
    const size_t bounce = i % length == 0 ? i / length : 0;
    const float dry = i == 0 ? static_cast<float>(1 - mix) : 0.0f;
    const float expected = bounce ? static_cast<float>(echo * std::pow(feedback, bounce - 1)) : 0.0f;
    ASSERT_FLOAT_EQ(out.left[i], bounce % 2 == 1 ? expected : dry) << "frame " << i;
    ASSERT_FLOAT_EQ(out.right[i], bounce && bounce % 2 == 0 ? expected : 0.0f) << "frame " << i;
  }
}

TEST_P(AtEveryRate, PingPongEchoesTwoSecondsApartFromSideToSide) {
  const size_t frames = Seconds(6.5);
  const Stereo out = RunExample("pingpong_delay.qnl", Rate(), {Impulse(frames), std::vector<float>(frames)},
                                {{{"Time", 2000}, {"Feedback", 50}, {"Mix", 40}}});
  ExpectEchoes(out, Seconds(2), 0.5, 0.4);
}

TEST_P(AtEveryRate, PingPongFollowsTheTempoUpToTwoSeconds) {
  struct Case {
    double note;  // the option of Sync
    double tempo;
    double seconds;
  };
  // A dotted eighth at 100 beats per minute; a whole note at 30, 8 s, stops at 2 s.
  for (const Case& c : {Case{5, 100, 0.45}, Case{1, 30, 2}}) {
    const size_t frames = Seconds(3.5 * c.seconds);
    const Host run{{{"Sync", c.note}, {"Feedback", 80}, {"Mix", 100}}, c.tempo};
    const Stereo out =
        RunExample("pingpong_delay.qnl", Rate(), {Impulse(frames), std::vector<float>(frames)}, run);
    ExpectEchoes(out, Seconds(c.seconds), 0.8, 1.0);
  }
}

// --- FIR low-pass ---

// The values in the table `Taps` of the script's text.
std::vector<double> TableOf(const std::string& text) {
  std::vector<double> taps;
  size_t at = text.find('(', text.find("Taps :"));
  const size_t end = text.find(')', at);
  while (at < end) {
    char* next = nullptr;
    taps.push_back(std::strtod(text.c_str() + at + 1, &next));
    at = text.find(',', static_cast<size_t>(next - text.c_str()));
    if (at > end) break;
  }
  return taps;
}

TEST(FirLowpass, TableIsABlackmanWindowedSincAtAnEighthOfTheRateWithItsResponse) {
  const std::vector<double> taps = TableOf(ReadExample("fir_lowpass.qnl"));
  ASSERT_EQ(taps.size(), 63u);
  const double m = 62, n1 = 64;
  std::vector<double> design;
  double sum = 0;
  for (int i = 0; i <= 62; ++i) {
    const double x = i - m / 2;
    const double sinc = x == 0 ? 0.25 : std::sin(2 * kPi * 0.125 * x) / (kPi * x);
    const double window =
        0.42 - 0.5 * std::cos(2 * kPi * (i + 1) / n1) + 0.08 * std::cos(4 * kPi * (i + 1) / n1);
    design.push_back(sinc * window);
    sum += sinc * window;
  }
  double total = 0;
  for (size_t i = 0; i < taps.size(); ++i) {
    EXPECT_NEAR(taps[i], design[i] / sum, 1e-10) << "tap " << i;
    EXPECT_EQ(taps[i], taps[taps.size() - 1 - i]) << "tap " << i;
    total += taps[i];
  }
  EXPECT_NEAR(total, 1.0, 1e-9);
  // The response the header promises, as a fraction of the sample rate.
  const auto response = [&](double f) {
    std::complex<double> h = 0;
    for (size_t i = 0; i < taps.size(); ++i)
      h += taps[i] * std::polar(1.0, -2 * kPi * f * static_cast<double>(i));
    return Db(std::abs(h));
  };
  for (double f = 0; f <= 0.08; f += 0.001) EXPECT_NEAR(response(f), 0.0, 0.01) << f;
  EXPECT_NEAR(response(0.125), -6.02, 0.01);
  for (double f = 0.18; f <= 0.5; f += 0.001) EXPECT_LT(response(f), -75.0) << f;
}

TEST_P(AtEveryRate, FirImpulseResponseIsItsTable) {
  const std::vector<double> taps = TableOf(ReadExample("fir_lowpass.qnl"));
  const size_t frames = 300, right_at = 100;
  const Stereo out = RunExample("fir_lowpass.qnl", Rate(), {Impulse(frames), Impulse(frames, right_at)});
  for (size_t i = 0; i < frames; ++i) {
    const float left = i < taps.size() ? static_cast<float>(taps[i]) : 0.0f;
    const float right =
        i >= right_at && i - right_at < taps.size() ? static_cast<float>(taps[i - right_at]) : 0.0f;
    ASSERT_EQ(out.left[i], left) << "frame " << i;
    ASSERT_EQ(out.right[i], right) << "frame " << i;
  }
}

// --- stereo compressor ---

TEST_P(AtEveryRate, CompressorTurnsBothSidesDownAlike) {
  const size_t frames = Seconds(0.5);
  const Stereo in{Sine(frames, 110, Rate(), 0.9), Sine(frames, 1750, Rate(), 0.05)};
  const Stereo out = RunExample("compressor.qnl", Rate(), in);
  double deepest = 0;
  for (size_t i = 0; i < frames; ++i) {
    if (std::fabs(in.left[i]) < 1e-3f || std::fabs(in.right[i]) < 1e-3f) continue;
    const double left = out.left[i] / in.left[i], right = out.right[i] / in.right[i];
    ASSERT_NEAR(left / right, 1.0, 1e-6) << "frame " << i;
    deepest = std::min(deepest, Db(left));
  }
  // The louder side, 19 dB over the threshold at its peaks, drives the gain.
  EXPECT_LT(deepest, -8.0);
}

TEST_P(AtEveryRate, CompressorReachesItsRatioWithItsAttackAndRelease) {
  // A level of -6 dB for 0.5 s, then of -26 dB: 14 dB over the threshold of
  // -20 dB at a ratio of 4 asks for 10.5 dB less, reached and let go of as
  // one-pole smoothers of 10 and 100 ms go.
  const size_t loud = Seconds(0.5), frames = Seconds(1);
  std::vector<float> level(frames, 0.5f);
  for (size_t i = loud; i < frames; ++i) level[i] = 0.05f;
  const Stereo out = RunExample("compressor.qnl", Rate(), {level, level}, {{{"Makeup", 3}}});
  const double target = (Db(0.5f) + 20) * 0.75;
  const double attack = std::exp(-1 / (0.010 * Rate())), release = std::exp(-1 / (0.100 * Rate()));
  const double held = target * (1 - std::pow(attack, static_cast<double>(loud)));
  for (size_t i : {size_t{0}, Seconds(0.01), Seconds(0.05), loud - 1, loud + Seconds(0.1), frames - 1}) {
    const double reduction = i < loud ? target * (1 - std::pow(attack, static_cast<double>(i + 1)))
                                      : held * std::pow(release, static_cast<double>(i - loud + 1));
    EXPECT_NEAR(Db(out.left[i] / level[i]), 3 - reduction, 1e-4) << "frame " << i;
    EXPECT_EQ(out.left[i], out.right[i]) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, AtEveryRate, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const ::testing::TestParamInfo<double>& p) {
                           return std::to_string(static_cast<int>(p.param)) + "Hz";
                         });

}  // namespace
}  // namespace quirnel::cli
