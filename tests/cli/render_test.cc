#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "commands.h"
#include "renderer.h"
#include "sound_file.h"
#include "support/file_size_limit.h"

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

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string WriteScript(const std::string& body) const {
    std::string p = Path("script.qnl");
    std::ofstream(p) << "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
                     << body << "\nend;";
    return p;
  }

  // Writes `frames` interleaved samples with the given channel count.
  std::string WriteSound(const std::string& name, int channels, int rate, int format,
                         const std::vector<float>& interleaved) const {
    std::string p = Path(name);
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

  // The names in the test's directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  std::string Contents(const std::string& p) const {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A WAV file written byte by byte: 16-bit stereo PCM, `frames` frames of
  // silence, with the rate and data chunk size it is told to claim.
  std::string RawWav(const std::string& name, uint32_t rate, uint32_t frames, uint32_t claimed_frames) const {
    auto le = [](std::string& to, uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    std::string bytes = "RIFF";
    le(bytes, 36 + claimed_frames * 4, 4);
    bytes += "WAVEfmt ";
    le(bytes, 16, 4);
    le(bytes, 1, 2);
    le(bytes, 2, 2);
    le(bytes, rate, 4);
    le(bytes, rate * 4, 4);
    le(bytes, 4, 2);
    le(bytes, 16, 2);
    bytes += "data";
    le(bytes, claimed_frames * 4, 4);
    bytes.append(static_cast<size_t>(frames) * 4, '\0');
    std::string p = Path(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // A FLAC file with only its stream header, at a rate libsndfile reads but
  // cannot write.
  std::string UnwritableFlac(const std::string& name) const {
    const uint64_t stream_info = (uint64_t{700000} << 44) | (uint64_t{1} << 41) | (uint64_t{15} << 36);
    std::string bytes = "fLaC";
    bytes += '\x80';
    bytes += std::string("\x00\x00\x22", 3);
    bytes += std::string("\x10\x00\x10\x00", 4);
    bytes.append(6, '\0');
    for (int i = 7; i >= 0; --i) bytes.push_back(static_cast<char>((stream_info >> (8 * i)) & 0xFF));
    bytes.append(16, '\0');
    std::string p = Path(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  int Render(const Arguments& args) {
    out_.str("");
    err_.str("");
    return RenderCommand(args, out_, err_);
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
  std::string input = WriteSound("in.wav", 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, in);
  std::string script = WriteScript("Data := Data * 0.5;");

  ASSERT_EQ(Render({script, input, Path("out.wav")}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "rendered 1300 frames at 44100 Hz: peak 0.5000 -> 0.2500, RMS 0.3953 -> 0.1976\n"
            "settings: no parameters; tempo 120 BPM, stopped\n");

  base::Result<StereoSound> got = ReadStereoFile(Path("out.wav"));
  ASSERT_TRUE(got.Ok()) << got.error().Message();
  EXPECT_EQ(got->sample_rate, 44100);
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
      WriteSound("in.wav", 2, 22050, SF_FORMAT_WAV | SF_FORMAT_FLOAT, std::vector<float>(2 * 1000));
  std::string script = WriteScript(
      "if Channel = 0 then Data := BeatPosition / 8 else Data := SampleRate / 100000 + Tempo / 1000 + "
      "Playing / 10;");
  struct Case {
    Arguments options;
    double tempo;
    double playing;
  };
  const Case cases[] = {
      {{}, 120, 0}, {{"--tempo", "90"}, 90, 0}, {{"--playing", "--tempo", "150.5"}, 150.5, 1}};
  for (const Case& c : cases) {
    Arguments args = c.options;
    for (const std::string& a : {script, input, Path("out.wav")}) args.push_back(a);
    ASSERT_EQ(Render(args), 0) << err_.str();
    base::Result<StereoSound> got = ReadStereoFile(Path("out.wav"));
    ASSERT_TRUE(got.Ok()) << got.error().Message();
    EXPECT_NEAR(got->right[0], 0.2205 + c.tempo / 1000 + c.playing / 10, 1e-6);
    // The beat follows the sample position at the tempo: the test host moves
    // that on with every 512-frame block, the script within a block only
    // while playing.
    const double position = c.playing == 1 ? 999 : 512;
    const double beats = position * c.tempo / (60.0 * 22050);
    EXPECT_NEAR(got->left[999], beats / 8, 1e-6) << c.tempo;
  }
  EXPECT_EQ(Render({"--tempo", "fast", script, input, Path("out.wav")}), 2);
  EXPECT_EQ(err_.str(), "quirnel render: --tempo takes beats per minute from 1 to 999, not \"fast\"\n");
}

TEST_F(RenderCommandTest, RefusesFilesThatAreNotStereoAndWritesNothing) {
  for (int channels : {1, 3}) {
    std::vector<float> in(static_cast<size_t>(100 * channels), 0.1f);
    std::string input = WriteSound("in.wav", channels, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, in);
    EXPECT_EQ(Render({WriteScript(""), input, Path("out.wav")}), 1);
    EXPECT_EQ(err_.str(), "quirnel render: " + input + " has " + std::to_string(channels) +
                              (channels == 1 ? " channel" : " channels") +
                              "; quirnel renders stereo files only\n");
    EXPECT_FALSE(fs::exists(Path("out.wav")));
  }
}

TEST_F(RenderCommandTest, ReportsScriptErrorsAndWritesNothing) {
  EXPECT_EQ(Render({WriteScript("Data := ;"), "--demo", Path("out.wav")}), 1);
  EXPECT_EQ(err_.str().rfind("quirnel render: " + Path("script.qnl") + ":3:9: ", 0), 0u) << err_.str();
  EXPECT_FALSE(fs::exists(Path("out.wav")));

  EXPECT_EQ(Render({Path("missing.qnl"), "--demo", Path("out.wav")}), 1);
  EXPECT_EQ(err_.str(), "quirnel render: open " + Path("missing.qnl") + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(Path("out.wav")));
}

// A render that fails leaves every file as it was and nothing beside them:
// the output is written to a temporary file that replaces the target only
// when complete, after the format was found writable.
TEST_F(RenderCommandTest, AFailedRenderLeavesEveryFileAsItWas) {
  const std::string flac = UnwritableFlac("x.flac");
  const std::string flac_bytes = Contents(flac);
  // The input is its own output: refused before anything is touched.
  EXPECT_EQ(Render({WriteScript(""), flac, flac}), 1);
  EXPECT_EQ(err_.str(), "quirnel render: create " + flac +
                            ": the file's format cannot hold this sound's encoding at 700000 Hz\n");
  EXPECT_EQ(Contents(flac), flac_bytes);
  // Another output that exists already keeps its bytes.
  std::ofstream(Path("kept.flac")) << "keep me";
  EXPECT_EQ(Render({WriteScript(""), flac, Path("kept.flac")}), 1);
  EXPECT_EQ(Contents(Path("kept.flac")), "keep me");
  EXPECT_EQ(Names(), (std::vector<std::string>{"kept.flac", "script.qnl", "x.flac"}));

  // A disk that fills up while writing (a file size limit here): no
  // truncated file with a valid header under the name, no temporary file.
  std::ofstream(Path("out.wav")) << "old";
  int code = 0;
  {
    testsupport::FileSizeLimit full(100000);
    ASSERT_TRUE(full.Ok());
    code = Render({WriteScript(""), "--demo", Path("out.wav")});
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err_.str().rfind("quirnel render: write " + Path("out.wav") + ": ", 0), 0u) << err_.str();
  EXPECT_EQ(Contents(Path("out.wav")), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"kept.flac", "out.wav", "script.qnl", "x.flac"}));

  // A successful render in place replaces the input with its result.
  std::vector<float> in(200, 0.5f);
  const std::string wav = WriteSound("same.wav", 2, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT, in);
  ASSERT_EQ(Render({WriteScript("Data := Data * 0.5;"), wav, wav}), 0) << err_.str();
  base::Result<StereoSound> got = ReadStereoFile(wav);
  ASSERT_TRUE(got.Ok());
  ASSERT_EQ(got->left.size(), 100u);
  EXPECT_FLOAT_EQ(got->left[99], 0.25f);
}

// Each bad input is refused (or, for a short file, rendered with a warning)
// with a message that says what is wrong.
TEST_F(RenderCommandTest, SaysWhatIsWrongWithTheInput) {
  // Messages in the tool's words, not the sound library's.
  EXPECT_EQ(Render({WriteScript(""), Path("absent.wav"), Path("out.wav")}), 1);
  EXPECT_EQ(err_.str(), "quirnel render: open " + Path("absent.wav") + ": No such file or directory\n");
  std::ofstream(Path("text.wav")) << "not a sound";
  EXPECT_EQ(Render({WriteScript(""), Path("text.wav"), Path("out.wav")}), 1);
  EXPECT_EQ(err_.str(),
            "quirnel render: open " + Path("text.wav") + ": not a sound file in a format quirnel reads\n");

  std::ofstream(Path("empty.qnl")) << "";
  EXPECT_EQ(Render({Path("empty.qnl"), "--demo", Path("out.wav")}), 1);
  EXPECT_EQ(err_.str(),
            "quirnel render: " + Path("empty.qnl") + ":1:1: expected \"procedure\", found \"<end>\"\n");
  EXPECT_FALSE(fs::exists(Path("out.wav")));

  const std::string zero = RawWav("zero.wav", 0, 100, 100);
  EXPECT_EQ(Render({WriteScript(""), zero, Path("out.wav")}), 1);
  EXPECT_EQ(err_.str(), "quirnel render: open " + zero + ": the file gives a sample rate of 0 Hz\n");
  EXPECT_FALSE(fs::exists(Path("out.wav")));

  const std::string cut = RawWav("cut.wav", 44100, 1000, 5000);
  EXPECT_EQ(Render({WriteScript(""), cut, Path("out.wav")}), 0) << err_.str();
  EXPECT_EQ(err_.str(),
            "quirnel render: warning: " + cut + " claims 5000 frames but holds 1000; rendering those 1000\n");
  EXPECT_EQ(out_.str().rfind("rendered 1000 frames at 44100 Hz", 0), 0u) << out_.str();
}

TEST_F(RenderCommandTest, RendersTheBuiltInDemoSignal) {
  ASSERT_EQ(Render({WriteScript(""), "--demo", Path("out.wav")}), 0) << err_.str();
  base::Result<StereoSound> got = ReadStereoFile(Path("out.wav"));
  ASSERT_TRUE(got.Ok()) << got.error().Message();
  EXPECT_EQ(got->sample_rate, 48000);
  EXPECT_EQ(got->left.size(), 96000u);
}

// The plug-in passes a faulted sample through; render counts them and says
// where the first fault was, and says nothing of faults when none occur.
TEST_F(RenderCommandTest, SaysHowManySamplesFaultedAndWhereTheFirstWas) {
  ASSERT_EQ(Render({WriteScript("if Channel = 1 then Data := Data / 0"), "--demo", Path("out.wav")}), 0)
      << err_.str();
  EXPECT_NE(
      out_.str().find(
          "\n96000 samples faulted; first at 3:21, assignment of a value that is not a finite number\n"),
      std::string::npos)
      << out_.str();
  ASSERT_EQ(Render({WriteScript("Data := Data * 0.5"), "--demo", Path("out.wav")}), 0) << err_.str();
  EXPECT_EQ(out_.str().find("faulted"), std::string::npos) << out_.str();
}

// The output's format follows its name; the input's encoding is kept where
// the container holds it, and an unknown extension is refused before
// anything is written.
TEST_F(RenderCommandTest, TheOutputsNameGivesItsFormat) {
  std::vector<float> in(2 * 300, 0.25f);
  const std::string wav = WriteSound("in.wav", 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, in);
  const std::string script = WriteScript("");
  const struct {
    const char* name;
    int format;
  } cases[] = {
      {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, {"OUT.AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {"out.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},   {"out.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
      {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},   {"out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Render({script, wav, Path(c.name)}), 0) << c.name << ": " << err_.str();
    SF_INFO info{};
    SNDFILE* f = sf_open(Path(c.name).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(info.format, c.format) << c.name;
    sf_close(f);
  }
  // A float input into a container that cannot hold floats gets 24 bits.
  EXPECT_EQ(*OutputFormatFor("x.flac", SF_FORMAT_WAV | SF_FORMAT_FLOAT), SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
  EXPECT_EQ(*OutputFormatFor("x.opus", SF_FORMAT_OGG | SF_FORMAT_VORBIS), SF_FORMAT_OGG | SF_FORMAT_OPUS);

  for (const char* name : {"out.jpg", "out", "out.wav.part"}) {
    EXPECT_EQ(Render({script, wav, Path(name)}), 1) << name;
    EXPECT_EQ(err_.str().rfind("quirnel render: create " + Path(name) + ": ", 0), 0u) << err_.str();
    EXPECT_NE(err_.str().find("(known: .wav "), std::string::npos) << err_.str();
    EXPECT_FALSE(fs::exists(Path(name)));
  }
}

// An empty script passes every encoding that a 32-bit float holds through
// unchanged, bit for bit, in the same container.
TEST_F(RenderCommandTest, AnEmptyScriptPassesTheSoundThroughBitForBit) {
  const std::string script = WriteScript("");
  const struct {
    const char* name;
    int format;
  } cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},   {"b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},   {"d.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"e.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, {"f.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
      {"g.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW},     {"h.caf", SF_FORMAT_CAF | SF_FORMAT_ALAW},
  };
  std::vector<float> in;
  for (int i = 0; i < 2000; ++i)
    in.push_back(static_cast<float>(std::sin(i * 0.01) * 0.9 * (i % 2 ? 1 : -1)));
  for (const auto& c : cases) {
    const std::string input = WriteSound(std::string("in-") + c.name, 2, 48000, c.format, in);
    ASSERT_EQ(Render({script, input, Path(c.name)}), 0) << c.name << ": " << err_.str();
    SF_INFO a{}, b{};
    SNDFILE* fa = sf_open(input.c_str(), SFM_READ, &a);
    SNDFILE* fb = sf_open(Path(c.name).c_str(), SFM_READ, &b);
    ASSERT_TRUE(fa != nullptr && fb != nullptr) << c.name;
    EXPECT_EQ(b.format, a.format) << c.name;
    std::vector<int> sa(2000), sb(2000);
    EXPECT_EQ(sf_readf_int(fa, sa.data(), 1000), 1000);
    EXPECT_EQ(sf_readf_int(fb, sb.data(), 1000), 1000);
    EXPECT_EQ(sa, sb) << c.name;
    sf_close(fa);
    sf_close(fb);
  }
}

// 32-bit integers and 64-bit floats hold more than a 32-bit float: they are
// rendered in doubles, so an empty script passes them through bit for bit
// too, full scale, the smallest steps and values beyond a float's range
// included.
TEST_F(RenderCommandTest, AnEmptyScriptPassesFinerThanFloatSamplesThroughBitForBit) {
  const std::string script = WriteScript("");
  constexpr sf_count_t kFrames = 1500;
  std::vector<int> ints;
  std::vector<double> doubles;
  for (int i = 0; i < 2 * kFrames; ++i) {
    const double v = std::sin(i * 0.01) * (i % 2 ? 1 : -1);
    ints.push_back(i == 0 ? INT32_MIN : i == 1 ? INT32_MAX : static_cast<int>(v * 2147483000.0) | 1);
    doubles.push_back(i % 5 == 0 ? v * 1e-300 : i % 7 == 0 ? v * 1e300 : v + 1e-12);
  }
  const struct {
    const char* name;
    int format;
  } cases[] = {
      {"i.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
      {"j.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
      {"k.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32},
      {"l.caf", SF_FORMAT_CAF | SF_FORMAT_DOUBLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool integers = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_32;
    const std::string input = Path(std::string("in-") + c.name);
    {
      SF_INFO info{};
      info.channels = 2;
      info.samplerate = 48000;
      info.format = c.format;
      SNDFILE* f = sf_open(input.c_str(), SFM_WRITE, &info);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(
          integers ? sf_writef_int(f, ints.data(), kFrames) : sf_writef_double(f, doubles.data(), kFrames),
          kFrames);
      sf_close(f);
    }
    ASSERT_EQ(Render({script, input, Path(c.name)}), 0) << err_.str();
    SF_INFO info{};
    SNDFILE* f = sf_open(Path(c.name).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.format, c.format);
    if (integers) {
      std::vector<int> back(ints.size());
      EXPECT_EQ(sf_readf_int(f, back.data(), kFrames), kFrames);
      EXPECT_EQ(back, ints);
    } else {
      std::vector<double> back(doubles.size());
      EXPECT_EQ(sf_readf_double(f, back.data(), kFrames), kFrames);
      EXPECT_EQ(back, doubles);
    }
    sf_close(f);
  }
}

// Samples beyond full scale are clipped in a fixed-point file, and said
// so; a floating-point file keeps them.
TEST_F(RenderCommandTest, ClippingIsReported) {
  const std::string script = WriteScript("Data := Data * 4;");
  std::vector<float> in;
  for (int i = 0; i < 1000; ++i) in.push_back(i % 4 == 0 ? 0.5f : 0.1f);
  const std::string wav = WriteSound("in.wav", 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, in);
  ASSERT_EQ(Render({script, wav, Path("out.wav")}), 0) << err_.str();
  EXPECT_EQ(
      err_.str(),
      "quirnel render: warning: 250 samples (25.00%) lay beyond full scale and were clipped (peak 2.0000)\n");
  const std::string floats = WriteSound("f.wav", 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, in);
  ASSERT_EQ(Render({script, floats, Path("out2.wav")}), 0);
  EXPECT_EQ(err_.str(), "");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A render streams: a long file renders within a small, fixed address
// space (the sanitizers reserve far more, so they skip this). The file is
// 10 minutes of 16-bit stereo at 48 kHz, 115 MB, which the render once
// held about four times over.
TEST_F(RenderCommandTest, ALongFileRendersInBoundedMemory) {
  const std::string input = Path("long.wav");
  {
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(input.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> block(2 * 48000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<short>((i * 37) % 20000 - 10000);
    for (int second = 0; second < 600; ++second) sf_writef_short(f, block.data(), 48000);
    sf_close(f);
  }
  const std::string script = WriteScript("Data := Data * 0.5;");
  const std::string bundle = DefaultBundlePath();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // What the process has mapped now, and 64 MiB more for the render.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t limit =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64u << 20);
    const rlimit space{limit, limit};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(3);
    std::ostringstream out, err;
    const int code = RenderCommand({"--plugin", bundle, script, input, Path("out.wav")}, out, err);
    ::_exit(code == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fs::file_size(Path("out.wav")), fs::file_size(input));
}
#endif

}  // namespace
}  // namespace quirnel::cli
