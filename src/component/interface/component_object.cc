#include "component/interface/component_object.h"

#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "base/fault_guard.h"
#include "base/format.h"
#include "component/bstream_adapter.h"
#include "component/utf16_text.h"
#include "component/view/view_object.h"
#include "vst3/errors.h"
#include "vst3/stream_wrapper.h"

namespace tavrok::component {
namespace {

using abi::tresult;

// The object behind any of its interface pointers. The object's address is
// its IComponent pointer; a secondary pointer is the address of its part,
// whose second word is the owner.
ComponentObject* SelfObject(void* self) { return static_cast<ComponentObject*>(self); }

template <class Vtbl>
ComponentObject* OwnerOf(void* self) {
  return static_cast<InterfacePart<Vtbl>*>(self)->owner;
}

Core& CoreOf(void* self) { return *SelfObject(self)->component; }

template <class Vtbl>
Core& PartCore(void* self) {
  return *OwnerOf<Vtbl>(self)->component;
}

tresult CodeOf(const base::Error& err) { return err ? abi::kResultFalse : abi::kResultOk; }

base::Result<std::vector<uint8_t>> ReadAll(abi::IBStream* stream) {
  BstreamAdapter adapter(stream);
  vst3::StreamWrapper reader(HostStreamOf(stream, adapter));
  return reader.ReadAll();
}

base::Error WriteAll(abi::IBStream* stream, std::span<const uint8_t> bytes) {
  BstreamAdapter adapter(stream);
  vst3::StreamWriter writer(HostStreamOf(stream, adapter));
  if (bytes.empty()) return stream != nullptr ? base::Error() : vst3::err_null_stream;
  return writer.Write(bytes).error;
}

// IComponent.setState, also the road of the controller's state calls for
// processors without an editor state.
tresult SetComponentState(Core& c, abi::IBStream* stream) {
  if (stream == nullptr) return abi::kResultFalse;
  base::Result<std::vector<uint8_t>> bytes = ReadAll(stream);
  if (!bytes.Ok()) return abi::kResultFalse;
  const bool watch_latency = c.ReportsLatencyChanges();
  const uint32_t latency_before = watch_latency ? c.GetLatencySamples() : 0;
  if (c.SetState(bytes.value())) return abi::kResultFalse;
  if (watch_latency && c.GetLatencySamples() != latency_before) c.NotifyLatencyChanged();
  return abi::kResultOk;
}

tresult GetComponentState(Core& c, abi::IBStream* stream) {
  base::Result<std::vector<uint8_t>> bytes = c.GetState();
  if (!bytes.Ok() || stream == nullptr) return abi::kResultFalse;
  return CodeOf(WriteAll(stream, bytes.value()));
}

void WriteLine(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

// ---- IComponent ------------------------------------------------------------
// [main-thread] unless the host's contract says otherwise.

// A fault leaves the processor uninitialised, so it answers kResultFalse like
// any other failure: reporting success would have the host go on with an
// instance that never started.
tresult ComponentInitialize(void* self, abi::FUnknown* context) noexcept {
  return base::GuardEntry("tavrok", "IComponent.initialize", abi::kResultFalse,
                          [&] { return CodeOf(CoreOf(self).Initialize(context)); });
}

tresult ComponentTerminate(void* self) noexcept {
  return base::GuardEntry("tavrok", "IComponent.terminate", abi::kResultFalse,
                          [&] { return CodeOf(CoreOf(self).Terminate()); });
}

// The controller lives in this same object; the host finds it by asking for
// IEditController, so there is no separate controller class to name.
tresult ComponentGetControllerClassId(void*, char*) noexcept { return abi::kNotImplemented; }

tresult ComponentSetIoMode(void* self, abi::int32 mode) noexcept {
  return base::GuardEntry("tavrok", "IComponent.setIoMode", abi::kResultFalse,
                          [&] { return CodeOf(CoreOf(self).SetIoMode(mode)); });
}

abi::int32 ComponentGetBusCount(void* self, abi::MediaType type, abi::BusDirection dir) noexcept {
  return base::GuardEntry("tavrok", "IComponent.getBusCount", abi::int32{0},
                          [&] { return CoreOf(self).GetBusCount(type, dir); });
}

tresult ComponentGetBusInfo(void* self, abi::MediaType type, abi::BusDirection dir, abi::int32 index,
                            abi::BusInfo* bus) noexcept {
  return base::GuardEntry("tavrok", "IComponent.getBusInfo", abi::kResultFalse, [&]() -> tresult {
    const base::Result<bus::Info> info = CoreOf(self).GetBusInfo(type, dir, index);
    if (!info.Ok() || bus == nullptr) return abi::kResultFalse;
    std::memset(bus, 0, sizeof(*bus));
    bus->mediaType = static_cast<abi::MediaType>(info->media_type);
    bus->direction = static_cast<abi::BusDirection>(info->direction);
    bus->channelCount = info->channel_count;
    PutUtf16(bus->name, info->name);
    bus->busType = static_cast<abi::int32>(info->bus_type);
    bus->flags = ReportedActive(*info) ? abi::kDefaultActive : 0u;
    return abi::kResultOk;
  });
}

tresult ComponentGetRoutingInfo(void*, abi::RoutingInfo*, abi::RoutingInfo*) noexcept {
  return abi::kNotImplemented;
}

tresult ComponentActivateBus(void* self, abi::MediaType type, abi::BusDirection dir, abi::int32 index,
                             abi::TBool state) noexcept {
  return base::GuardEntry("tavrok", "IComponent.activateBus", abi::kResultFalse,
                          [&] { return CodeOf(CoreOf(self).ActivateBus(type, dir, index, state != 0)); });
}

tresult ComponentSetActive(void* self, abi::TBool state) noexcept {
  return base::GuardEntry("tavrok", "IComponent.setActive", abi::kResultFalse,
                          [&] { return CodeOf(CoreOf(self).SetActive(state != 0)); });
}

tresult ComponentSetState(void* self, abi::IBStream* stream) noexcept {
  return base::GuardEntry("tavrok", "IComponent.setState", abi::kResultFalse,
                          [&] { return SetComponentState(CoreOf(self), stream); });
}

tresult ComponentGetState(void* self, abi::IBStream* stream) noexcept {
  return base::GuardEntry("tavrok", "IComponent.getState", abi::kResultFalse,
                          [&] { return GetComponentState(CoreOf(self), stream); });
}

// ---- IAudioProcessor -------------------------------------------------------

using AudioPart = abi::IAudioProcessorVtbl;

tresult AudioProcessorQueryInterface(void* self, const char* iid, void** obj) noexcept {
  return ComponentQueryInterface(OwnerOf<AudioPart>(self), iid, obj);
}

abi::uint32 AudioProcessorAddRef(void* self) noexcept { return ComponentAddRef(OwnerOf<AudioPart>(self)); }

abi::uint32 AudioProcessorRelease(void* self) noexcept { return ComponentRelease(OwnerOf<AudioPart>(self)); }

// [main-thread]
tresult AudioProcessorSetBusArrangements(void* self, abi::SpeakerArrangement* inputs, abi::int32 num_ins,
                                         abi::SpeakerArrangement* outputs, abi::int32 num_outs) noexcept {
  return base::GuardEntry(
      "tavrok", "IAudioProcessor.setBusArrangements", abi::kResultFalse, [&]() -> tresult {
        if (num_ins < 0 || num_outs < 0 || (num_ins > 0 && inputs == nullptr) ||
            (num_outs > 0 && outputs == nullptr)) {
          return abi::kResultFalse;
        }
        const std::span<const uint64_t> in(inputs, num_ins > 0 ? static_cast<size_t>(num_ins) : 0);
        const std::span<const uint64_t> out(outputs, num_outs > 0 ? static_cast<size_t>(num_outs) : 0);
        return CodeOf(PartCore<AudioPart>(self).SetBusArrangements(in, out));
      });
}

// [main-thread]
tresult AudioProcessorGetBusArrangement(void* self, abi::BusDirection dir, abi::int32 index,
                                        abi::SpeakerArrangement* arr) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.getBusArrangement", abi::kResultFalse, [&]() -> tresult {
    const base::Result<uint64_t> arrangement = PartCore<AudioPart>(self).GetBusArrangement(dir, index);
    if (!arrangement.Ok() || arr == nullptr) return abi::kResultFalse;
    *arr = arrangement.value();
    return abi::kResultOk;
  });
}

// [main-thread]
tresult AudioProcessorCanProcessSampleSize(void* self, abi::int32 symbolic_sample_size) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.canProcessSampleSize", abi::kResultFalse, [&] {
    return CodeOf(PartCore<AudioPart>(self).CanProcessSampleSize(symbolic_sample_size));
  });
}

// [main-thread]
abi::uint32 AudioProcessorGetLatencySamples(void* self) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.getLatencySamples", abi::uint32{0},
                          [&] { return PartCore<AudioPart>(self).GetLatencySamples(); });
}

// [main-thread]
tresult AudioProcessorSetupProcessing(void* self, abi::ProcessSetup* setup) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.setupProcessing", abi::kResultFalse, [&]() -> tresult {
    return CodeOf(PartCore<AudioPart>(self).SetupProcessing(setup));
  });
}

// [thread-safe] hosts call it from either thread.
tresult AudioProcessorSetProcessing(void* self, abi::TBool state) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.setProcessing", abi::kResultFalse,
                          [&] { return CodeOf(PartCore<AudioPart>(self).SetProcessing(state != 0)); });
}

// [audio-thread] Allocates nothing and takes no lock on the way to the core.
// A fault answers 0: the host goes on with the next block.
tresult AudioProcessorProcess(void* self, abi::ProcessData* data) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.process", abi::kResultOk,
                          [&] { return CodeOf(PartCore<AudioPart>(self).Process(data)); });
}

// [main-thread]
abi::uint32 AudioProcessorGetTailSamples(void* self) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.getTailSamples", abi::uint32{0},
                          [&] { return PartCore<AudioPart>(self).GetTailSamples(); });
}

// ---- IEditController -------------------------------------------------------
// [main-thread] all of them.

using ControllerPart = abi::IEditControllerVtbl;

tresult EditControllerQueryInterface(void* self, const char* iid, void** obj) noexcept {
  return ComponentQueryInterface(OwnerOf<ControllerPart>(self), iid, obj);
}

abi::uint32 EditControllerAddRef(void* self) noexcept {
  return ComponentAddRef(OwnerOf<ControllerPart>(self));
}

abi::uint32 EditControllerRelease(void* self) noexcept {
  return ComponentRelease(OwnerOf<ControllerPart>(self));
}

// The controller shares the component's lifecycle: the host initialises the
// same object through IComponent, so these two never reach the core.
tresult EditControllerInitialize(void*, abi::FUnknown*) noexcept { return abi::kResultOk; }
tresult EditControllerTerminate(void*) noexcept { return abi::kResultOk; }

tresult EditControllerSetComponentState(void* self, abi::IBStream* stream) noexcept {
  return base::GuardEntry("tavrok", "IEditController.setComponentState", abi::kResultFalse, [&] {
    Core& c = PartCore<ControllerPart>(self);
    c.TraceHostCall("IEditController.setComponentState", 0);
    return SetComponentState(c, stream);
  });
}

tresult EditControllerSetState(void* self, abi::IBStream* stream) noexcept {
  return base::GuardEntry("tavrok", "IEditController.setState", abi::kResultFalse, [&]() -> tresult {
    Core& c = PartCore<ControllerPart>(self);
    c.TraceHostCall("IEditController.setState", 0);
    if (!c.HasEditorState()) return SetComponentState(c, stream);
    base::Result<std::vector<uint8_t>> bytes = ReadAll(stream);
    if (!bytes.Ok()) return abi::kResultFalse;
    return CodeOf(c.LoadEditorState(bytes.value()));
  });
}

tresult EditControllerGetState(void* self, abi::IBStream* stream) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getState", abi::kResultFalse, [&]() -> tresult {
    Core& c = PartCore<ControllerPart>(self);
    c.TraceHostCall("IEditController.getState", 0);
    if (!c.HasEditorState()) return GetComponentState(c, stream);
    base::Result<std::vector<uint8_t>> bytes = c.SaveEditorState();
    if (!bytes.Ok()) return abi::kResultFalse;
    return CodeOf(WriteAll(stream, bytes.value()));
  });
}

abi::int32 EditControllerGetParameterCount(void* self) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getParameterCount", abi::int32{0},
                          [&] { return PartCore<ControllerPart>(self).GetParameterCount(); });
}

tresult EditControllerGetParameterInfo(void* self, abi::int32 index, abi::ParameterInfo* info) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getParameterInfo", abi::kResultFalse, [&]() -> tresult {
    const std::shared_ptr<const param::Parameter> p = PartCore<ControllerPart>(self).GetParameterInfo(index);
    if (p == nullptr || info == nullptr) return abi::kResultFalse;
    std::memset(info, 0, sizeof(*info));
    info->id = p->id;
    PutUtf16(info->title, p->name);
    PutUtf16(info->shortTitle, p->short_name);
    PutUtf16(info->units, p->unit);
    info->stepCount = p->step_count;
    info->defaultNormalizedValue = p->default_value;
    info->unitId = p->unit_id;
    info->flags = static_cast<abi::int32>(p->flags);
    return abi::kResultOk;
  });
}

tresult EditControllerGetParamStringByValue(void* self, abi::ParamID id, abi::ParamValue value,
                                            abi::TChar* string) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getParamStringByValue", abi::kResultFalse,
                          [&]() -> tresult {
                            const base::Result<std::string> text =
                                PartCore<ControllerPart>(self).GetParamStringByValue(id, value);
                            if (!text.Ok()) return abi::kResultFalse;
                            if (string != nullptr) PutUtf16(string, text.value());
                            return abi::kResultOk;
                          });
}

tresult EditControllerGetParamValueByString(void* self, abi::ParamID id, abi::TChar* string,
                                            abi::ParamValue* value) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getParamValueByString", abi::kResultFalse,
                          [&]() -> tresult {
                            const base::Result<double> parsed =
                                PartCore<ControllerPart>(self).GetParamValueByString(id, TakeUtf16(string));
                            // Nowhere to put the value is as much a failure as no value.
                            if (!parsed.Ok() || value == nullptr) return abi::kResultFalse;
                            *value = parsed.value();
                            return abi::kResultOk;
                          });
}

abi::ParamValue EditControllerNormalizedParamToPlain(void* self, abi::ParamID id,
                                                     abi::ParamValue value) noexcept {
  return base::GuardEntry("tavrok", "IEditController.normalizedParamToPlain", abi::ParamValue{0},
                          [&] { return PartCore<ControllerPart>(self).NormalizedParamToPlain(id, value); });
}

abi::ParamValue EditControllerPlainParamToNormalized(void* self, abi::ParamID id,
                                                     abi::ParamValue value) noexcept {
  return base::GuardEntry("tavrok", "IEditController.plainParamToNormalized", abi::ParamValue{0},
                          [&] { return PartCore<ControllerPart>(self).PlainParamToNormalized(id, value); });
}

abi::ParamValue EditControllerGetParamNormalized(void* self, abi::ParamID id) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getParamNormalized", abi::ParamValue{0},
                          [&] { return PartCore<ControllerPart>(self).GetParamNormalized(id); });
}

tresult EditControllerSetParamNormalized(void* self, abi::ParamID id, abi::ParamValue value) noexcept {
  return base::GuardEntry("tavrok", "IEditController.setParamNormalized", abi::kResultFalse, [&] {
    return CodeOf(PartCore<ControllerPart>(self).SetParamNormalized(id, value));
  });
}

tresult EditControllerSetComponentHandler(void* self, abi::IComponentHandler* handler) noexcept {
  return base::GuardEntry("tavrok", "IEditController.setComponentHandler", abi::kResultFalse, [&] {
    Core& c = PartCore<ControllerPart>(self);
    c.TraceHostCall("IEditController.setComponentHandler", handler != nullptr ? 1 : 0);
    c.SetComponentHandler(handler);
    return abi::kResultOk;
  });
}

// Only the name "editor" has a view, and only when the processor shows one.
abi::IPlugView* EditControllerCreateView(void* self, abi::FIDString name) noexcept {
  if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  return NewPlugView(self, OwnerOf<ControllerPart>(self)->component);
}

// ---- IMidiMapping ----------------------------------------------------------

using MidiPart = abi::IMidiMappingVtbl;

tresult MidiMappingQueryInterface(void* self, const char* iid, void** obj) noexcept {
  return ComponentQueryInterface(OwnerOf<MidiPart>(self), iid, obj);
}

abi::uint32 MidiMappingAddRef(void* self) noexcept { return ComponentAddRef(OwnerOf<MidiPart>(self)); }

abi::uint32 MidiMappingRelease(void* self) noexcept { return ComponentRelease(OwnerOf<MidiPart>(self)); }

// [main-thread]
tresult MidiMappingGetMidiControllerAssignment(void* self, abi::int32 bus_index, abi::int16 channel,
                                               abi::CtrlNumber controller, abi::ParamID* id) noexcept {
  if (id == nullptr) return abi::kInvalidArgument;
  return base::GuardEntry(
      "tavrok", "IMidiMapping.getMidiControllerAssignment", abi::kResultFalse, [&]() -> tresult {
        const std::optional<uint32_t> p =
            PartCore<MidiPart>(self).GetMidiControllerAssignment(bus_index, channel, controller);
        if (!p) return abi::kResultFalse;
        *id = *p;
        return abi::kResultOk;
      });
}

bool Same(const char* iid, const abi::TUID& id) { return abi::SameTUID(iid, id); }

// The last release: the component is terminated and the host's handler
// dropped, whatever happens to the termination.
void EndComponent(ComponentObject* object) noexcept {
  base::GuardEntry("tavrok", "IComponent.release", [&] {
    struct HandlerRelease {
      Core& c;
      ~HandlerRelease() { c.ReleaseComponentHandler(); }
    } release{*object->component};
    if (base::Error err = object->component->Terminate()) {
      WriteLine(base::Sprintf("tavrok: terminate component on final release: %v\n", err));
    }
  });
  delete object;
}

}  // namespace

const abi::IComponentVtbl kComponentVtbl = {
    ComponentQueryInterface, ComponentAddRef,      ComponentRelease,
    ComponentInitialize,     ComponentTerminate,   ComponentGetControllerClassId,
    ComponentSetIoMode,      ComponentGetBusCount, ComponentGetBusInfo,
    ComponentGetRoutingInfo, ComponentActivateBus, ComponentSetActive,
    ComponentSetState,       ComponentGetState,
};

const abi::IAudioProcessorVtbl kAudioProcessorVtbl = {
    AudioProcessorQueryInterface,    AudioProcessorAddRef,
    AudioProcessorRelease,           AudioProcessorSetBusArrangements,
    AudioProcessorGetBusArrangement, AudioProcessorCanProcessSampleSize,
    AudioProcessorGetLatencySamples, AudioProcessorSetupProcessing,
    AudioProcessorSetProcessing,     AudioProcessorProcess,
    AudioProcessorGetTailSamples,
};

const abi::IEditControllerVtbl kEditControllerVtbl = {
    EditControllerQueryInterface,
    EditControllerAddRef,
    EditControllerRelease,
    EditControllerInitialize,
    EditControllerTerminate,
    EditControllerSetComponentState,
    EditControllerSetState,
    EditControllerGetState,
    EditControllerGetParameterCount,
    EditControllerGetParameterInfo,
    EditControllerGetParamStringByValue,
    EditControllerGetParamValueByString,
    EditControllerNormalizedParamToPlain,
    EditControllerPlainParamToNormalized,
    EditControllerGetParamNormalized,
    EditControllerSetParamNormalized,
    EditControllerSetComponentHandler,
    EditControllerCreateView,
};

const abi::IMidiMappingVtbl kMidiMappingVtbl = {
    MidiMappingQueryInterface,
    MidiMappingAddRef,
    MidiMappingRelease,
    MidiMappingGetMidiControllerAssignment,
};

// [thread-safe] The IUnitInfo and IMidiMapping answers depend on the
// component; the core answers them from data that never changes after
// creation.
abi::tresult ComponentQueryInterface(void* self, const char* iid, void** obj) noexcept {
  // A null result pointer has nowhere to put the answer; a null identifier
  // names no interface.
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;

  ComponentObject* object = SelfObject(self);
  void* found = nullptr;
  if (Same(iid, abi::iid::FUnknown) || Same(iid, abi::iid::IPluginBase) || Same(iid, abi::iid::IComponent)) {
    found = object;
  } else if (Same(iid, abi::iid::IAudioProcessor)) {
    found = &object->audio_processor;
  } else if (Same(iid, abi::iid::IEditController)) {
    found = &object->edit_controller;
  } else if (Same(iid, abi::iid::IUnitInfo)) {
    if (CoreOf(object).HasFactoryPrograms()) found = &object->programs;
  } else if (Same(iid, abi::iid::IMidiMapping)) {
    if (CoreOf(object).HasMidiControllerMapping()) found = &object->midi_mapping;
  }
  if (found == nullptr) return abi::kNoInterface;
  object->count.fetch_add(1, std::memory_order_relaxed);
  *obj = found;
  return abi::kResultOk;
}

// [thread-safe]
abi::uint32 ComponentAddRef(void* self) noexcept {
  return static_cast<abi::uint32>(SelfObject(self)->count.fetch_add(1, std::memory_order_relaxed) + 1);
}

// [thread-safe] The release that reaches 0 ends the component and frees the
// object; it waits for nothing another instance does.
abi::uint32 ComponentRelease(void* self) noexcept {
  ComponentObject* object = SelfObject(self);
  const std::int32_t left = object->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) EndComponent(object);
  return static_cast<abi::uint32>(left);
}

ComponentObject* NewComponentObject(std::shared_ptr<Core> component) noexcept {
  auto* object = new (std::nothrow) ComponentObject{
      &kComponentVtbl,
      {&kAudioProcessorVtbl, nullptr},
      {&kEditControllerVtbl, nullptr},
      {&kMidiMappingVtbl, nullptr},
      {&kProgramsVtbl, nullptr},
      {1},
      std::move(component),
  };
  if (object == nullptr) return nullptr;
  object->audio_processor.owner = object;
  object->edit_controller.owner = object;
  object->midi_mapping.owner = object;
  object->programs.owner = object;
  return object;
}

}  // namespace tavrok::component
