// quirnel plot: a script's magnitude response and test waveforms as a PNG.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "base/format.h"
#include "commands.h"
#include "engine/script.h"
#include "parameter_settings.h"
#include "plot_drawing.h"
#include "plot_response.h"
#include "renderer.h"
#include "script_source.h"

namespace quirnel::cli {

// quirnel plot [--plugin BUNDLE] [--sweep] [--duration MS] [--set NAME=VALUE]... SCRIPT OUT.png
int PlotCommand(const Arguments& given, std::ostream& out, std::ostream& err) {
  Arguments args;
  std::vector<std::string> settings;
  std::string bundle_path;
  ResponseOptions options;
  options.waveform_seconds = 0;  // from what the script does, unless given
  // A flag that takes a value counts only when one follows; otherwise it falls through to the
  // positional arguments, so SCRIPT OUT.png --set gives three of them and the usage text. A
  // repeated --plugin or --duration replaces the earlier one, while --set accumulates.
  for (size_t i = 0; i < given.size(); ++i) {
    if (given[i] == "--plugin" && i + 1 < given.size()) {
      bundle_path = given[++i];
    } else if (given[i] == "--set" && i + 1 < given.size()) {
      settings.push_back(given[++i]);
    } else if (given[i] == "--sweep") {
      options.force_sweep = true;
    } else if (given[i] == "--duration" && i + 1 < given.size()) {
      if (given[++i] == "auto") {
        options.waveform_seconds = 0;
        continue;
      }
      char* end = nullptr;
      const double ms = std::strtod(given[i].c_str(), &end);
      // The whole text must be a number: "250ms" leaves "ms" at end, and text without digits
      // leaves end at its start. The range test is negated so that a NaN, which fails both
      // comparisons, is refused too.
      if (end == given[i].c_str() || *end != '\0' || !(ms >= 1 && ms <= 10000)) {
        err << "quirnel plot: --duration takes milliseconds from 1 to 10000 or auto, not \"" << given[i]
            << "\"\n";
        return 2;
      }
      options.waveform_seconds = ms / 1000;
    } else {
      args.push_back(given[i]);
    }
  }
  if (args.size() != 2) {
    err << UsageOf("plot");
    return 2;
  }
  if (bundle_path.empty()) bundle_path = DefaultBundlePath();
  const std::string& script_path = args[0];
  const std::string& output_path = args[1];
  // The picture is PNG data, so the name must say so (a viewer trusts it).
  if (std::string extension = std::filesystem::path(output_path).extension().string();
      !std::equal(extension.begin(), extension.end(), ".png", ".png" + 4,
                  [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
    // Letter case does not matter, so OUT.PNG passes; a name without an extension yields an empty
    // string and ends here, before anything is rendered.
    err << "quirnel plot: create " << output_path << ": plot writes PNG pictures; name the output .png\n";
    return 1;
  }

  std::optional<ScriptSource> script = LoadScript("plot", script_path, err);
  if (!script) return 1;
  const std::string& text = script->text;
  const Script& compiled = script->compiled;
  // Settings are resolved once, before any rendering, and one that does not fit the declaration
  // exits with 2, like a bad --duration.
  base::Result<std::vector<ParameterSetting>> values = ResolveSettings(compiled, settings);
  if (!values) {
    err << "quirnel plot: " << values.error().Message() << '\n';
    return 2;
  }
  // Every fresh renderer gets the same settings before its first block.
  const RendererMaker make = [&]() -> base::Result<std::unique_ptr<BlockRenderer>> {
    // The maker captures locals by reference, so it must not outlive this call. An error of
    // SetParameter is returned in place of the renderer and comes back through MeasureResponse.
    base::Result<std::unique_ptr<BlockRenderer>> renderer =
        MakePluginRenderer(bundle_path, text, kPlotRate, kPlotBlock);
    if (!renderer) return renderer;
    for (const ParameterSetting& v : *values) {
      if (base::Error e = (*renderer)->SetParameter(v.slot, v.normalized)) return e;
    }
    return renderer;
  };
  base::Result<ScriptResponse> response = MeasureResponse(make, options);
  if (!response) {
    err << "quirnel plot: " << response.error().Message() << '\n';
    return 1;
  }
  // The title says which settings the picture shows.
  const std::string settings_text = DescribeSettings(compiled, *values);
  std::string title = std::filesystem::path(script_path).filename().string();
  // Without parameters the text would be "no parameters", which is left out of the title but still
  // printed in the settings line below.
  if (!compiled.parameters.empty()) title += " (" + settings_text + ")";
  if (base::Error e = DrawResponsePlot(*response, title, output_path)) {
    err << "quirnel plot: " << e.Message() << '\n';
    return 1;
  }
  // The summary starts only after the picture was written, so a failed run leaves `out` empty.
  if (response->method == ResponseMethod::kImpulse) {
    out << "impulse response: the script is linear and time-invariant\n";
  } else {
    // An empty reason means that the script passed the linearity check and --sweep alone chose
    // this method.
    out << "sine sweep: "
        << (response->verdict.reason.empty() ? std::string("requested") : response->verdict.reason) << '\n';
  }
  for (const ChannelCurve& c : response->curves) {
    out << base::Sprintf("%s: %.2f dB at 100 Hz, %.2f dB at 1 kHz, %.2f dB at 10 kHz\n", c.label,
                         DecibelsAt(c.curve, 100), DecibelsAt(c.curve, 1000), DecibelsAt(c.curve, 10000));
  }
  out << "settings: " << settings_text << '\n';
  // Read from the response, not from options, where 0 stands for an automatic length.
  out << base::Sprintf("waveforms: %.0f ms\n", response->waveform_seconds * 1000);
  out << "wrote " << output_path << '\n';
  return 0;
}

}  // namespace quirnel::cli
