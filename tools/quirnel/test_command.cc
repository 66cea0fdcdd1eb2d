// quirnel test: golden tests of scripts. Each test file states a script, a
// stored input, the settings and the expected output; the script is
// rendered through the plug-in as render does and compared with the
// expectation sample by sample, within a stated tolerance.
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "base/format.h"
#include "commands.h"
#include "parameter_settings.h"
#include "renderer.h"
#include "replace_file.h"
#include "script_source.h"
#include "sound_file.h"

namespace quirnel::cli {
namespace {

// The largest run of frames handed to the renderer at once. RenderTest makes the renderer for this
// size, sizes its scratch buffers by it and asks the input for no more per step.
constexpr size_t kBlockFrames = 512;

// ReadTest fills this from the file, and RenderTest and Compare read it. The defaults stand in for
// keys the file leaves out; a file that lacks script or expected is refused, so later code finds
// both non-empty.
struct GoldenTest {
  std::string path;      // of the test file
  std::string script;    // the rest relative to the test file's directory
  std::string input;     // empty: the built-in test signal
  std::string expected;  // a 32-bit float WAV file
  std::vector<std::string> settings;
  std::optional<int> rate;  // stated; the input must have it
  double tempo = 120;
  bool playing = false;
  double tolerance_db = -120;  // largest difference allowed, in dB of full scale
};

// Strips spaces and tabs at both ends, and carriage returns at the back, since getline can leave
// one there when a file has CRLF line ends. A line of blanks alone comes out empty.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// Reads "KEY VALUE" lines; '#' starts a comment line.
base::Result<GoldenTest> ReadTest(const std::string& path) {
  std::ifstream in(path);
  if (!in) return base::Errorf("open %s: %s", path, std::strerror(errno));
  GoldenTest test;
  test.path = path;
  const std::filesystem::path base = std::filesystem::path(path).parent_path();
  // An absolute name replaces the base directory. The path is normalised as text, without looking
  // at the disk: for golden/gain.test, "../scripts/gain" becomes "scripts/gain".
  auto beside = [&](const std::string& name) { return (base / name).lexically_normal().string(); };
  std::string line;
  // The count includes blank and comment lines, so messages give the line an editor shows. A key
  // stated twice keeps the later value, except set, whose values pile up in file order.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    const size_t gap = text.find_first_of(" \t");
    const std::string key = text.substr(0, gap);
    // Only the first blank separates key and value, so the value may hold blanks itself: "set
    // Gain=-6 dB" gives "set" and "Gain=-6 dB". A line without a blank is all key, with an empty
    // value.
    const std::string value = gap == std::string::npos ? std::string() : Trimmed(text.substr(gap));
    auto wrong = [&](std::string_view what) { return base::Errorf("%s:%d: %s", path, number, what); };
    if (key == "script" && !value.empty()) {
      test.script = beside(value);
    } else if (key == "input" && !value.empty()) {
      // Demo is stored as the empty string, which is what RenderTest tests for to pick the
      // built-in signal.
      test.input = value == "demo" ? std::string() : beside(value);
    } else if (key == "expected" && !value.empty()) {
      test.expected = beside(value);
    } else if (key == "set" && !value.empty()) {
      test.settings.push_back(value);
    } else if (key == "rate") {
      char* end = nullptr;
      const long rate = std::strtol(value.c_str(), &end, 10);
      // The number must use up the whole value, so "48000" passes and "48000 Hz" does not. When
      // the text overflows, strtol returns the largest or smallest long, and the range check
      // refuses both.
      if (value.empty() || *end != '\0' || rate < 1 || rate > 768000) return wrong("rate takes a rate in Hz");
      test.rate = static_cast<int>(rate);
    } else if (key == "tempo") {
      const std::optional<double> tempo = ParseTempo(value);
      if (!tempo) return wrong("tempo takes beats per minute from 1 to 999");
      test.tempo = *tempo;
    } else if (key == "playing" && value.empty()) {
      test.playing = true;
    } else if (key == "tolerance") {
      char* end = nullptr;
      const double db = std::strtod(value.c_str(), &end);
      // The unit is required, with or without a blank before it: "-100 dB" and "-100dB" both leave
      // "dB" after the number. Writing !(db <= 0) instead of db > 0 refuses NaN too.
      if (value.empty() || Trimmed(end) != "dB" || !(db <= 0)) {
        return wrong("tolerance takes decibels of full scale, such as -100 dB");
      }
      test.tolerance_db = db;
    } else {
      // Known keys in the wrong form also end here: script, input, expected or set without a
      // value, and playing with one.
      return wrong(base::Sprintf(
          "unknown line %q (keys: script input expected set rate tempo playing tolerance)", text));
    }
  }
  if (test.script.empty() || test.expected.empty()) {
    return base::Errorf("%s: a test needs a script and an expected line", path);
  }
  return test;
}

base::Error WriteExpectation(const std::string& path, const StereoSound& sound) {
  return ReplaceFile(path, [&](int descriptor) -> base::Error {
    SF_INFO info{};
    info.samplerate = sound.sample_rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // SF_FALSE keeps sf_close from closing the descriptor, which is only lent to this callback.
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) return base::Errorf("create %s: %s", path, "the sound file cannot be started");
    // libsndfile takes the channels interleaved, so two frames are laid out as left 0, right 0,
    // left 1, right 1. The right channel must be as long as the left.
    std::vector<float> interleaved(2 * sound.left.size());
    for (size_t i = 0; i < sound.left.size(); ++i) {
      interleaved[2 * i] = sound.left[i];
      interleaved[2 * i + 1] = sound.right[i];
    }
    base::Error error;
    const auto frames = static_cast<sf_count_t>(sound.left.size());
    if (sf_writef_float(file, interleaved.data(), frames) != frames) {
      error = base::Errorf("write %s: %s", path, sf_strerror(file));
    }
    // The file is closed even after a failed write, to release the handle. Closing can fail too,
    // but the earlier error is the one kept.
    if (const int closed = sf_close(file); closed != 0 && !error) {
      error = base::Errorf("write %s: %s", path, sf_error_number(closed));
    }
    return error;
  });
}

// The script's output over the test's input, with its settings.
base::Result<StereoSound> RenderTest(const GoldenTest& test, const std::string& bundle, std::ostream& err) {
  std::optional<ScriptSource> script = LoadScript("test", test.script, err);
  if (!script) return base::Errorf("%s: the script does not compile", test.path);
  base::Result<std::vector<ParameterSetting>> values = ResolveSettings(script->compiled, test.settings);
  if (!values) return base::Errorf("%s: %w", test.path, values.error());
  std::unique_ptr<StereoReader> input;
  if (test.input.empty()) {
    input = StereoReader::Demo();
  } else {
    base::Result<std::unique_ptr<StereoReader>> opened = StereoReader::Open(test.input);
    if (!opened) return opened.error();
    input = std::move(*opened);
  }
  // Checked before the renderer is made, because the renderer runs at the input's rate, whatever
  // it is. Without a rate line any input rate is taken.
  if (test.rate && *test.rate != input->SampleRate()) {
    return base::Errorf("%s: the input is at %d Hz, the test states %d Hz", test.path, input->SampleRate(),
                        *test.rate);
  }
  base::Result<std::unique_ptr<BlockRenderer>> renderer =
      MakePluginRenderer(bundle, script->text, input->SampleRate(), static_cast<int>(kBlockFrames));
  if (!renderer) return renderer.error();
  (*renderer)->SetTransport(test.tempo, test.playing);
  // The settings go in before the first block, so the whole output is rendered with them.
  for (const ParameterSetting& v : *values) {
    if (base::Error e = (*renderer)->SetParameter(v.slot, v.normalized)) return e;
  }
  StereoSound out;
  out.sample_rate = input->SampleRate();
  std::vector<float> left(kBlockFrames), right(kBlockFrames);
  // A read of 0 frames marks the end. Output grows by exactly what was read, so it is as long as
  // the input and nothing is rendered past the input's end.
  for (;;) {
    base::Result<size_t> got = input->Read(left.data(), right.data(), kBlockFrames);
    if (!got) return got.error();
    if (*got == 0) break;
    // The old length is where this block's output starts. The pointers are formed after the
    // resize, which may move the samples.
    const size_t at = out.left.size();
    out.left.resize(at + *got);
    out.right.resize(at + *got);
    if (base::Error e = (*renderer)->Process(left.data(), right.data(), out.left.data() + at,
                                             out.right.data() + at, *got)) {
      return e;
    }
  }
  return out;
}

// For messages only: 0.5 gives "-6.0 dB", and zero, which has no logarithm, gives "-inf dB".
std::string Decibels(double amplitude) {
  return amplitude > 0 ? base::Sprintf("%.1f dB", 20 * std::log10(amplitude)) : std::string("-inf dB");
}

// Empty when `got` matches `expected` within the tolerance; else where and
// by how much they first differ.
std::string Compare(const GoldenTest& test, const StereoSound& got, const StereoSound& expected) {
  if (got.sample_rate != expected.sample_rate) {
    return base::Sprintf("the output is at %d Hz, the expectation at %d Hz", got.sample_rate,
                         expected.sample_rate);
  }
  // Turns decibels into a sample difference: -120 dB allows 0.000001 and -60 dB allows 0.001.
  const double allowed = std::pow(10.0, test.tolerance_db / 20);
  // The shared length is compared first, so a differing sample is reported ahead of a differing
  // length.
  const size_t frames = std::min(got.left.size(), expected.left.size());
  for (size_t i = 0; i < frames; ++i) {
    for (int channel = 0; channel < 2; ++channel) {
      const float a = channel == 0 ? got.left[i] : got.right[i];
      const float b = channel == 0 ? expected.left[i] : expected.right[i];
      const double difference = std::fabs(static_cast<double>(a) - static_cast<double>(b));
      // A NaN compares false with everything, so without the second test it would pass as a match.
      if (difference > allowed || std::isnan(difference)) {
        // The time comes from the frame: frame 24000 at 48000 Hz is 0.500000 s.
        return base::Sprintf(
            "%s channel first differs at %.6f s (frame %d): %s, expected %s, a difference of %s "
            "(allowed %s)",
            channel == 0 ? "left" : "right", static_cast<double>(i) / got.sample_rate, i,
            base::FormatDouble(a), base::FormatDouble(b), Decibels(difference), Decibels(allowed));
      }
    }
  }
  if (got.left.size() != expected.left.size()) {
    return base::Sprintf("the output has %d frames, the expectation %d", got.left.size(),
                         expected.left.size());
  }
  return {};
}

}  // namespace

// quirnel test [--update] [--plugin BUNDLE] TEST...
int TestCommand(const Arguments& given, std::ostream& out, std::ostream& err) {
  Arguments tests;
  std::string bundle;
  bool update = false;
  for (size_t i = 0; i < given.size(); ++i) {
    if (given[i] == "--update") {
      update = true;
    } else if (given[i] == "--plugin" && i + 1 < given.size()) {
      // The condition requires a following word, so a trailing --plugin is reported as an unknown
      // option.
      bundle = given[++i];
    } else if (given[i].size() > 1 && given[i][0] == '-') {
      err << "quirnel test: unknown option " << given[i] << '\n' << UsageOf("test");
      return 2;
    } else {
      tests.push_back(given[i]);
    }
  }
  if (tests.empty()) {
    err << UsageOf("test");
    return 2;
  }
  if (bundle.empty()) bundle = DefaultBundlePath();
  int failed = 0;
  for (const std::string& path : tests) {
    base::Result<GoldenTest> test = ReadTest(path);
    // A parse error is carried over into the render result, so one branch below reports both kinds
    // of failure. Past that branch, test is known to hold a value.
    base::Result<StereoSound> got =
        test ? RenderTest(*test, bundle, err) : base::Result<StereoSound>(test.error());
    if (!got) {
      err << "quirnel test: " << got.error().Message() << '\n';
      ++failed;
      continue;
    }
    // Updating never reads the old expectation, so it also works when that file does not exist
    // yet.
    if (update) {
      if (base::Error e = WriteExpectation(test->expected, *got)) {
        err << "quirnel test: " << e.Message() << '\n';
        ++failed;
        continue;
      }
      out << "updated " << test->expected << " (" << test->script << ")\n";
      continue;
    }
    base::Result<StereoSound> expected = ReadStereoFile(test->expected);
    if (!expected) {
      err << "quirnel test: FAIL " << path << " (" << test->script << "): " << expected.error().Message()
          << "; --update writes it\n";
      ++failed;
      continue;
    }
    if (std::string difference = Compare(*test, *got, *expected); !difference.empty()) {
      err << "quirnel test: FAIL " << path << " (" << test->script << "): " << difference << '\n';
      ++failed;
      continue;
    }
    out << "ok " << path << '\n';
  }
  // Each failure path counts its test once and moves on to the next, so the subtraction holds: 5
  // tests with 2 failures print "3 of 5 passed".
  if (!update) {
    out << base::Sprintf("%d of %d passed\n", tests.size() - static_cast<size_t>(failed), tests.size());
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace quirnel::cli
