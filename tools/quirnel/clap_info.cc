// quirnel info for a CLAP plug-in: the entry, the factory's descriptors and,
// for each plug-in, its ports, latency, tail and parameters, as a host reads
// them through the CLAP test host.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "claphost/host.h"
#include "claphost/module.h"
#include "commands.h"
#include "vsthost/state_image.h"

namespace quirnel::cli {
namespace {

namespace clap = claphost::abi;

// Building a std::string from a null pointer is undefined, and a plug-in may leave descriptor
// fields or a port type null, so null becomes the empty string before it is formatted.
std::string Text(const char* s) { return s != nullptr ? s : ""; }

// The audio-ports extension is optional: a plug-in without it gets no port lines, which is not an
// error. Inputs are listed before outputs, and a port whose details the plug-in refuses is passed
// over without a message.
void PrintPorts(const claphost::Instance& instance, std::ostream& out) {
  const auto* ports = instance.Extension<clap::PluginAudioPorts>(clap::kExtAudioPorts);
  if (ports == nullptr) return;
  for (const bool is_input : {true, false}) {
    const uint32_t count = ports->count(instance.Plugin(), is_input);
    for (uint32_t i = 0; i < count; ++i) {
      clap::AudioPortInfo info{};
      if (!ports->get(instance.Plugin(), i, is_input, &info)) continue;
      out << base::Sprintf("  audio port %s %d: %q, %d channels, type %q%s\n", is_input ? "in" : "out",
                           info.id, info.name, info.channel_count, Text(info.port_type),
                           (info.flags & clap::kAudioPortIsMain) != 0 ? ", main" : "");
    }
  }
}

// Ports go by index, but a parameter's value and text are asked for by the id found in its info.
// ClapInfoCommand calls this once on the fresh instance and again after a script state is loaded,
// so the two lists can be compared.
void PrintParameters(const claphost::Instance& instance, std::ostream& out) {
  const uint32_t count = instance.ParamCount();
  for (uint32_t i = 0; i < count; ++i) {
    const auto info = instance.ParamInfo(i);
    if (!info) continue;
    const auto value = instance.ParamValue(info->id);
    // When the current value can't be read, the text shown is that of the default; when there is
    // no text either, the line shows "?".
    const auto text = instance.ValueText(info->id, value ? *value : info->default_value);
    out << base::Sprintf("  param %d: %q, range %v..%v, default %v, value %q%s\n", info->id, info->name,
                         info->min_value, info->max_value, info->default_value,
                         text ? *text : std::string("?"),
                         (info->flags & clap::kParamIsAutomatable) != 0 ? ", automatable" : "");
  }
}

}  // namespace

// A module that can't be opened ends the command with 1. After that a failure concerns one plug-in
// only: it sets the status to 1 and the loop goes on, so the others are still printed.
int ClapInfoCommand(const std::string& path, const std::string& script_text, const std::string& script_path,
                    std::ostream& out, std::ostream& err) {
  auto module = claphost::Module::Open(path, /*keep_loaded=*/true);
  if (!module) {
    err << "quirnel info: " << module.error().Message() << '\n';
    return 1;
  }
  const clap::Version v = (*module)->Entry().clap_version;
  out << base::Sprintf("clap %s\n", path);
  out << base::Sprintf("entry: CLAP %d.%d.%d\n", v.major, v.minor, v.revision);
  int status = 0;
  const std::vector<const clap::PluginDescriptor*> plugins = (*module)->Descriptors();
  for (size_t i = 0; i < plugins.size(); ++i) {
    const clap::PluginDescriptor* d = plugins[i];
    // The number printed is the index in the factory's list, so a null descriptor leaves a gap in
    // the numbering.
    if (d == nullptr) continue;
    std::string features;
    // The features are an array of strings ended by a null pointer, and the array itself may be
    // null. For example "audio-effect", "stereo", null prints as "audio-effect, stereo".
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f) {
      features += features.empty() ? "" : ", ";
      features += *f;
    }
    out << base::Sprintf("plugin %d: %q, id %q, vendor %q, version %q, url %q, features %s\n", i,
                         Text(d->name), Text(d->id), Text(d->vendor), Text(d->version), Text(d->url),
                         features);
    // Declared before the instance that is created with it, so that it is destroyed after it.
    claphost::Host host;
    auto instance = claphost::Instance::Create(**module, host, Text(d->id));
    // Either there is no instance and the error says why, or Init failed and the instance has no
    // error to show; the message below picks by which case it is.
    if (!instance || !(*instance)->Init()) {
      err << "quirnel info: "
          << (instance ? std::string("clap_plugin.init answered false") : instance.error().Message()) << '\n';
      status = 1;
      continue;
    }
    claphost::Instance& plugin = **instance;
    PrintPorts(plugin, out);
    const auto* latency = plugin.Extension<clap::PluginLatency>(clap::kExtLatency);
    const auto* tail = plugin.Extension<clap::PluginTail>(clap::kExtTail);
    // CLAP lets a host ask for the latency only while the plug-in is active, hence the short
    // activation at 48 kHz. If it refuses, the line is left out and the status stays as it was.
    if (plugin.Activate(48000, 512)) {
      out << base::Sprintf("  latency %d samples, tail %d samples\n",
                           latency != nullptr ? latency->get(plugin.Plugin()) : 0u,
                           tail != nullptr ? tail->get(plugin.Plugin()) : 0u);
      plugin.Deactivate();
    }
    PrintParameters(plugin, out);
    // The path decides, not the text, so an empty script file is still sent to the plug-in.
    if (!script_path.empty()) {
      if (!plugin.LoadState(vsthost::ScriptState(script_text))) {
        err << "quirnel info: the plug-in refused the script state\n";
        status = 1;
        continue;
      }
      // Pending callbacks run before the second list is read, in the same order as when a render
      // starts.
      plugin.RunCallbacks();
      out << base::Sprintf("  with script %s:\n", script_path);
      PrintParameters(plugin, out);
    }
  }
  return status;
}

}  // namespace quirnel::cli
