// quirnel plot: a script's magnitude response and test waveforms as a PNG.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "base/format.h"
#include "commands.h"
#include "engine/script.h"
#include "parameter_settings.h"
#include "plot_drawing.h"
#include "plot_response.h"
#include "quirnel/script_file.h"
#include "renderer.h"

namespace quirnel::cli {
namespace {

constexpr const char* kPlotUsage =
    "usage: quirnel plot [--plugin BUNDLE] [--sweep] [--duration MS] [--set NAME=VALUE]... SCRIPT OUT.png\n";

}  // namespace

// quirnel plot [--plugin BUNDLE] [--sweep] [--duration MS] [--set NAME=VALUE]... SCRIPT OUT.png
int plotCommand(const arguments& given, std::ostream& out, std::ostream& err) {
  arguments args;
  std::vector<std::string> settings;
  std::string bundlePath;
  responseOptions options;
  for (size_t i = 0; i < given.size(); ++i) {
    if (given[i] == "--plugin" && i + 1 < given.size()) {
      bundlePath = given[++i];
    } else if (given[i] == "--set" && i + 1 < given.size()) {
      settings.push_back(given[++i]);
    } else if (given[i] == "--sweep") {
      options.forceSweep = true;
    } else if (given[i] == "--duration" && i + 1 < given.size()) {
      char* end = nullptr;
      const double ms = std::strtod(given[++i].c_str(), &end);
      if (end == given[i].c_str() || *end != '\0' || !(ms >= 1 && ms <= 10000)) {
        err << "quirnel plot: --duration takes milliseconds from 1 to 10000, not \"" << given[i] << "\"\n";
        return 2;
      }
      options.waveformSeconds = ms / 1000;
    } else {
      args.push_back(given[i]);
    }
  }
  if (args.size() != 2) {
    err << kPlotUsage;
    return 2;
  }
  if (bundlePath.empty()) bundlePath = defaultBundlePath();
  const std::string& scriptPath = args[0];
  const std::string& outputPath = args[1];

  base::Result<std::string> text = readScriptFile(scriptPath);
  if (!text) {
    err << "quirnel plot: " << text.error().Message() << '\n';
    return 1;
  }
  base::Result<script> compiled = compile(*text);
  if (!compiled) {
    err << "quirnel plot: " << compiled.error().Message() << '\n';
    return 1;
  }
  base::Result<std::vector<parameterSetting>> values = resolveSettings(*compiled, settings);
  if (!values) {
    err << "quirnel plot: " << values.error().Message() << '\n';
    return 2;
  }
  // Every fresh renderer gets the same settings before its first block.
  const rendererMaker make = [&]() -> base::Result<std::unique_ptr<blockRenderer>> {
    base::Result<std::unique_ptr<blockRenderer>> renderer =
        makePluginRenderer(bundlePath, *text, kPlotRate, kPlotBlock);
    if (!renderer) return renderer;
    for (const parameterSetting& v : *values) {
      if (base::Error e = (*renderer)->setParameter(v.slot, v.normalized)) return e;
    }
    return renderer;
  };
  base::Result<scriptResponse> response = measureResponse(make, options);
  if (!response) {
    err << "quirnel plot: " << response.error().Message() << '\n';
    return 1;
  }
  const std::string title = std::filesystem::path(scriptPath).filename().string();
  if (base::Error e = drawResponsePlot(*response, title, outputPath)) {
    err << "quirnel plot: " << e.Message() << '\n';
    return 1;
  }
  if (response->method == responseMethod::impulse) {
    out << "impulse response: the script is linear and time-invariant\n";
  } else {
    out << "sine sweep: "
        << (response->verdict.reason.empty() ? std::string("requested") : response->verdict.reason) << '\n';
  }
  for (const channelCurve& c : response->curves) {
    out << base::Sprintf("%s: %.2f dB at 100 Hz, %.2f dB at 1 kHz, %.2f dB at 10 kHz\n", c.label,
                         decibelsAt(c.curve, 100), decibelsAt(c.curve, 1000), decibelsAt(c.curve, 10000));
  }
  out << "wrote " << outputPath << '\n';
  return 0;
}

}  // namespace quirnel::cli
