// quirnel plot: the response computation (FFT, magnitude, interpolation,
// the linear/time-invariant decision, impulse and sweep curves) and the
// command, with the cookbook scripts running in the built plug-in bundle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "plot_drawing.h"
#include "plot_response.h"
#include "png_file.h"
#include "renderer.h"
#include "support/file_size_limit.h"

namespace quirnel::cli {
namespace {

namespace fs = std::filesystem;

std::string ExamplePath(const std::string& name) { return std::string(QUIRNEL_EXAMPLES_DIR) + "/" + name; }

std::string ReadExample(const std::string& name) {
  std::ifstream file(ExamplePath(name), std::ios::binary);
  EXPECT_TRUE(file) << "cannot open examples/" << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The script in the bundle, exactly as the plot command runs it.
RendererMaker BundleMaker(const std::string& example) {
  return [text = ReadExample(example)] {
    return MakePluginRenderer(QUIRNEL_BUNDLE_PATH, text, kPlotRate, kPlotBlock);
  };
}

const ChannelCurve* FindCurve(const std::vector<ChannelCurve>& curves, const std::string& label) {
  for (const ChannelCurve& c : curves) {
    if (c.label == label) return &c;
  }
  ADD_FAILURE() << "no curve " << label;
  return nullptr;
}

TEST(Fft, MatchesTheDefinitionOnRandomData) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1, 1);
  for (size_t n : {1u, 2u, 4u, 8u, 64u, 256u}) {
    SCOPED_TRACE(n);
    std::vector<std::complex<double>> data(n);
    for (auto& x : data) x = {value(random), value(random)};
    std::vector<std::complex<double>> expected(n);
    for (size_t k = 0; k < n; ++k) {
      for (size_t i = 0; i < n; ++i) {
        expected[k] += data[i] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * i) /
                                                     static_cast<double>(n));
      }
    }
    Fft(data);
    for (size_t k = 0; k < n; ++k) {
      ASSERT_NEAR(data[k].real(), expected[k].real(), 1e-9) << "bin " << k;
      ASSERT_NEAR(data[k].imag(), expected[k].imag(), 1e-9) << "bin " << k;
    }
  }
}

TEST(Fft, RefusesSizesThatAreNotPowersOfTwo) {
  for (size_t n : {0u, 3u, 6u, 1000u}) {
    std::vector<std::complex<double>> data(n);
    EXPECT_THROW(Fft(data), std::invalid_argument) << n;
  }
}

TEST(MagnitudeResponse, OfSimpleImpulseResponses) {
  const std::vector<float> unit = {1.0f};
  const ResponseCurve flat = MagnitudeResponse(unit, 48000);
  ASSERT_EQ(flat.size(), 512u);  // padded to 1024: bins 1..512
  EXPECT_DOUBLE_EQ(flat.front().frequency, 48000.0 / 1024);
  EXPECT_DOUBLE_EQ(flat.back().frequency, 24000.0);
  for (const ResponsePoint& p : flat) ASSERT_NEAR(p.decibels, 0.0, 1e-9);

  // A two-tap average: 0 dB at DC, -3.01 dB at a quarter of the rate, nothing at Nyquist.
  const std::vector<float> average = {0.5f, 0.5f};
  const ResponseCurve smooth = MagnitudeResponse(average, 48000);
  EXPECT_NEAR(DecibelsAt(smooth, 12000), 20 * std::log10(std::sqrt(0.5)), 1e-9);
  EXPECT_EQ(DecibelsAt(smooth, 24000), kFloorDecibels);

  // Longer responses get a longer transform: 3000 samples -> 4096.
  EXPECT_EQ(MagnitudeResponse(std::vector<float>(3000, 0.0f), 48000).size(), 2048u);
}

TEST(DecibelsAt, InterpolatesBetweenPointsAndIsNanOutside) {
  const ResponseCurve curve = {{100, -10}, {200, -20}, {400, 0}};
  EXPECT_DOUBLE_EQ(DecibelsAt(curve, 100), -10);
  EXPECT_DOUBLE_EQ(DecibelsAt(curve, 150), -15);
  EXPECT_DOUBLE_EQ(DecibelsAt(curve, 300), -10);
  EXPECT_DOUBLE_EQ(DecibelsAt(curve, 400), 0);
  EXPECT_TRUE(std::isnan(DecibelsAt(curve, 99)));
  EXPECT_TRUE(std::isnan(DecibelsAt(curve, 401)));
}

// The one-pole low-pass is designed for -3.01 dB at 1 kHz (see its header);
// its impulse response through the bundle must show that on both channels.
TEST(ScriptResponse, LowpassExampleIsThreeDecibelsDownAtItsCutoff) {
  base::Result<ScriptResponse> response = MeasureResponse(BundleMaker("lowpass.qnl"));
  ASSERT_TRUE(response.Ok()) << response.error().Message();
  EXPECT_EQ(response->method, ResponseMethod::kImpulse);
  ASSERT_EQ(response->curves.size(), 2u);  // no leak between the channels
  for (const char* channel : {"left", "right"}) {
    SCOPED_TRACE(channel);
    const ChannelCurve* c = FindCurve(response->curves, channel);
    ASSERT_TRUE(c);
    EXPECT_NEAR(DecibelsAt(c->curve, 1000), -3.01, 0.05);
    EXPECT_NEAR(DecibelsAt(c->curve, 20), 0.0, 0.01);
    EXPECT_NEAR(DecibelsAt(c->curve, 10000), -19.43, 0.05);
    // A one-pole low-pass only falls.
    for (size_t i = 1; i < c->curve.size(); ++i)
      ASSERT_LE(c->curve[i].decibels, c->curve[i - 1].decibels + 1e-9);
  }
}

struct VerdictCase {
  const char* example;
  bool linear;
  bool time_invariant;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.example; }
};

class LinearityOfExample : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(LinearityOfExample, IsDecidedFromTestSignals) {
  base::Result<LinearityVerdict> verdict = CheckLinearity(BundleMaker(GetParam().example));
  ASSERT_TRUE(verdict.Ok()) << verdict.error().Message();
  EXPECT_EQ(verdict->linear, GetParam().linear) << verdict->reason;
  if (GetParam().linear) {
    EXPECT_EQ(verdict->time_invariant, GetParam().time_invariant) << verdict->reason;
  }
  EXPECT_EQ(verdict->reason.empty(), verdict->Lti());
}

INSTANTIATE_TEST_SUITE_P(
    Cookbook, LinearityOfExample,
    ::testing::Values(VerdictCase{"default.qnl", true, true}, VerdictCase{"gain.qnl", true, true},
                      VerdictCase{"lowpass.qnl", true, true}, VerdictCase{"highpass.qnl", true, true},
                      VerdictCase{"dc_blocker.qnl", true, true}, VerdictCase{"delay.qnl", true, true},
                      VerdictCase{"width.qnl", true, true}, VerdictCase{"hard_clip.qnl", false, false},
                      VerdictCase{"soft_clip.qnl", false, false}, VerdictCase{"bitcrush.qnl", false, false},
                      VerdictCase{"downsample.qnl", true, false},
                      VerdictCase{"tremolo_square.qnl", true, false},
                      VerdictCase{"tremolo_triangle.qnl", true, false},
                      VerdictCase{"ring_mod.qnl", true, false}),
    [](const ::testing::TestParamInfo<VerdictCase>& param) {
      std::string name = param.param.example;
      name = name.substr(0, name.find('.'));
      std::erase(name, '_');
      return name;
    });

TEST(ScriptResponse, WidthExampleShowsTheLeakBetweenChannels) {
  base::Result<std::vector<ChannelCurve>> curves = ImpulseCurves(BundleMaker("width.qnl"));
  ASSERT_TRUE(curves.Ok()) << curves.error().Message();
  // Width 1.5: each side keeps (1 + 1.5) / 2 = 1.25 of itself and gets
  // (1 - 1.5) / 2 = -0.25 of the other, at every frequency.
  const std::vector<std::pair<std::string, double>> expected = {
      {"left", 1.25}, {"right", 1.25}, {"left to right", 0.25}, {"right to left", 0.25}};
  ASSERT_EQ(curves->size(), expected.size());
  for (const auto& [label, gain] : expected) {
    const ChannelCurve* c = FindCurve(*curves, label);
    ASSERT_TRUE(c);
    for (double f : {20.0, 1000.0, 20000.0})
      EXPECT_NEAR(DecibelsAt(c->curve, f), 20 * std::log10(gain), 1e-4) << label;
  }
}

TEST(ScriptResponse, DelayExampleIsACombBetweenPlusThreeAndAHalfAndMinusFifteenAndAHalfDecibels) {
  base::Result<std::vector<ChannelCurve>> curves = ImpulseCurves(BundleMaker("delay.qnl"));
  ASSERT_TRUE(curves.Ok()) << curves.error().Message();
  ASSERT_EQ(curves->size(), 2u);
  // H = (1 - Mix) + Mix z^-L / (1 - Feedback z^-L), Mix and Feedback one
  // half: 3/2 (3.52 dB) where the echoes add up, 1/6 (-15.56 dB) where they
  // alternate.
  for (const ChannelCurve& c : *curves) {
    double highest = -1e9, lowest = 1e9;
    for (const ResponsePoint& p : c.curve) {
      highest = std::max(highest, p.decibels);
      lowest = std::min(lowest, p.decibels);
    }
    EXPECT_NEAR(highest, 3.52, 0.1) << c.label;
    EXPECT_NEAR(lowest, -15.56, 0.2) << c.label;
  }
}

TEST(ScriptResponse, SweepOfALinearScriptAgreesWithItsGain) {
  base::Result<ScriptResponse> response = MeasureResponse(BundleMaker("gain.qnl"), {.force_sweep = true});
  ASSERT_TRUE(response.Ok()) << response.error().Message();
  EXPECT_EQ(response->method, ResponseMethod::kSweep);
  EXPECT_TRUE(response->verdict.Lti());
  for (const ChannelCurve& c : response->curves) {
    ASSERT_EQ(c.curve.size(), static_cast<size_t>(kSweepSteps));
    EXPECT_DOUBLE_EQ(c.curve.front().frequency, 20);
    EXPECT_NEAR(c.curve.back().frequency, 20000, 1e-6);
    for (const ResponsePoint& p : c.curve) ASSERT_NEAR(p.decibels, -6.0, 0.01) << p.frequency;
  }
}

TEST(ScriptResponse, HardClipperIsSweptAndLosesLevelAtEveryFrequency) {
  base::Result<ScriptResponse> response = MeasureResponse(BundleMaker("hard_clip.qnl"));
  ASSERT_TRUE(response.Ok()) << response.error().Message();
  EXPECT_EQ(response->method, ResponseMethod::kSweep);
  EXPECT_FALSE(response->verdict.linear);
  // A 0.7 sine clipped at 0.5 keeps about -1.6 dB of its RMS level.
  for (const ChannelCurve& c : response->curves) {
    for (const ResponsePoint& p : c.curve)
      ASSERT_NEAR(p.decibels, -1.6, 0.1) << c.label << " " << p.frequency;
  }
  // The waveform test signal went through the script too.
  ASSERT_EQ(response->test_output.left.size(), response->test_input.left.size());
  for (float x : response->test_output.left) ASSERT_LE(std::fabs(x), 0.5f);
}

TEST(WaveformTestSignal, TwoTonesForHalfTheTimeThenSilence) {
  const StereoSignal s = WaveformTestSignal(0.04);
  ASSERT_EQ(s.left.size(), 1920u);
  ASSERT_EQ(s.right.size(), 1920u);
  for (size_t i = 960; i < 1920; ++i) ASSERT_TRUE(s.left[i] == 0 && s.right[i] == 0) << i;
  // Mid is the 150 Hz tone, side the 3 kHz one.
  for (size_t i = 0; i < 960; ++i) {
    const double t = static_cast<double>(i) / kPlotRate;
    const double mid = (static_cast<double>(s.left[i]) + static_cast<double>(s.right[i])) / 2;
    const double side = (static_cast<double>(s.left[i]) - static_cast<double>(s.right[i])) / 2;
    ASSERT_NEAR(mid, 0.6 * std::sin(2 * std::numbers::pi * 150 * t), 1e-6) << i;
    ASSERT_NEAR(side, 0.25 * std::sin(2 * std::numbers::pi * 3000 * t), 1e-6) << i;
  }
}

class PlotCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quirnel-plot-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Plot(const Arguments& args) {
    out_.str("");
    err_.str("");
    return PlotCommand(args, out_, err_);
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(PlotCommandTest, WritesThePictureAndReportsTheMethod) {
  const std::string png = (dir_ / "lowpass.png").string();
  ASSERT_EQ(Plot({"--plugin", QUIRNEL_BUNDLE_PATH, ExamplePath("lowpass.qnl"), png}), 0) << err_.str();
  EXPECT_NE(out_.str().find("impulse response: the script is linear and time-invariant\n"),
            std::string::npos);
  EXPECT_NE(out_.str().find("left: -0.04 dB at 100 Hz, -3.01 dB at 1 kHz, -19.43 dB at 10 kHz\n"),
            std::string::npos)
      << out_.str();
  base::Result<PngPicture> picture = ReadPngFile(png);
  ASSERT_TRUE(picture.Ok()) << picture.error().Message();
  EXPECT_EQ(picture->width, kPlotWidth);
  EXPECT_EQ(picture->height, kPlotHeight);
  // Not blank: the curves put colour on the white page.
  size_t coloured = 0;
  for (size_t i = 0; i < picture->pixels.size(); i += 4) {
    const uint8_t r = picture->pixels[i], g = picture->pixels[i + 1], b = picture->pixels[i + 2];
    if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
  }
  EXPECT_GT(coloured, 5000u);

  ASSERT_EQ(Plot({"--plugin", QUIRNEL_BUNDLE_PATH, ExamplePath("bitcrush.qnl"), png}), 0) << err_.str();
  EXPECT_EQ(out_.str().rfind("sine sweep: not linear: ", 0), 0u) << out_.str();
}

// The waveforms' window follows what the script does: a gain needs the
// shortest, an echo its tail, a tremolo several periods of its LFO; a
// length given wins.
TEST_F(PlotCommandTest, TheWindowFitsTheScript) {
  const std::string png = (dir_ / "window.png").string();
  const struct {
    Arguments options;
    const char* example;
    const char* window;
  } cases[] = {
      {{}, "gain.qnl", "waveforms: 40 ms\n"},
      {{"--duration", "auto"}, "tremolo_sine.qnl", "waveforms: 600 ms\n"},
      {{}, "delay.qnl", "waveforms: 1500 ms\n"},  // its echoes fall 60 dB in 0.75 s
      {{"--duration", "120"}, "delay.qnl", "waveforms: 120 ms\n"},
  };
  for (const auto& c : cases) {
    Arguments args{"--plugin", QUIRNEL_BUNDLE_PATH};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(ExamplePath(c.example));
    args.push_back(png);
    ASSERT_EQ(Plot(args), 0) << err_.str();
    EXPECT_NE(out_.str().find(c.window), std::string::npos) << c.example << ": " << out_.str();
  }
}

// A delay's comb has teeth denser than the pixels above a few hundred hertz:
// the line follows their tops and a light band their depth, instead of a
// solid block of the line's colour.
TEST_F(PlotCommandTest, ACombStaysReadable) {
  const std::string png = (dir_ / "comb.png").string();
  ASSERT_EQ(Plot({"--plugin", QUIRNEL_BUNDLE_PATH, ExamplePath("delay.qnl"), png}), 0) << err_.str();
  base::Result<PngPicture> picture = ReadPngFile(png);
  ASSERT_TRUE(picture.Ok());
  // The response panel runs from x 80 to 970 over 20 Hz..20 kHz and from y 70
  // (+12 dB) to 460 (-24 dB) for this delay's +3.5 .. -15.5 dB.
  for (const double hz : {2000.0, 5000.0, 12000.0}) {
    const auto x = static_cast<int64_t>(80 + 890 * std::log(hz / 20) / std::log(1000.0));
    const auto at = [&](int64_t y) {
      const uint8_t* px = picture->pixels.data() + (y * picture->width + x) * 4;
      return static_cast<int>(std::min({px[0], px[1], px[2]}));
    };
    EXPECT_GT(at(265), 120) << hz << " Hz at -6 dB: the band, light";
    int darkest = 255;
    for (int64_t y = 156; y <= 168; ++y) darkest = std::min(darkest, at(y));
    EXPECT_LT(darkest, 60) << hz << " Hz at +3.5 dB: the tops' line";
  }
}

// A noise gate passes a loud signal unchanged and silences a quiet one: the
// linearity test meets it at -60 dBFS and measures it with the sweep.
TEST_F(PlotCommandTest, AGateIsNotCalledLinear) {
  const std::string gate = (dir_ / "gate.qnl").string();
  std::ofstream(gate) << "var\n  Env : Array [0..1] of Double;\n  Started : Integer;\n"
                         "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
                         "  if Started = 0 then\n  begin\n    Env[0] := 1;\n    Env[1] := 1;\n"
                         "    Started := 1;\n  end;\n"
                         "  Env[Channel] := Env[Channel] * 0.99 + Abs(Data) * 0.01;\n"
                         "  if Env[Channel] < 0.01 then Data := 0;\nend;";
  ASSERT_EQ(Plot({"--plugin", QUIRNEL_BUNDLE_PATH, gate, (dir_ / "gate.png").string()}), 0) << err_.str();
  EXPECT_EQ(out_.str().rfind("sine sweep: not linear: the output of a signal at -60 dBFS is ", 0), 0u)
      << out_.str();
}

TEST_F(PlotCommandTest, SetMovesAParameterForEveryMeasurement) {
  const std::string png = (dir_ / "gain.png").string();
  ASSERT_EQ(Plot({"--plugin", QUIRNEL_BUNDLE_PATH, "--set", "gain=+6", ExamplePath("gain.qnl"), png}), 0)
      << err_.str();
  EXPECT_NE(out_.str().find("left: 6.00 dB at 100 Hz, 6.00 dB at 1 kHz, 6.00 dB at 10 kHz\n"),
            std::string::npos)
      << out_.str();  // The settings used, as the picture's title gives them too.
  EXPECT_NE(out_.str().find("settings: Gain = 6.0 dB\n"), std::string::npos) << out_.str();
}

TEST_F(PlotCommandTest, FailuresAndUsage) {
  const std::string bad = (dir_ / "bad.qnl").string();
  std::ofstream(bad)
      << "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Dta := 1;\nend;";
  const std::string png = (dir_ / "out.png").string();
  EXPECT_EQ(Plot({"--plugin", QUIRNEL_BUNDLE_PATH, bad, png}), 1);
  EXPECT_EQ(err_.str(), "quirnel plot: " + bad + ":3:3: unknown variable \"dta\"\n");
  EXPECT_FALSE(fs::exists(png));

  EXPECT_EQ(Plot({"--plugin", (dir_ / "missing.vst3").string(), ExamplePath("gain.qnl"), png}), 1);
  EXPECT_EQ(err_.str().rfind("quirnel plot: ", 0), 0u);
  EXPECT_FALSE(fs::exists(png));

  // A directory in the picture's place: the system's text, as snapshot says.
  const std::string folder = (dir_ / "folder.png").string();
  fs::create_directory(folder);
  EXPECT_EQ(Plot({"--plugin", QUIRNEL_BUNDLE_PATH, ExamplePath("gain.qnl"), folder}), 1);
  EXPECT_EQ(err_.str(), "quirnel plot: write " + folder + ": Is a directory\n");
  fs::remove(folder);
  // A write that fails part way (a file size limit stands for a full disk)
  // leaves no truncated picture and no temporary file.
  int code = 0;
  {
    testsupport::FileSizeLimit full(20000);
    ASSERT_TRUE(full.Ok());
    code = Plot({"--plugin", QUIRNEL_BUNDLE_PATH, ExamplePath("gain.qnl"), png});
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err_.str(), "quirnel plot: write " + png + ": File too large\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "only bad.qnl";

  EXPECT_EQ(Plot({ExamplePath("gain.qnl")}), 2);
  EXPECT_EQ(
      err_.str(),
      "usage: quirnel plot [--plugin BUNDLE] [--sweep] [--duration MS|auto] [--set NAME=VALUE]... SCRIPT "
      "OUT.png\n");
  // PNG data goes only under a PNG name.
  for (const char* name : {"out.jpg", "out", "out.png.tmp"}) {
    const std::string wrong = (dir_ / name).string();
    EXPECT_EQ(Plot({"--plugin", QUIRNEL_BUNDLE_PATH, ExamplePath("gain.qnl"), wrong}), 1);
    EXPECT_EQ(err_.str(),
              "quirnel plot: create " + wrong + ": plot writes PNG pictures; name the output .png\n");
    EXPECT_FALSE(fs::exists(wrong));
  }
  EXPECT_EQ(Plot({"--plugin", QUIRNEL_BUNDLE_PATH, ExamplePath("gain.qnl"), (dir_ / "UPPER.PNG").string()}),
            0)
      << err_.str();
  EXPECT_EQ(Plot({"--plugin", QUIRNEL_BUNDLE_PATH, "--set", "Gain=40", ExamplePath("gain.qnl"), png}), 2);
  EXPECT_EQ(err_.str(), "quirnel plot: --set Gain: 40 lies outside -24..12\n");
  EXPECT_FALSE(fs::exists(png));
  EXPECT_EQ(Plot({"--duration", "0", ExamplePath("gain.qnl"), png}), 2);
  EXPECT_EQ(
      Plot({"--plugin", QUIRNEL_BUNDLE_PATH, ExamplePath("gain.qnl"), (dir_ / "no" / "dir.png").string()}),
      1);
  EXPECT_EQ(err_.str().rfind("quirnel plot: write ", 0), 0u) << err_.str();
}

}  // namespace
}  // namespace quirnel::cli
