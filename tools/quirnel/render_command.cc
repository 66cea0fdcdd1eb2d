#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>

#include "base/format.h"
#include "commands.h"
#include "engine/script.h"
#include "parameter_settings.h"
#include "renderer.h"
#include "script_source.h"
#include "sound_file.h"

namespace quirnel::cli {
namespace {

constexpr size_t kBlockFrames = 512;

struct Levels {
  double peak = 0;
  double rms = 0;
};

Levels Measure(const StereoSound& s) {
  Levels l;
  double sum = 0;
  for (const std::vector<float>* channel : {&s.left, &s.right}) {
    for (float v : *channel) {
      l.peak = std::max(l.peak, static_cast<double>(std::fabs(v)));
      sum += static_cast<double>(v) * static_cast<double>(v);
    }
  }
  size_t count = s.left.size() * 2;
  l.rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
  return l;
}

base::Error RenderAll(BlockRenderer& renderer, const StereoSound& in, StereoSound& out) {
  out = in;
  for (size_t at = 0; at < in.left.size(); at += kBlockFrames) {
    size_t frames = std::min(kBlockFrames, in.left.size() - at);
    if (base::Error err = renderer.Process(in.left.data() + at, in.right.data() + at, out.left.data() + at,
                                           out.right.data() + at, frames)) {
      return err;
    }
  }
  return {};
}

}  // namespace

// quirnel render [--plugin BUNDLE] [--tempo BPM] [--playing] [--set NAME=VALUE]... SCRIPT
//                (IN.wav | --demo) OUT.wav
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
  const std::string& text = script->text;
  const Script& compiled = script->compiled;
  std::vector<ParameterSetting> values;
  if (!settings.empty()) {
    base::Result<std::vector<ParameterSetting>> resolved = ResolveSettings(compiled, settings);
    if (!resolved) {
      err << "quirnel render: " << resolved.error().Message() << '\n';
      return 2;
    }
    values = std::move(*resolved);
  }
  StereoSound input;
  if (input_path == "--demo") {
    input = MakeDemoSignal();
  } else {
    base::Result<StereoSound> read = ReadStereoFile(input_path);
    if (!read) {
      err << "quirnel render: " << read.error().Message() << '\n';
      return 1;
    }
    input = std::move(*read);
  }
  // Before anything is rendered or written: the output keeps the input's
  // format, which must be one that can be written at this rate.
  if (base::Error e = CheckStereoFormat(output_path, input.sample_rate, input.format)) {
    err << "quirnel render: " << e.Message() << '\n';
    return 1;
  }
  if (input.claimed_frames > 0) {
    err << base::Sprintf("quirnel render: warning: %s claims %d frames but holds %d; rendering those %d\n",
                         input_path, input.claimed_frames, input.left.size(), input.left.size());
  }
  base::Result<std::unique_ptr<BlockRenderer>> renderer =
      MakePluginRenderer(bundle_path, text, input.sample_rate, static_cast<int>(kBlockFrames));
  if (!renderer) {
    err << "quirnel render: " << renderer.error().Message() << '\n';
    return 1;
  }
  (*renderer)->SetTransport(tempo, playing);
  for (const ParameterSetting& v : values) {
    if (base::Error e = (*renderer)->SetParameter(v.slot, v.normalized)) {
      err << "quirnel render: " << e.Message() << '\n';
      return 1;
    }
  }
  StereoSound output;
  if (base::Error e = RenderAll(**renderer, input, output)) {
    err << "quirnel render: " << e.Message() << '\n';
    return 1;
  }
  if (base::Error e = WriteStereoFile(output_path, output)) {
    err << "quirnel render: " << e.Message() << '\n';
    return 1;
  }
  Levels before = Measure(input);
  Levels after = Measure(output);
  out << base::Sprintf("rendered %d frames at %d Hz: peak %.4f -> %.4f, RMS %.4f -> %.4f\n",
                       input.left.size(), input.sample_rate, before.peak, after.peak, before.rms, after.rms);
  out << "settings: " << DescribeSettings(compiled, values) << "; tempo " << base::FormatDouble(tempo)
      << " BPM, " << (playing ? "playing" : "stopped") << '\n';
  return 0;
}

}  // namespace quirnel::cli
