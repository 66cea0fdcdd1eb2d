// The extension tables the plug-in offers: audio ports, parameters, state,
// latency, tail and render (the gui's, with its timers and descriptors, are
// in gui_object.cc). Each function forwards to the instance behind
// one fault guard.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/fault_guard.h"
#include "component/clap/block_io.h"
#include "component/clap/gui_object.h"
#include "component/clap/plugin_object.h"
#include "component/class_registry.h"
#include "framework/bus/configuration.h"
#include "framework/param/parameter.h"
#include "vst3/abi/constants.h"

namespace tavrok::component::clap {
namespace {

// ---- audio-ports ---------------------------------------------------------------

const bus::Info* AudioBus(const PluginObject& object, bool is_input, uint32_t index) {
  bus::Configuration* config = object.CoreRef().ProcessorRef().GetBuses();
  if (config == nullptr) return nullptr;
  const bus::Direction wanted = is_input ? bus::Direction::kInput : bus::Direction::kOutput;
  uint32_t seen = 0;
  for (const bus::Info& info : config->AudioBuses()) {
    if (info.direction != wanted) continue;
    if (seen++ == index) return &info;
  }
  return nullptr;
}

// [main-thread]
uint32_t AudioPortsCount(const abi::Plugin* plugin, bool is_input) {
  return base::GuardEntry("tavrok", "clap_plugin_audio_ports.count", uint32_t{0}, [&] {
    const PluginObject& object = PluginObject::Of(plugin);
    object.CheckThread(ThreadRule::kMain, "clap_plugin_audio_ports.count");
    uint32_t count = 0;
    while (AudioBus(object, is_input, count) != nullptr) ++count;
    return count;
  });
}

// [main-thread] Port i is bus i of that direction; the first is the main one.
bool AudioPortsGet(const abi::Plugin* plugin, uint32_t index, bool is_input, abi::AudioPortInfo* info) {
  if (info == nullptr) return false;
  return base::GuardEntry("tavrok", "clap_plugin_audio_ports.get", false, [&] {
    const PluginObject& object = PluginObject::Of(plugin);
    object.CheckThread(ThreadRule::kMain, "clap_plugin_audio_ports.get");
    const bus::Info* bus = AudioBus(object, is_input, index);
    if (bus == nullptr) return false;
    std::memset(static_cast<void*>(info), 0, sizeof(*info));
    info->id = index;
    CopyCutText(info->name, sizeof(info->name), bus->name);
    info->flags = index == 0 && bus->bus_type == bus::Type::kMain ? abi::kAudioPortIsMain : 0;
    info->channel_count = static_cast<uint32_t>(std::max(bus->channel_count, 0));
    info->port_type = bus->channel_count == 2   ? abi::kPortStereo
                      : bus->channel_count == 1 ? abi::kPortMono
                                                : nullptr;
    // The processor reads its inputs while it writes its outputs.
    info->in_place_pair = abi::kInvalidId;
    return true;
  });
}

constexpr abi::PluginAudioPorts kAudioPorts{AudioPortsCount, AudioPortsGet};

// ---- params --------------------------------------------------------------------

// The description of the parameter `id`, or null when there is none.
std::shared_ptr<const param::Parameter> FindParameter(Core& core, abi::Id id) {
  const int32_t count = core.GetParameterCount();
  for (int32_t i = 0; i < count; ++i) {
    std::shared_ptr<const param::Parameter> p = core.GetParameterInfo(i);
    if (p != nullptr && p->id == id) return p;
  }
  return nullptr;
}

// [main-thread]
uint32_t ParamsCount(const abi::Plugin* plugin) {
  return base::GuardEntry("tavrok", "clap_plugin_params.count", uint32_t{0}, [&] {
    PluginObject& object = PluginObject::Of(plugin);
    object.CheckThread(ThreadRule::kMain, "clap_plugin_params.count");
    return static_cast<uint32_t>(std::max(object.CoreRef().GetParameterCount(), 0));
  });
}

// [main-thread] Every parameter spans 0..1, its normalised range, as the
// VST3 side shows it: a value moves between the formats unchanged.
bool ParamsGetInfo(const abi::Plugin* plugin, uint32_t index, abi::ParamInfo* info) {
  if (info == nullptr) return false;
  return base::GuardEntry("tavrok", "clap_plugin_params.get_info", false, [&] {
    PluginObject& object = PluginObject::Of(plugin);
    object.CheckThread(ThreadRule::kMain, "clap_plugin_params.get_info");
    if (index > INT32_MAX) return false;
    const std::shared_ptr<const param::Parameter> p =
        object.CoreRef().GetParameterInfo(static_cast<int32_t>(index));
    if (p == nullptr) return false;
    std::memset(static_cast<void*>(info), 0, sizeof(*info));
    info->id = p->id;
    uint32_t flags = 0;
    if ((p->flags & param::kCanAutomate) != 0) flags |= abi::kParamIsAutomatable;
    // The host flags are VST3's; its bypass is CLAP's, whose 0 and 1 are the
    // normalised off and on.
    if ((p->flags & static_cast<uint32_t>(vst3::abi::kIsBypass)) != 0) {
      flags |= abi::kParamIsBypass | abi::kParamIsStepped;
    }
    // A list's values are its steps over 0..1, not integers: it stays
    // continuous here, and its texts name the entries.
    info->flags = flags;
    info->cookie = nullptr;
    CopyCutText(info->name, sizeof(info->name), p->name);
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = std::clamp(p->default_value, 0.0, 1.0);
    return true;
  });
}

// [main-thread]
bool ParamsGetValue(const abi::Plugin* plugin, abi::Id id, double* value) {
  if (value == nullptr) return false;
  return base::GuardEntry("tavrok", "clap_plugin_params.get_value", false, [&] {
    PluginObject& object = PluginObject::Of(plugin);
    object.CheckThread(ThreadRule::kMain, "clap_plugin_params.get_value");
    if (FindParameter(object.CoreRef(), id) == nullptr) return false;
    *value = object.CoreRef().GetParamNormalized(id);
    return true;
  });
}

// [main-thread] The text with its unit, cut on a character boundary.
bool ParamsValueToText(const abi::Plugin* plugin, abi::Id id, double value, char* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) return false;
  return base::GuardEntry("tavrok", "clap_plugin_params.value_to_text", false, [&] {
    PluginObject& object = PluginObject::Of(plugin);
    object.CheckThread(ThreadRule::kMain, "clap_plugin_params.value_to_text");
    if (!std::isfinite(value)) return false;
    const base::Result<std::string> text =
        object.CoreRef().GetParamStringByValue(id, std::clamp(value, 0.0, 1.0));
    if (!text.Ok()) return false;
    CopyCutText(out, capacity, text.value());
    return true;
  });
}

// [main-thread]
bool ParamsTextToValue(const abi::Plugin* plugin, abi::Id id, const char* text, double* value) {
  if (text == nullptr || value == nullptr) return false;
  return base::GuardEntry("tavrok", "clap_plugin_params.text_to_value", false, [&] {
    PluginObject& object = PluginObject::Of(plugin);
    object.CheckThread(ThreadRule::kMain, "clap_plugin_params.text_to_value");
    const base::Result<double> parsed = object.CoreRef().GetParamValueByString(id, text);
    if (!parsed.Ok() || !std::isfinite(parsed.value())) return false;
    *value = std::clamp(parsed.value(), 0.0, 1.0);
    return true;
  });
}

// [active ? audio-thread : main-thread]
void ParamsFlush(const abi::Plugin* plugin, const abi::InputEvents* in, const abi::OutputEvents* out) {
  base::GuardEntry("tavrok", "clap_plugin_params.flush", [&] {
    const bool readable = in != nullptr && in->size != nullptr && in->get != nullptr;
    PluginObject::Of(plugin).Flush(readable ? in : nullptr, out);
  });
}

constexpr abi::PluginParams kParams{ParamsCount,       ParamsGetInfo,     ParamsGetValue,
                                    ParamsValueToText, ParamsTextToValue, ParamsFlush};

// ---- state -----------------------------------------------------------------------

// [main-thread]
bool StateSave(const abi::Plugin* plugin, const abi::OStream* stream) {
  return base::GuardEntry("tavrok", "clap_plugin_state.save", false,
                          [&] { return PluginObject::Of(plugin).SaveState(stream); });
}

// [main-thread]
bool StateLoad(const abi::Plugin* plugin, const abi::IStream* stream) {
  return base::GuardEntry("tavrok", "clap_plugin_state.load", false,
                          [&] { return PluginObject::Of(plugin).LoadState(stream); });
}

constexpr abi::PluginState kState{StateSave, StateLoad};

// ---- latency, tail, render -------------------------------------------------------

// [main-thread & (being-activated | active)]
uint32_t LatencyGet(const abi::Plugin* plugin) {
  return base::GuardEntry("tavrok", "clap_plugin_latency.get", uint32_t{0}, [&] {
    PluginObject& object = PluginObject::Of(plugin);
    object.CheckThread(ThreadRule::kMain, "clap_plugin_latency.get");
    return object.CoreRef().GetLatencySamples();
  });
}

constexpr abi::PluginLatency kLatency{LatencyGet};

// [main-thread, audio-thread] The core's answer is VST3's, where all bits
// set mean endless; here anything from INT32_MAX on does.
uint32_t TailGet(const abi::Plugin* plugin) {
  return base::GuardEntry("tavrok", "clap_plugin_tail.get", uint32_t{0}, [&] {
    return std::min<uint32_t>(PluginObject::Of(plugin).CoreRef().GetTailSamples(), INT32_MAX);
  });
}

constexpr abi::PluginTail kTail{TailGet};

// [main-thread] The script runs the same either way; offline rendering only
// tells the processor that no deadline is near.
bool RenderHasHardRealtimeRequirement(const abi::Plugin* /*plugin*/) { return false; }

bool RenderSet(const abi::Plugin* plugin, int32_t mode) {
  return base::GuardEntry("tavrok", "clap_plugin_render.set", false,
                          [&] { return PluginObject::Of(plugin).SetRenderMode(mode); });
}

constexpr abi::PluginRender kRender{RenderHasHardRealtimeRequirement, RenderSet};

}  // namespace

const void* PluginObject::Extension(const char* id) const {
  if (id == nullptr) return nullptr;
  const std::string_view want(id);
  if (want == abi::kExtAudioPorts) return &kAudioPorts;
  if (want == abi::kExtParams) return &kParams;
  if (want == abi::kExtState) return &kState;
  if (want == abi::kExtLatency) return &kLatency;
  if (want == abi::kExtTail) return &kTail;
  if (want == abi::kExtRender) return &kRender;
  if (want == abi::kExtGui) return &kGuiTable;
  if (want == abi::kExtTimerSupport) return &kTimerSupportTable;
#if !defined(_WIN32)
  if (want == abi::kExtPosixFdSupport) return &kPosixFdSupportTable;
#endif
  return nullptr;
}

}  // namespace tavrok::component::clap
