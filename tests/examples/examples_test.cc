// The cookbook in examples/: every script compiles, and a short test signal
// through the script processor (block by block, as a host sends it) gives the
// result that each script's header promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/script.h"
#include "example_file.h"
#include "renderer.h"

namespace quirnel::cli {
namespace {

constexpr double kRate = 48000;
constexpr size_t kBlock = 512;

struct Stereo {
  std::vector<float> left, right;
};

// A declared parameter of an example moved to a plain value.
struct Setting {
  size_t slot;
  double plain;
};

// Runs `in` through the processor with the example installed, from fresh
// state, with its parameters at their defaults or as `settings` put them.
Stereo RunExample(const std::string& name, const Stereo& in, const std::vector<Setting>& settings = {}) {
  Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.right.size())};
  auto renderer = MakeProcessorRenderer(ReadExample(name), kRate, static_cast<int>(kBlock));
  EXPECT_TRUE(renderer.Ok()) << name << ": " << (renderer ? "" : renderer.error().Message());
  if (!renderer) return out;
  // A running transport, for the scripts that follow the song.
  (*renderer)->SetTransport(120, true);
  const base::Result<Script> compiled = Compile(ReadExample(name));
  for (const Setting& s : settings) {
    EXPECT_FALSE((*renderer)->SetParameter(s.slot, compiled->parameters.at(s.slot).Position(s.plain)));
  }
  for (size_t at = 0; at < in.left.size(); at += kBlock) {
    size_t n = std::min(kBlock, in.left.size() - at);
    EXPECT_FALSE((*renderer)->Process(in.left.data() + at, in.right.data() + at, out.left.data() + at,
                                      out.right.data() + at, n));
  }
  return out;
}

std::vector<float> Sine(size_t frames, double frequency, double amplitude, double offset = 0) {
  std::vector<float> v(frames);
  for (size_t i = 0; i < frames; ++i) {
    v[i] = static_cast<float>(
        offset + amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate));
  }
  return v;
}

std::vector<float> Constant(size_t frames, float value) { return std::vector<float>(frames, value); }

std::vector<float> Noise(size_t frames, int seed, float amplitude) {
  std::vector<float> v(frames);
  uint32_t state = 2654435761u * static_cast<uint32_t>(seed + 1);
  for (float& x : v) {
    state = state * 1664525u + 1013904223u;
    x = amplitude * (static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f);
  }
  return v;
}

double Peak(const std::vector<float>& v, size_t from = 0) {
  double p = 0;
  for (size_t i = from; i < v.size(); ++i) p = std::max(p, std::fabs(static_cast<double>(v[i])));
  return p;
}

double Mean(const std::vector<float>& v, size_t from) {
  double sum = 0;
  for (size_t i = from; i < v.size(); ++i) sum += static_cast<double>(v[i]);
  return sum / static_cast<double>(v.size() - from);
}

// Level of a sine in the steady part of a signal, relative to amplitude 1.
double Rms(const std::vector<float>& v, size_t from) {
  double sum = 0;
  for (size_t i = from; i < v.size(); ++i) sum += static_cast<double>(v[i]) * static_cast<double>(v[i]);
  return std::sqrt(sum / static_cast<double>(v.size() - from));
}

double Decibels(double ratio) { return 20 * std::log10(ratio); }

// Every cookbook script compiles and turns loud noise into finite samples
// that are not the input passed through by a fault.
class EveryExample : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryExample, CompilesAndGivesFiniteOutput) {
  const std::string text = ReadExample(GetParam());
  base::Result<Script> compiled = Compile(text);
  ASSERT_TRUE(compiled.Ok()) << compiled.error().Message();
  const Stereo in{Noise(20000, 1, 0.9f), Noise(20000, 2, 0.9f)};
  const Stereo out = RunExample(GetParam(), in);
  for (size_t i = 0; i < out.left.size(); ++i) {
    ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << "frame " << i;
    ASSERT_LE(std::fabs(out.left[i]), 4.0f) << "frame " << i;
  }
  // A script that faults on every sample would hand the input back; each of
  // these changes at least part of the signal.
  EXPECT_NE(out.left, in.left);
  EXPECT_NE(out.right, in.right);
}

TEST_P(EveryExample, StartsWithAHeaderThatNamesItsSettings) {
  const std::string text = ReadExample(GetParam());
  ASSERT_EQ(text.rfind("// ", 0), 0u) << "no header comment";
  const std::string header = text.substr(0, text.find("\n\n", text.find("Edit")));
  EXPECT_NE(header.find("Edit"), std::string::npos) << "the header does not say what to edit";
  // Declared parameters are settings the header names; then there is
  // nothing to assign.
  const base::Result<Script> compiled = Compile(text);
  ASSERT_TRUE(compiled.Ok());
  if (!compiled->parameters.empty()) {
    for (const ParameterDeclaration& p : compiled->parameters) {
      EXPECT_NE(header.find(p.name), std::string::npos) << "the header does not name " << p.name;
    }
    return;
  }
  // Or the setting is a constant (a table of taps, say).
  const size_t edit = header.find("Edit ");
  const std::string named = header.substr(edit + 5, header.find_first_of(" \n", edit + 5) - edit - 5);
  if (text.find("\nconst\n") != std::string::npos &&
      text.find("\n  " + named + " ", text.find("\nconst\n")) != std::string::npos) {
    return;
  }
  // The settings the header names are assigned at the top of the body.
  std::istringstream lines(text);
  bool in_body = false, assigns_a_setting = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "begin") {
      in_body = true;
    } else if (in_body) {
      const size_t assign = line.find(" := ");
      assigns_a_setting = assign != std::string::npos && line.rfind("  ", 0) == 0 &&
                          header.find("Edit " + line.substr(2, assign - 2)) != std::string::npos;
      break;
    }
  }
  EXPECT_TRUE(assigns_a_setting) << "the first statement does not set a setting the header names";
}

constexpr const char* kCookbook[] = {"gain.qnl",
                                     "hard_clip.qnl",
                                     "soft_clip.qnl",
                                     "dc_blocker.qnl",
                                     "lowpass.qnl",
                                     "highpass.qnl",
                                     "bitcrush.qnl",
                                     "downsample.qnl",
                                     "delay.qnl",
                                     "tremolo_square.qnl",
                                     "tremolo_triangle.qnl",
                                     "ring_mod.qnl",
                                     "width.qnl",
                                     "biquad_lowpass.qnl",
                                     "biquad_highpass.qnl",
                                     "tremolo_sine.qnl",
                                     "autopan.qnl",
                                     "tremolo_sync.qnl",
                                     "gate_sync.qnl",
                                     "tanh_saturator.qnl",
                                     "ring_mod_sine.qnl",
                                     "reverb.qnl",
                                     "eq3.qnl",
                                     "pingpong_delay.qnl",
                                     "fir_lowpass.qnl",
                                     "compressor.qnl"};

// A new script in examples/ needs a row here (and a test of what it does:
// those that read host values are tested at several rates in
// host_examples_test.cc, the larger effects in cookbook_effects_test.cc).
TEST(Cookbook, EveryScriptInTheFolderIsTested) {
  std::set<std::string> listed(std::begin(kCookbook), std::end(kCookbook));
  listed.insert("default.qnl");  // the plug-in's own default, tested with the processor
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(QUIRNEL_EXAMPLES_DIR)) {
    if (entry.path().extension() == ".qnl") found.insert(entry.path().filename().string());
  }
  EXPECT_EQ(found, listed);
}

INSTANTIATE_TEST_SUITE_P(Cookbook, EveryExample, ::testing::ValuesIn(kCookbook),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '_');
                           return name;
                         });

TEST(GainExample, ScalesEverySampleByItsDecibels) {
  const Stereo in{Noise(3000, 3, 0.8f), Sine(3000, 440, 0.6)};
  for (const double db : {-6.0, 0.0, 12.0, -24.0}) {
    SCOPED_TRACE(db);
    const Stereo out = RunExample("gain.qnl", in, {{0, db}});
    const double factor = std::pow(10.0, db / 20);
    for (size_t i = 0; i < in.left.size(); ++i) {
      ASSERT_FLOAT_EQ(out.left[i], static_cast<float>(factor * static_cast<double>(in.left[i]))) << i;
      ASSERT_FLOAT_EQ(out.right[i], static_cast<float>(factor * static_cast<double>(in.right[i]))) << i;
    }
  }
  // The default is -6 dB, about one half.
  EXPECT_NEAR(Peak(RunExample("gain.qnl", in).right), 0.501187 * Peak(in.right), 1e-6);
}

TEST(HardClipExample, CutsAtTheThresholdAndPassesQuieterSamples) {
  const Stereo in{Sine(4800, 100, 0.9), Sine(4800, 100, 0.3)};
  const Stereo out = RunExample("hard_clip.qnl", in);
  EXPECT_FLOAT_EQ(static_cast<float>(Peak(out.left)), 0.5f);
  for (size_t i = 0; i < in.left.size(); ++i) {
    const float expected = std::clamp(in.left[i], -0.5f, 0.5f);
    ASSERT_FLOAT_EQ(out.left[i], expected) << i;
    ASSERT_FLOAT_EQ(out.right[i], in.right[i]) << i;  // below the threshold
  }
}

TEST(SoftClipExample, QuietIsAmplifiedLoudStaysBelowOneAndTheCurveIsSmooth) {
  // A ramp from -1 to 1 on the left traces the whole curve.
  std::vector<float> ramp(2001);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(-1.0 + static_cast<double>(i) / 1000);
  const Stereo out = RunExample("soft_clip.qnl", {ramp, Constant(ramp.size(), 0.01f)});
  // Small signal gain 1.5 * Drive = 3.
  EXPECT_NEAR(out.right[0], 0.03, 1e-4);
  EXPECT_NEAR(Peak(out.left), 1.0, 1e-6);
  for (size_t i = 1; i < ramp.size(); ++i) {
    ASSERT_GE(out.left[i], out.left[i - 1]) << "not monotonic at " << i;
    ASSERT_FLOAT_EQ(out.left[i], -out.left[ramp.size() - 1 - i]) << "not odd at " << i;
  }
  // No corner: around the knee (x = 0.5 in, 1.0 into the curve) neighbouring
  // steps differ by little.
  for (size_t i = 1; i + 1 < ramp.size(); ++i) {
    const double bend =
        static_cast<double>((out.left[i + 1] - out.left[i]) - (out.left[i] - out.left[i - 1]));
    ASSERT_LT(std::fabs(bend), 1e-4) << "corner at " << i;
  }
}

TEST(DcBlockerExample, RemovesAnOffsetAndKeepsTheTone) {
  const size_t frames = 48000;
  const Stereo in{Sine(frames, 1000, 0.25, 0.5), Constant(frames, -0.3f)};
  const Stereo out = RunExample("dc_blocker.qnl", in);
  const size_t settled = 24000;  // after 0.5 s, far longer than the 1/(1-R) = 200-frame time constant
  EXPECT_NEAR(Mean(in.left, settled), 0.5, 1e-3);
  EXPECT_NEAR(Mean(out.left, settled), 0.0, 1e-3);
  EXPECT_NEAR(Peak(out.right, settled), 0.0, 1e-4);
  EXPECT_NEAR(Decibels(Rms(out.left, settled) / (0.25 / std::sqrt(2.0))), 0.0, 0.1);
}

// A steady sine through the filter, as its level change in decibels.
double SineGain(const std::string& example, double frequency) {
  const size_t frames = 24000;
  const Stereo out = RunExample(example, {Sine(frames, frequency, 0.5), Sine(frames, frequency, 0.5)});
  EXPECT_FLOAT_EQ(static_cast<float>(Rms(out.left, 12000)), static_cast<float>(Rms(out.right, 12000)));
  return Decibels(Rms(out.left, 12000) / Rms(Sine(frames, frequency, 0.5), 12000));
}

struct FilterCase {
  const char* example;
  double frequency;
  double expected_db;
  double tolerance;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.example; }
};

class FilterExample : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterExample, SineLevelMatchesTheDesign) {
  const FilterCase& c = GetParam();
  EXPECT_NEAR(SineGain(c.example, c.frequency), c.expected_db, c.tolerance)
      << c.example << " at " << c.frequency;
}

INSTANTIATE_TEST_SUITE_P(OnePole, FilterExample,
                         ::testing::Values(FilterCase{"lowpass.qnl", 50, -0.01, 0.02},
                                           FilterCase{"lowpass.qnl", 1000, -3.01, 0.05},
                                           FilterCase{"lowpass.qnl", 10000, -19.43, 0.05},
                                           FilterCase{"highpass.qnl", 20, -14.15, 0.05},
                                           FilterCase{"highpass.qnl", 100, -3.04, 0.05},
                                           FilterCase{"highpass.qnl", 5000, -0.06, 0.05}));

TEST(LowpassExample, TheCutoffKnobMovesTheMinusThreeDecibelPoint) {
  for (const double cutoff : {100.0, 5000.0}) {
    SCOPED_TRACE(cutoff);
    const Stereo in{Sine(48000, cutoff, 1.0), Sine(48000, cutoff / 10, 1.0)};
    const Stereo out = RunExample("lowpass.qnl", in, {{0, cutoff}});
    EXPECT_NEAR(Decibels(Rms(out.left, 24000) / Rms(in.left, 24000)), -3.01, 0.05);
    EXPECT_NEAR(Decibels(Rms(out.right, 24000) / Rms(in.right, 24000)), -0.04, 0.05);
  }
}

TEST(HighpassExample, ConstantInputDiesAway) {
  const Stereo out = RunExample("highpass.qnl", {Constant(48000, 0.7f), Constant(48000, -0.7f)});
  EXPECT_NEAR(out.left[0], 0.7 * 0.987079, 1e-6);  // the step passes at first
  EXPECT_LT(Peak(out.left, 24000), 1e-5);
  EXPECT_LT(Peak(out.right, 24000), 1e-5);
}

TEST(BitcrushExample, TruncatesToEighthsTowardZero) {
  const Stereo in{Noise(5000, 4, 1.0f), Sine(5000, 300, 0.9)};
  const Stereo out = RunExample("bitcrush.qnl", in);
  for (size_t i = 0; i < in.left.size(); ++i) {
    for (auto [x, y] : {std::pair{in.left[i], out.left[i]}, std::pair{in.right[i], out.right[i]}}) {
      const double steps = static_cast<double>(y) * 8;
      ASSERT_EQ(steps, std::round(steps)) << "frame " << i << " not a multiple of 1/8";
      ASSERT_EQ(y, static_cast<float>(std::trunc(static_cast<double>(x) * 8) / 8)) << "frame " << i;
      ASSERT_LE(std::fabs(y), std::fabs(x)) << "frame " << i;
    }
  }
}

TEST(DownsampleExample, HoldsTheFirstSampleOfEveryFourFrames) {
  const Stereo in{Noise(2000, 5, 0.8f), Noise(2000, 6, 0.8f)};
  const Stereo out = RunExample("downsample.qnl", in);
  for (size_t i = 0; i < in.left.size(); ++i) {
    const size_t held = i - i % 4;
    ASSERT_EQ(out.left[i], in.left[held]) << "frame " << i;
    ASSERT_EQ(out.right[i], in.right[held]) << "frame " << i;
  }
}

TEST(DelayExample, RepeatsAnImpulseEveryQuarterSecondAtHalfTheLevel) {
  const size_t length = 12000;
  Stereo in{Constant(4 * length + 100, 0.0f), Constant(4 * length + 100, 0.0f)};
  in.left[0] = 1.0f;
  in.right[10] = -0.8f;
  const Stereo out = RunExample("delay.qnl", in);
  // Half dry, then half of each echo: Mix, Mix * Feedback, Mix * Feedback^2 ...
  const std::vector<std::pair<size_t, float>> left = {
      {0, 0.5f}, {length, 0.5f}, {2 * length, 0.25f}, {3 * length, 0.125f}, {4 * length, 0.0625f}};
  for (size_t i = 0; i < out.left.size(); ++i) {
    float expected_left = 0, expected_right = 0;
    for (auto [at, level] : left) {
      if (i == at) expected_left = level;
      if (i == at + 10) expected_right = -0.8f * level;
    }
    ASSERT_FLOAT_EQ(out.left[i], expected_left) << "left frame " << i;
    ASSERT_FLOAT_EQ(out.right[i], expected_right) << "right frame " << i;
  }
}

TEST(DelayExample, TimeFeedbackAndMixFollowTheirKnobs) {
  Stereo in{Constant(20000, 0.0f), Constant(20000, 0.0f)};
  in.left[0] = 1.0f;
  // 62.5 ms is 3000 frames; all wet, each echo at 80 %.
  const Stereo out = RunExample("delay.qnl", in, {{0, 62.5}, {1, 80}, {2, 100}});
  for (size_t i = 0; i < 13000; ++i) {
    const float expected =
        i == 0 ? 0.0f : (i % 3000 == 0 ? static_cast<float>(std::pow(0.8, i / 3000 - 1)) : 0.0f);
    ASSERT_FLOAT_EQ(out.left[i], expected) << i;
  }
}

// The gain that a tremolo applies at frame i, seen on a constant input.
struct TremoloCase {
  const char* example;
  double (*gain)(double phase);
  std::vector<Setting> settings;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const TremoloCase& c, std::ostream* os) { *os << c.example; }
};

class TremoloExample : public ::testing::TestWithParam<TremoloCase> {};

TEST_P(TremoloExample, FollowsItsLfoAtFourHertz) {
  const size_t frames = 36000;  // three LFO cycles of 12000 frames
  const Stereo out =
      RunExample(GetParam().example, {Constant(frames, 1.0f), Constant(frames, 0.5f)}, GetParam().settings);
  for (size_t i = 0; i < frames; ++i) {
    const double phase = std::fmod(static_cast<double>(i) * 4 / kRate, 1.0);
    // Phase steps of 1/12000 accumulate rounding; frames right at an edge
    // may fall either way.
    if (std::fabs(phase - 0.5) < 1e-6 || phase < 1e-6 || phase > 1 - 1e-6) continue;
    ASSERT_NEAR(out.left[i], GetParam().gain(phase), 1e-4) << "frame " << i;
    ASSERT_NEAR(out.right[i], 0.5 * GetParam().gain(phase), 1e-4) << "frame " << i;
  }
}

constexpr const char* kTremoloNames[] = {"Square", "Triangle", "TriangleAsSquare", "TriangleAsSine"};

INSTANTIATE_TEST_SUITE_P(
    Lfo, TremoloExample,
    ::testing::Values(
        TremoloCase{"tremolo_square.qnl", [](double p) { return p < 0.5 ? 1.0 : 0.2; }, {}},
        TremoloCase{
            "tremolo_triangle.qnl", [](double p) { return 1 - 0.8 * (p < 0.5 ? 2 * p : 2 - 2 * p); }, {}},
        // The triangle tremolo's Shape choice: Square, then Sine at 50 %.
        TremoloCase{"tremolo_triangle.qnl", [](double p) { return p < 0.5 ? 1.0 : 0.2; }, {{2, 1}}},
        TremoloCase{"tremolo_triangle.qnl",
                    [](double p) { return 1 - 0.5 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * p)); },
                    {{2, 2}, {1, 50}}}),
    [](const ::testing::TestParamInfo<TremoloCase>& param) {
      return std::string(kTremoloNames[param.index]);
    });

TEST(RingModExample, MultipliesByA440HertzSineOfAmplitudeOne) {
  const size_t frames = 48000;
  const Stereo out = RunExample("ring_mod.qnl", {Constant(frames, 1.0f), Constant(frames, -0.5f)});
  EXPECT_NEAR(Peak(out.left), 1.0, 0.01);
  int crossings = 0;
  for (size_t i = 1; i < frames; ++i) {
    if ((out.left[i - 1] < 0) != (out.left[i] < 0)) ++crossings;
    ASSERT_FLOAT_EQ(out.right[i], -0.5f * out.left[i]) << "channels use different carriers at " << i;
  }
  EXPECT_NEAR(crossings, 880, 2);  // two per cycle, one second
  // A sine of amplitude 1 has an RMS of 1 / sqrt(2).
  EXPECT_NEAR(Rms(out.left, 0), 1 / std::sqrt(2.0), 0.005);
}

TEST(WidthExample, ScalesTheSideByOneAndAHalfOneFrameLate) {
  const Stereo in{Noise(3000, 7, 0.5f), Noise(3000, 8, 0.5f)};
  const Stereo out = RunExample("width.qnl", in);
  EXPECT_EQ(out.left[0], 0.0f);
  EXPECT_EQ(out.right[0], 0.0f);
  for (size_t i = 1; i < in.left.size(); ++i) {
    const double l = static_cast<double>(in.left[i - 1]), r = static_cast<double>(in.right[i - 1]);
    const double mid = (l + r) / 2, side = (l - r) / 2;
    ASSERT_NEAR(out.left[i], mid + 1.5 * side, 1e-6) << "frame " << i;
    ASSERT_NEAR(out.right[i], mid - 1.5 * side, 1e-6) << "frame " << i;
  }
  // A mono input has no side: it comes out unchanged, one frame late.
  const std::vector<float> mono = Noise(500, 9, 0.5f);
  const Stereo same = RunExample("width.qnl", {mono, mono});
  for (size_t i = 1; i < mono.size(); ++i) {
    ASSERT_FLOAT_EQ(same.left[i], mono[i - 1]);
    ASSERT_FLOAT_EQ(same.right[i], mono[i - 1]);
  }
}

}  // namespace
}  // namespace quirnel::cli
