#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

#include "base/format.h"
#include "commands.h"
#include "engine/script.h"
#include "parameter_settings.h"
#include "renderer.h"
#include "replace_file.h"
#include "script_source.h"
#include "sound_file.h"

namespace quirnel::cli {
namespace {

constexpr size_t kBlockFrames = 512;

// Peak and RMS of everything that went by, and how much lay beyond full
// scale: measured block by block, so that nothing of the sound is kept.
struct Levels {
  double peak = 0;
  double sum_of_squares = 0;
  int64_t samples = 0;
  int64_t over_full_scale = 0;

  template <class Sample>
  void Add(const Sample* channel, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
      const double v = std::fabs(static_cast<double>(channel[i]));
      peak = std::max(peak, v);
      sum_of_squares += v * v;
      if (v > 1.0) ++over_full_scale;
    }
    samples += static_cast<int64_t>(frames);
  }
  double Rms() const { return samples ? std::sqrt(sum_of_squares / static_cast<double>(samples)) : 0.0; }
};

// "\rquirnel render: 42%" on a terminal, for renders long enough to wait
// for; nothing otherwise (a pipe or a log gets the result line only).
class Progress {
 public:
  Progress(std::ostream& err, bool terminal, int64_t frames, int sample_rate)
      : err_(err), shown_(terminal && frames > 5 * static_cast<int64_t>(sample_rate)), frames_(frames) {}
  void At(int64_t done) {
    if (!shown_) return;
    const int percent = static_cast<int>(std::min<int64_t>(99, done * 100 / frames_));
    if (percent == last_) return;
    last_ = percent;
    err_ << "\rquirnel render: " << percent << "%" << std::flush;
  }
  void Done() {
    if (shown_ && last_ >= 0) err_ << "\r\033[K" << std::flush;
  }

 private:
  std::ostream& err_;
  bool shown_;
  int64_t frames_;
  int last_ = -1;
};

struct Rendered {
  Levels before, after;
  int64_t frames = 0;
};

base::Error ProcessBlock(BlockRenderer& r, const float* in_left, const float* in_right, float* out_left,
                         float* out_right, size_t frames) {
  return r.Process(in_left, in_right, out_left, out_right, frames);
}
base::Error ProcessBlock(BlockRenderer& r, const double* in_left, const double* in_right, double* out_left,
                         double* out_right, size_t frames) {
  return r.Process64(in_left, in_right, out_left, out_right, frames);
}

sf_count_t WriteFrames(SNDFILE* file, const float* interleaved, sf_count_t frames) {
  return sf_writef_float(file, interleaved, frames);
}
sf_count_t WriteFrames(SNDFILE* file, const double* interleaved, sf_count_t frames) {
  return sf_writef_double(file, interleaved, frames);
}

// Reads, renders and writes one block at a time into the new file, in
// samples of `Sample`. The watcher runs the same script on the same blocks
// in this process, where its faults can be counted.
template <class Sample>
base::Error RenderStream(StereoReader& input, BlockRenderer& renderer, BlockRenderer& watcher, int descriptor,
                         const std::string& path, int format, Progress& progress, Rendered& result) {
  SF_INFO info{};
  info.samplerate = input.SampleRate();
  info.channels = 2;
  info.format = format;
  SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
  if (file == nullptr) return base::Errorf("create %s: %s", path, "the sound file cannot be started");
  // Integer formats would wrap values beyond full scale; clip them instead.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  std::vector<Sample> in_left(kBlockFrames), in_right(kBlockFrames), out_left(kBlockFrames),
      out_right(kBlockFrames), interleaved(2 * kBlockFrames), watched_left(kBlockFrames),
      watched_right(kBlockFrames);
  base::Error error;
  for (;;) {
    base::Result<size_t> got = input.Read(in_left.data(), in_right.data(), kBlockFrames);
    if (!got) {
      error = got.error();
      break;
    }
    if (*got == 0) break;
    const size_t frames = *got;
    if (base::Error e = ProcessBlock(renderer, in_left.data(), in_right.data(), out_left.data(),
                                     out_right.data(), frames)) {
      error = e;
      break;
    }
    if (base::Error e = ProcessBlock(watcher, in_left.data(), in_right.data(), watched_left.data(),
                                     watched_right.data(), frames)) {
      error = e;
      break;
    }
    result.before.Add(in_left.data(), frames);
    result.before.Add(in_right.data(), frames);
    result.after.Add(out_left.data(), frames);
    result.after.Add(out_right.data(), frames);
    for (size_t i = 0; i < frames; ++i) {
      interleaved[2 * i] = out_left[i];
      interleaved[2 * i + 1] = out_right[i];
    }
    if (WriteFrames(file, interleaved.data(), static_cast<sf_count_t>(frames)) !=
        static_cast<sf_count_t>(frames)) {
      error = base::Errorf("write %s: %s", path, sf_strerror(file));
      break;
    }
    result.frames += static_cast<int64_t>(frames);
    progress.At(result.frames);
  }
  // Closing writes the header's final sizes; a full disk shows here too.
  if (const int closed = sf_close(file); closed != 0 && !error) {
    error = base::Errorf("write %s: %s", path, sf_error_number(closed));
  }
  return error;
}

}  // namespace

// quirnel render [--plugin BUNDLE] [--tempo BPM] [--playing] [--set NAME=VALUE]... SCRIPT
//                (IN | --demo) OUT
int RenderCommand(const Arguments& given, std::ostream& out, std::ostream& err) {
  Arguments args;
  std::vector<std::string> settings;
  std::string bundle_path;
  double tempo = 120.0;
  bool playing = false;
  for (size_t i = 0; i < given.size(); ++i) {
    if (given[i] == "--plugin" && i + 1 < given.size() && bundle_path.empty()) {
      bundle_path = given[++i];
    } else if (given[i] == "--tempo" && i + 1 < given.size()) {
      const std::optional<double> parsed = ParseTempo(given[++i]);
      if (!parsed) {
        err << "quirnel render: --tempo takes beats per minute from 1 to 999, not \"" << given[i] << "\"\n";
        return 2;
      }
      tempo = *parsed;
    } else if (given[i] == "--playing") {
      playing = true;
    } else if (given[i] == "--set" && i + 1 < given.size()) {
      settings.push_back(given[++i]);
    } else {
      args.push_back(given[i]);
    }
  }
  if (args.size() != 3) {
    err << UsageOf("render");
    return 2;
  }
  if (bundle_path.empty()) bundle_path = DefaultBundlePath();
  const std::string& script_path = args[0];
  const std::string& input_path = args[1];
  const std::string& output_path = args[2];

  // What does not compile is refused here, as check and eval refuse it: the
  // plug-in would pass the sound through unchanged.
  std::optional<ScriptSource> script = LoadScript("render", script_path, err);
  if (!script) return 1;
  std::vector<ParameterSetting> values;
  if (!settings.empty()) {
    base::Result<std::vector<ParameterSetting>> resolved = ResolveSettings(script->compiled, settings);
    if (!resolved) {
      err << "quirnel render: " << resolved.error().Message() << '\n';
      return 2;
    }
    values = std::move(*resolved);
  }
  std::unique_ptr<StereoReader> input;
  if (input_path == "--demo") {
    input = StereoReader::Demo();
  } else {
    base::Result<std::unique_ptr<StereoReader>> opened = StereoReader::Open(input_path);
    if (!opened) {
      err << "quirnel render: " << opened.error().Message() << '\n';
      return 1;
    }
    input = std::move(*opened);
  }
  // Before anything is rendered or written: the output's format comes from
  // its name, and must be one that can be written at this rate.
  base::Result<int> format = OutputFormatFor(output_path, input->Format());
  if (!format) {
    err << "quirnel render: " << format.error().Message() << '\n';
    return 1;
  }
  if (base::Error e = CheckStereoFormat(output_path, input->SampleRate(), *format)) {
    err << "quirnel render: " << e.Message() << '\n';
    return 1;
  }
  // A format finer than single precision is rendered in doubles throughout,
  // so that nothing of it is lost on the way.
  const bool samples64 = NeedsDoublePrecision(input->Format()) || NeedsDoublePrecision(*format);
  base::Result<std::unique_ptr<BlockRenderer>> renderer = MakePluginRenderer(
      bundle_path, script->text, input->SampleRate(), static_cast<int>(kBlockFrames), samples64);
  if (!renderer) {
    err << "quirnel render: " << renderer.error().Message() << '\n';
    return 1;
  }
  // The plug-in does not tell what faulted; the same script on the same
  // engine beside it, given the same blocks, transport and settings, does.
  base::Result<std::unique_ptr<BlockRenderer>> watcher =
      MakeProcessorRenderer(script->text, input->SampleRate(), static_cast<int>(kBlockFrames));
  if (!watcher) {
    err << "quirnel render: " << watcher.error().Message() << '\n';
    return 1;
  }
  for (BlockRenderer* r : {renderer->get(), watcher->get()}) {
    r->SetTransport(tempo, playing);
    for (const ParameterSetting& v : values) {
      if (base::Error e = r->SetParameter(v.slot, v.normalized)) {
        err << "quirnel render: " << e.Message() << '\n';
        return 1;
      }
    }
  }
  Progress progress(err, &err == &std::cerr && ::isatty(STDERR_FILENO) == 1, input->Frames(),
                    input->SampleRate());
  Rendered result;
  base::Error failed = ReplaceFile(output_path, [&](int descriptor) {
    return samples64 ? RenderStream<double>(*input, **renderer, **watcher, descriptor, output_path, *format,
                                            progress, result)
                     : RenderStream<float>(*input, **renderer, **watcher, descriptor, output_path, *format,
                                           progress, result);
  });
  progress.Done();
  if (failed) {
    err << "quirnel render: " << failed.Message() << '\n';
    return 1;
  }
  if (input->ClaimedFrames() > 0) {
    err << base::Sprintf("quirnel render: warning: %s claims %d frames but holds %d; rendering those %d\n",
                         input_path, input->ClaimedFrames(), result.frames, result.frames);
  }
  if (result.after.over_full_scale > 0 && IsFixedPoint(*format)) {
    err << base::Sprintf(
        "quirnel render: warning: %d samples (%.2f%%) lay beyond full scale and were clipped (peak %.4f)\n",
        result.after.over_full_scale,
        100.0 * static_cast<double>(result.after.over_full_scale) / static_cast<double>(result.after.samples),
        result.after.peak);
  }
  out << base::Sprintf("rendered %d frames at %d Hz: peak %.4f -> %.4f, RMS %.4f -> %.4f\n", result.frames,
                       input->SampleRate(), result.before.peak, result.after.peak, result.before.Rms(),
                       result.after.Rms());
  out << "settings: " << DescribeSettings(script->compiled, values) << "; tempo " << base::FormatDouble(tempo)
      << " BPM, " << (playing ? "playing" : "stopped") << '\n';
  if (const std::string faults = (*watcher)->Faults().Text(); !faults.empty()) out << faults << '\n';
  return 0;
}

}  // namespace quirnel::cli
