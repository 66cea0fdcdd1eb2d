#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "commands.h"
#include "sound_file.h"

namespace quirnel::cli {
namespace {

namespace fs = std::filesystem;

class RenderCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quirnel-render-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string writeScript(const std::string& body) const {
    std::string p = path("script.qnl");
    std::ofstream(p) << "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
                     << body << "\nend;";
    return p;
  }

  // Writes `frames` interleaved samples with the given channel count.
  std::string writeSound(const std::string& name, int channels, int rate, int format,
                         const std::vector<float>& interleaved) const {
    std::string p = path(name);
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(f);
    return p;
  }

  int render(const arguments& args) {
    out_.str("");
    err_.str("");
    return renderCommand(args, out_, err_);
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(RenderCommandTest, RunsTheScriptOverEveryBlockAndKeepsTheFormat) {
  // 1300 frames: two full 512-frame blocks and a partial one.
  std::vector<float> in;
  for (int i = 0; i < 1300; ++i) {
    in.push_back(0.5f);
    in.push_back(-0.25f);
  }
  std::string input = writeSound("in.wav", 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, in);
  std::string script = writeScript("Data := Data * 0.5;");

  ASSERT_EQ(render({script, input, path("out.wav")}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "rendered 1300 frames at 44100 Hz: peak 0.5000 -> 0.2500, RMS 0.3953 -> 0.1976\n");

  base::Result<stereoSound> got = readStereoFile(path("out.wav"));
  ASSERT_TRUE(got.Ok()) << got.error().Message();
  EXPECT_EQ(got->sampleRate, 44100);
  EXPECT_EQ(got->format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_EQ(got->left.size(), 1300u);
  for (size_t i = 0; i < got->left.size(); ++i) {
    ASSERT_NEAR(got->left[i], 0.25f, 1e-4) << i;
    ASSERT_NEAR(got->right[i], -0.125f, 1e-4) << i;
  }
}

// The script sees the file's rate and the transport the options give: the
// left channel shows the beat position, the right the rate, tempo and
// transport as one number.
TEST_F(RenderCommandTest, GivesTheScriptTheFilesRateAndTheTempoAndTransportOfTheOptions) {
  std::string input =
      writeSound("in.wav", 2, 22050, SF_FORMAT_WAV | SF_FORMAT_FLOAT, std::vector<float>(2 * 1000));
  std::string script = writeScript(
      "if Channel = 0 then Data := BeatPosition / 8 else Data := SampleRate / 100000 + Tempo / 1000 + "
      "Playing / 10;");
  struct Case {
    arguments options;
    double tempo;
    double playing;
  };
  const Case cases[] = {
      {{}, 120, 0}, {{"--tempo", "90"}, 90, 0}, {{"--playing", "--tempo", "150.5"}, 150.5, 1}};
  for (const Case& c : cases) {
    arguments args = c.options;
    for (const std::string& a : {script, input, path("out.wav")}) args.push_back(a);
    ASSERT_EQ(render(args), 0) << err_.str();
    base::Result<stereoSound> got = readStereoFile(path("out.wav"));
    ASSERT_TRUE(got.Ok()) << got.error().Message();
    EXPECT_NEAR(got->right[0], 0.2205 + c.tempo / 1000 + c.playing / 10, 1e-6);
    // The beat follows the sample position at the tempo: the test host moves
    // that on with every 512-frame block, the script within a block only
    // while playing.
    const double position = c.playing == 1 ? 999 : 512;
    const double beats = position * c.tempo / (60.0 * 22050);
    EXPECT_NEAR(got->left[999], beats / 8, 1e-6) << c.tempo;
  }
  EXPECT_EQ(render({"--tempo", "fast", script, input, path("out.wav")}), 2);
  EXPECT_EQ(err_.str(), "quirnel render: --tempo takes beats per minute from 1 to 999, not \"fast\"\n");
}

TEST_F(RenderCommandTest, RefusesFilesThatAreNotStereoAndWritesNothing) {
  for (int channels : {1, 3}) {
    std::vector<float> in(static_cast<size_t>(100 * channels), 0.1f);
    std::string input = writeSound("in.wav", channels, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, in);
    EXPECT_EQ(render({writeScript(""), input, path("out.wav")}), 1);
    EXPECT_EQ(err_.str(), "quirnel render: " + input + " has " + std::to_string(channels) +
                              " channels; quirnel renders stereo files only\n");
    EXPECT_FALSE(fs::exists(path("out.wav")));
  }
}

TEST_F(RenderCommandTest, ReportsScriptErrorsAndWritesNothing) {
  EXPECT_EQ(render({writeScript("Data := ;"), "--demo", path("out.wav")}), 1);
  EXPECT_EQ(err_.str().rfind("quirnel render: 3:9: ", 0), 0u) << err_.str();
  EXPECT_FALSE(fs::exists(path("out.wav")));

  EXPECT_EQ(render({path("missing.qnl"), "--demo", path("out.wav")}), 1);
  EXPECT_EQ(err_.str(), "quirnel render: open " + path("missing.qnl") + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(path("out.wav")));
}

TEST_F(RenderCommandTest, RendersTheBuiltInDemoSignal) {
  ASSERT_EQ(render({writeScript(""), "--demo", path("out.wav")}), 0) << err_.str();
  base::Result<stereoSound> got = readStereoFile(path("out.wav"));
  ASSERT_TRUE(got.Ok()) << got.error().Message();
  EXPECT_EQ(got->sampleRate, 48000);
  EXPECT_EQ(got->left.size(), 96000u);
}

}  // namespace
}  // namespace quirnel::cli
