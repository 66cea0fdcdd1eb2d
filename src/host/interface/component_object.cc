/*
 * Presents one plug-in instance to the host as a single object with several VST3 interfaces,
 * translating between the function tables the host calls and the C++ core. An entry finds its
 * ComponentObject from the pointer it was called on, reaches the core through the wrapper,
 * converts structures, texts or streams, and reduces the outcome to a result code. The processing,
 * state and parameter entries run inside base::GuardEntry, which answers a stated fallback after
 * an exception. The interfaces share one reference count; the release that brings it to 0
 * terminates the component and deletes the object.
 */
#include "host/interface/component_object.h"

#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "base/fault_guard.h"
#include "base/format.h"
#include "host/bstream_adapter.h"
#include "host/utf16_text.h"
#include "host/view/view_object.h"
#include "vst3/errors.h"
#include "vst3/stream_wrapper.h"

namespace tavrok::host {
namespace {

using abi::tresult;

// The object behind any of its interface pointers. The object's address is
// its IComponent pointer; a secondary pointer is the address of its part,
// whose second word is the owner.
ComponentObject* self_object(void* self) { return static_cast<ComponentObject*>(self); }

// Vtbl must be the table type of the part that self points to. The object's own IComponent pointer
// must not come here: the word after its table pointer belongs to the audio processor part and is
// not an owner.
template <class Vtbl>
ComponentObject* owner_of(void* self) {
  return static_cast<interfacePart<Vtbl>*>(self)->owner;
}

componentWrapper& wrapper_of(ComponentObject* object) { return *object->component; }
Component& core_of(void* self) { return self_object(self)->component->component(); }

template <class Vtbl>
componentWrapper& part_wrapper(void* self) {
  return wrapper_of(owner_of<Vtbl>(self));
}

template <class Vtbl>
Component& part_core(void* self) {
  return part_wrapper<Vtbl>(self).component();
}

// base::Error tests true when it holds a failure. The kind of failure is lost here:
// ErrNotImplemented from the core reaches the host as kResultFalse, not as kNotImplemented.
tresult codeOf(const base::Error& err) { return err ? abi::kResultFalse : abi::kResultOk; }

// Reads the host's stream into memory first, so the core loads from a complete image and has no
// dealings with the stream. The adapter lives in this stack frame, hence the reader must not
// outlast the call.
base::Result<std::vector<uint8_t>> readAll(abi::IBStream* stream) {
  bstreamAdapter adapter(stream);
  vst3::StreamWrapper reader(hostStreamOf(stream, adapter));
  return reader.ReadAll();
}

// An empty image involves no write, so a null stream has to be tested for by hand in that case;
// with a stream, zero bytes count as success.
base::Error writeAll(abi::IBStream* stream, std::span<const uint8_t> bytes) {
  bstreamAdapter adapter(stream);
  vst3::StreamWriter writer(hostStreamOf(stream, adapter));
  if (bytes.empty()) return stream != nullptr ? base::Error() : vst3::ErrNullStream;
  return writer.Write(bytes).error;
}

// IComponent.setState, also the road of the controller's state calls for
// processors without an editor state.
tresult setComponentState(componentWrapper& w, abi::IBStream* stream) {
  if (stream == nullptr) return abi::kResultFalse;
  base::Result<std::vector<uint8_t>> bytes = readAll(stream);
  if (!bytes.Ok()) return abi::kResultFalse;
  Component& c = w.component();
  // Latency is read before and after the load, and the host is told only when the two differ: 64
  // before and after sends nothing, 64 and then 128 sends one notification. Processors that do not
  // report latency changes are not asked at all.
  const bool watchLatency = c.ReportsLatencyChanges();
  const uint32_t latencyBefore = watchLatency ? c.GetLatencySamples() : 0;
  if (c.SetState(bytes.value())) return abi::kResultFalse;
  // Sent after SetState has returned, so that a host which asks for the latency from inside the
  // notification already gets the new value.
  if (watchLatency && c.GetLatencySamples() != latencyBefore) w.notifyLatencyChanged();
  return abi::kResultOk;
}

tresult getComponentState(componentWrapper& w, abi::IBStream* stream) {
  // The core is asked before the stream is tested, so its GetState runs and reports the call even
  // when the host passes a null stream; the bytes are then dropped and the answer is kResultFalse.
  base::Result<std::vector<uint8_t>> bytes = w.component().GetState();
  if (!bytes.Ok() || stream == nullptr) return abi::kResultFalse;
  return codeOf(writeAll(stream, bytes.value()));
}

void writeLine(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

// ---- IComponent ------------------------------------------------------------
// [main-thread] unless the host's contract says otherwise.

// A fault leaves the processor uninitialised, so it answers kResultFalse like
// any other failure: reporting success would have the host go on with an
// instance that never started.
tresult component_initialize(void* self, abi::FUnknown* context) noexcept {
  return base::GuardEntry("tavrok", "IComponent.initialize", abi::kResultFalse,
                          [&] { return codeOf(core_of(self).Initialize(context)); });
}

tresult component_terminate(void* self) noexcept {
  // The final release calls the core's Terminate too, so a host that terminates and then releases
  // makes it run twice.
  return base::GuardEntry("tavrok", "IComponent.terminate", abi::kResultFalse,
                          [&] { return codeOf(core_of(self).Terminate()); });
}

// The controller lives in this same object; the host finds it by asking for
// IEditController, so there is no separate controller class to name.
tresult component_getControllerClassId(void*, char*) noexcept { return abi::kNotImplemented; }

tresult component_setIoMode(void* self, abi::int32 mode) noexcept {
  return base::GuardEntry("tavrok", "IComponent.setIoMode", abi::kResultFalse,
                          [&] { return codeOf(core_of(self).SetIOMode(mode)); });
}

abi::int32 component_getBusCount(void* self, abi::MediaType type, abi::BusDirection dir) noexcept {
  return base::GuardEntry("tavrok", "IComponent.getBusCount", abi::int32{0},
                          [&] { return core_of(self).GetBusCount(type, dir); });
}

tresult component_getBusInfo(void* self, abi::MediaType type, abi::BusDirection dir, abi::int32 index,
                             abi::BusInfo* bus) noexcept {
  return base::GuardEntry("tavrok", "IComponent.getBusInfo", abi::kResultFalse, [&]() -> tresult {
    const base::Result<BusInfo> info = core_of(self).GetBusInfo(type, dir, index);
    // Both failures are caught before the host's structure is touched, so on kResultFalse it keeps
    // its former contents.
    if (!info.Ok() || bus == nullptr) return abi::kResultFalse;
    std::memset(bus, 0, sizeof(*bus));
    bus->mediaType = info->MediaType;
    bus->direction = info->Direction;
    bus->channelCount = info->ChannelCount;
    putUTF16(bus->name, info->Name);
    bus->busType = info->BusType;
    bus->flags = info->Flags;
    return abi::kResultOk;
  });
}

tresult component_getRoutingInfo(void*, abi::RoutingInfo*, abi::RoutingInfo*) noexcept {
  return abi::kNotImplemented;
}

tresult component_activateBus(void* self, abi::MediaType type, abi::BusDirection dir, abi::int32 index,
                              abi::TBool state) noexcept {
  // TBool is an integer, so it is compared with 0: a host that sends 2 means true as much as one
  // that sends 1.
  return base::GuardEntry("tavrok", "IComponent.activateBus", abi::kResultFalse,
                          [&] { return codeOf(core_of(self).ActivateBus(type, dir, index, state != 0)); });
}

tresult component_setActive(void* self, abi::TBool state) noexcept {
  return base::GuardEntry("tavrok", "IComponent.setActive", abi::kResultFalse,
                          [&] { return codeOf(core_of(self).SetActive(state != 0)); });
}

tresult component_setState(void* self, abi::IBStream* stream) noexcept {
  return base::GuardEntry("tavrok", "IComponent.setState", abi::kResultFalse,
                          [&] { return setComponentState(wrapper_of(self_object(self)), stream); });
}

tresult component_getState(void* self, abi::IBStream* stream) noexcept {
  return base::GuardEntry("tavrok", "IComponent.getState", abi::kResultFalse,
                          [&] { return getComponentState(wrapper_of(self_object(self)), stream); });
}

// ---- IAudioProcessor -------------------------------------------------------

using audioPart = abi::IAudioProcessorVtbl;

// The three base methods of a part pass on to the object, so the host may query, retain or release
// through whichever pointer it holds and meets the same count and the same set of interfaces.
tresult audioProcessor_queryInterface(void* self, const char* iid, void** obj) noexcept {
  return component_queryInterface(owner_of<audioPart>(self), iid, obj);
}

abi::uint32 audioProcessor_addRef(void* self) noexcept { return component_addRef(owner_of<audioPart>(self)); }

abi::uint32 audioProcessor_release(void* self) noexcept {
  return component_release(owner_of<audioPart>(self));
}

// [main-thread]
tresult audioProcessor_setBusArrangements(void* self, abi::SpeakerArrangement* inputs, abi::int32 numIns,
                                          abi::SpeakerArrangement* outputs, abi::int32 numOuts) noexcept {
  return base::GuardEntry(
      "tavrok", "IAudioProcessor.setBusArrangements", abi::kResultFalse, [&]() -> tresult {
        // A negative count is refused before it can turn into a huge size_t, and a null array is
        // accepted only with a count of 0. With numIns 2 and inputs null the call fails; with
        // numIns 0 and inputs null the core gets an empty list of inputs.
        if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) ||
            (numOuts > 0 && outputs == nullptr)) {
          return abi::kResultFalse;
        }
        const std::span<const uint64_t> in(inputs, numIns > 0 ? static_cast<size_t>(numIns) : 0);
        const std::span<const uint64_t> out(outputs, numOuts > 0 ? static_cast<size_t>(numOuts) : 0);
        return codeOf(part_core<audioPart>(self).SetBusArrangements(in, out));
      });
}

// [main-thread]
tresult audioProcessor_getBusArrangement(void* self, abi::BusDirection dir, abi::int32 index,
                                         abi::SpeakerArrangement* arr) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.getBusArrangement", abi::kResultFalse, [&]() -> tresult {
    const base::Result<uint64_t> arrangement = part_core<audioPart>(self).GetBusArrangement(dir, index);
    if (!arrangement.Ok() || arr == nullptr) return abi::kResultFalse;
    *arr = arrangement.value();
    return abi::kResultOk;
  });
}

// [main-thread]
tresult audioProcessor_canProcessSampleSize(void* self, abi::int32 symbolicSampleSize) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.canProcessSampleSize", abi::kResultFalse, [&] {
    return codeOf(part_core<audioPart>(self).CanProcessSampleSize(symbolicSampleSize));
  });
}

// [main-thread]
abi::uint32 audioProcessor_getLatencySamples(void* self) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.getLatencySamples", abi::uint32{0},
                          [&] { return part_core<audioPart>(self).GetLatencySamples(); });
}

// [main-thread]
tresult audioProcessor_setupProcessing(void* self, abi::ProcessSetup* setup) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.setupProcessing", abi::kResultFalse, [&]() -> tresult {
    Component& core = part_core<audioPart>(self);
    // A null setup is handed on and not refused here, so the core decides on the answer and sees
    // this call like the others.
    if (setup == nullptr) return codeOf(core.SetupProcessing(nullptr));
    // The values must stay in the field order of the core's own ProcessSetup. The copy is a local,
    // so the pointer given to the core is valid only until SetupProcessing returns.
    const ProcessSetup copy{setup->processMode, setup->symbolicSampleSize, setup->maxSamplesPerBlock,
                            setup->sampleRate};
    return codeOf(core.SetupProcessing(&copy));
  });
}

// [thread-safe] hosts call it from either thread.
tresult audioProcessor_setProcessing(void* self, abi::TBool state) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.setProcessing", abi::kResultFalse,
                          [&] { return codeOf(part_core<audioPart>(self).SetProcessing(state != 0)); });
}

// [audio-thread] Allocates nothing and takes no lock on the way to the core.
// A fault answers 0: the host goes on with the next block.
tresult audioProcessor_process(void* self, abi::ProcessData* data) noexcept {
  // The fallback kResultOk is for exceptions only; an error that the core returns still becomes
  // kResultFalse through codeOf.
  return base::GuardEntry("tavrok", "IAudioProcessor.process", abi::kResultOk,
                          [&] { return codeOf(part_core<audioPart>(self).Process(data)); });
}

// [main-thread]
abi::uint32 audioProcessor_getTailSamples(void* self) noexcept {
  return base::GuardEntry("tavrok", "IAudioProcessor.getTailSamples", abi::uint32{0},
                          [&] { return part_core<audioPart>(self).GetTailSamples(); });
}

// ---- IEditController -------------------------------------------------------
// [main-thread] all of them.

using controllerPart = abi::IEditControllerVtbl;

tresult editController_queryInterface(void* self, const char* iid, void** obj) noexcept {
  return component_queryInterface(owner_of<controllerPart>(self), iid, obj);
}

abi::uint32 editController_addRef(void* self) noexcept {
  return component_addRef(owner_of<controllerPart>(self));
}

abi::uint32 editController_release(void* self) noexcept {
  return component_release(owner_of<controllerPart>(self));
}

// The controller shares the component's lifecycle: the host initialises the
// same object through IComponent, so these two never reach the core.
tresult editController_initialize(void*, abi::FUnknown*) noexcept { return abi::kResultOk; }
tresult editController_terminate(void*) noexcept { return abi::kResultOk; }

tresult editController_setComponentState(void* self, abi::IBStream* stream) noexcept {
  return base::GuardEntry("tavrok", "IEditController.setComponentState", abi::kResultFalse, [&] {
    componentWrapper& w = part_wrapper<controllerPart>(self);
    // Traced from here because the core's SetState reports itself as IComponent.setState; without
    // this line a trace would not show which interface the host used.
    w.traceHostCall("IEditController.setComponentState", 0);
    return setComponentState(w, stream);
  });
}

tresult editController_setState(void* self, abi::IBStream* stream) noexcept {
  return base::GuardEntry("tavrok", "IEditController.setState", abi::kResultFalse, [&]() -> tresult {
    componentWrapper& w = part_wrapper<controllerPart>(self);
    w.traceHostCall("IEditController.setState", 0);
    Component& c = w.component();
    // Without an editor state the controller's state is the component's: the same image, read by
    // the same code. editController_getState makes the same choice, so what it wrote is read back
    // here in the same format.
    if (!c.HasEditorState()) return setComponentState(w, stream);
    base::Result<std::vector<uint8_t>> bytes = readAll(stream);
    if (!bytes.Ok()) return abi::kResultFalse;
    return codeOf(c.LoadEditorState(bytes.value()));
  });
}

tresult editController_getState(void* self, abi::IBStream* stream) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getState", abi::kResultFalse, [&]() -> tresult {
    componentWrapper& w = part_wrapper<controllerPart>(self);
    w.traceHostCall("IEditController.getState", 0);
    Component& c = w.component();
    if (!c.HasEditorState()) return getComponentState(w, stream);
    // The state is saved to memory in full before the first byte goes to the host, so a failed
    // save leaves the stream untouched.
    base::Result<std::vector<uint8_t>> bytes = c.SaveEditorState();
    if (!bytes.Ok()) return abi::kResultFalse;
    return codeOf(writeAll(stream, bytes.value()));
  });
}

abi::int32 editController_getParameterCount(void* self) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getParameterCount", abi::int32{0},
                          [&] { return part_core<controllerPart>(self).GetParameterCount(); });
}

tresult editController_getParameterInfo(void* self, abi::int32 index, abi::ParameterInfo* info) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getParameterInfo", abi::kResultFalse, [&]() -> tresult {
    const base::Result<ParameterInfo> p = part_core<controllerPart>(self).GetParameterInfo(index);
    if (!p.Ok() || info == nullptr) return abi::kResultFalse;
    std::memset(info, 0, sizeof(*info));
    info->id = p->ID;
    putUTF16(info->title, p->Title);
    putUTF16(info->shortTitle, p->ShortTitle);
    putUTF16(info->units, p->Units);
    info->stepCount = p->StepCount;
    info->defaultNormalizedValue = p->DefaultValue;
    info->unitId = p->UnitID;
    info->flags = p->Flags;
    return abi::kResultOk;
  });
}

tresult editController_getParamStringByValue(void* self, abi::ParamID id, abi::ParamValue value,
                                             abi::TChar* string) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getParamStringByValue", abi::kResultFalse,
                          [&]() -> tresult {
                            const base::Result<std::string> text =
                                part_core<controllerPart>(self).GetParamStringByValue(id, value);
                            if (!text.Ok()) return abi::kResultFalse;
                            // A null buffer is no failure here: the answer then only tells that
                            // the value has a text. getParamValueByString treats its null result
                            // pointer the other way.
                            if (string != nullptr) putUTF16(string, text.value());
                            return abi::kResultOk;
                          });
}

tresult editController_getParamValueByString(void* self, abi::ParamID id, abi::TChar* string,
                                             abi::ParamValue* value) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getParamValueByString", abi::kResultFalse,
                          [&]() -> tresult {
                            const base::Result<double> parsed =
                                part_core<controllerPart>(self).GetParamValueByString(id, takeUTF16(string));
                            // Nowhere to put the value is as much a failure as no value.
                            if (!parsed.Ok() || value == nullptr) return abi::kResultFalse;
                            *value = parsed.value();
                            return abi::kResultOk;
                          });
}

abi::ParamValue editController_normalizedParamToPlain(void* self, abi::ParamID id,
                                                      abi::ParamValue value) noexcept {
  return base::GuardEntry("tavrok", "IEditController.normalizedParamToPlain", abi::ParamValue{0},
                          [&] { return part_core<controllerPart>(self).NormalizedParamToPlain(id, value); });
}

abi::ParamValue editController_plainParamToNormalized(void* self, abi::ParamID id,
                                                      abi::ParamValue value) noexcept {
  return base::GuardEntry("tavrok", "IEditController.plainParamToNormalized", abi::ParamValue{0},
                          [&] { return part_core<controllerPart>(self).PlainParamToNormalized(id, value); });
}

abi::ParamValue editController_getParamNormalized(void* self, abi::ParamID id) noexcept {
  return base::GuardEntry("tavrok", "IEditController.getParamNormalized", abi::ParamValue{0},
                          [&] { return part_core<controllerPart>(self).GetParamNormalized(id); });
}

tresult editController_setParamNormalized(void* self, abi::ParamID id, abi::ParamValue value) noexcept {
  return base::GuardEntry("tavrok", "IEditController.setParamNormalized", abi::kResultFalse, [&] {
    return codeOf(part_core<controllerPart>(self).SetParamNormalized(id, value));
  });
}

tresult editController_setComponentHandler(void* self, abi::IComponentHandler* handler) noexcept {
  return base::GuardEntry("tavrok", "IEditController.setComponentHandler", abi::kResultFalse, [&] {
    componentWrapper& w = part_wrapper<controllerPart>(self);
    // Only whether a handler was given is traced, as 1 or 0, and not its address. A null handler
    // is a valid call that clears the present one.
    w.traceHostCall("IEditController.setComponentHandler", handler != nullptr ? 1 : 0);
    w.setComponentHandler(handler);
    return abi::kResultOk;
  });
}

// Only the name "editor" has a view, and only when the processor shows one.
abi::IPlugView* editController_createView(void* self, abi::FIDString name) noexcept {
  // The comparison is exact, so "Editor" yields no view. The null test comes first because strcmp
  // needs a real string.
  if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  return newPlugView(self, owner_of<controllerPart>(self)->component);
}

// ---- IMidiMapping ----------------------------------------------------------

using midiPart = abi::IMidiMappingVtbl;

tresult midiMapping_queryInterface(void* self, const char* iid, void** obj) noexcept {
  return component_queryInterface(owner_of<midiPart>(self), iid, obj);
}

abi::uint32 midiMapping_addRef(void* self) noexcept { return component_addRef(owner_of<midiPart>(self)); }

abi::uint32 midiMapping_release(void* self) noexcept { return component_release(owner_of<midiPart>(self)); }

// [main-thread]
tresult midiMapping_getMidiControllerAssignment(void* self, abi::int32 busIndex, abi::int16 channel,
                                                abi::CtrlNumber controller, abi::ParamID* id) noexcept {
  if (id == nullptr) return abi::kInvalidArgument;
  return base::GuardEntry(
      "tavrok", "IMidiMapping.getMidiControllerAssignment", abi::kResultFalse, [&]() -> tresult {
        const std::optional<uint32_t> p =
            part_core<midiPart>(self).GetMIDIControllerAssignment(busIndex, channel, controller);
        // Having no assignment is an ordinary answer: kResultFalse tells the host that this
        // controller moves no parameter, and the host's id stays as it was.
        if (!p) return abi::kResultFalse;
        *id = *p;
        return abi::kResultOk;
      });
}

// Interface identifiers are 16 raw bytes that may include zeros, so an ordinary string comparison
// could stop too early.
bool same(const char* iid, const abi::TUID& id) { return abi::SameTUID(iid, id); }

// The last release: the component is terminated and the host's handler
// dropped, whatever happens to the termination.
void endComponent(ComponentObject* object) noexcept {
  base::GuardEntry("tavrok", "IComponent.release", [&] {
    // The destructor runs when the scope is left, by return or by exception, so the host gets its
    // handler reference back in either case. It runs after Terminate, so notifications raised
    // during termination still find the handler.
    struct handlerRelease {
      componentWrapper& w;
      ~handlerRelease() { w.releaseComponentHandler(); }
    } release{*object->component};
    // A release cannot tell the host of a failed termination, so the error goes to standard error
    // and the object is freed all the same.
    if (base::Error err = object->component->component().Terminate()) {
      writeLine(base::Sprintf("tavrok: terminate component on final release: %v\n", err));
    }
  });
  // Outside the guard, so it runs after a fault as well. It gives up this object's share in the
  // wrapper; other holders keep theirs.
  delete object;
}

}  // namespace

// The host calls by position, so the order must be that of the interface. Swapping entries with
// the same signature, such as setState and getState, would still compile and make the host call
// the wrong one.
const abi::IComponentVtbl componentVtbl = {
    component_queryInterface, component_addRef,      component_release,
    component_initialize,     component_terminate,   component_getControllerClassId,
    component_setIoMode,      component_getBusCount, component_getBusInfo,
    component_getRoutingInfo, component_activateBus, component_setActive,
    component_setState,       component_getState,
};

// The first three entries must be the forwarding versions: the host calls them with the part's
// address, which component_queryInterface and its companions would take for the object itself.
const abi::IAudioProcessorVtbl audioProcessorVtbl = {
    audioProcessor_queryInterface,    audioProcessor_addRef,
    audioProcessor_release,           audioProcessor_setBusArrangements,
    audioProcessor_getBusArrangement, audioProcessor_canProcessSampleSize,
    audioProcessor_getLatencySamples, audioProcessor_setupProcessing,
    audioProcessor_setProcessing,     audioProcessor_process,
    audioProcessor_getTailSamples,
};

const abi::IEditControllerVtbl editControllerVtbl = {
    editController_queryInterface,
    editController_addRef,
    editController_release,
    editController_initialize,
    editController_terminate,
    editController_setComponentState,
    editController_setState,
    editController_getState,
    editController_getParameterCount,
    editController_getParameterInfo,
    editController_getParamStringByValue,
    editController_getParamValueByString,
    editController_normalizedParamToPlain,
    editController_plainParamToNormalized,
    editController_getParamNormalized,
    editController_setParamNormalized,
    editController_setComponentHandler,
    editController_createView,
};

const abi::IMidiMappingVtbl midiMappingVtbl = {
    midiMapping_queryInterface,
    midiMapping_addRef,
    midiMapping_release,
    midiMapping_getMidiControllerAssignment,
};

// [thread-safe] The IUnitInfo and IMidiMapping answers depend on the
// component; the core answers them from data that never changes after
// creation.
abi::tresult component_queryInterface(void* self, const char* iid, void** obj) noexcept {
  // A null result pointer has nowhere to put the answer; a null identifier
  // names no interface.
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;

  ComponentObject* object = self_object(self);
  void* found = nullptr;
  // These identifiers lead to the object's own address. Hosts may compare FUnknown pointers to
  // tell whether two interfaces belong to one object, so the answer has to be the same from
  // whichever part the question comes.
  if (same(iid, abi::iid::FUnknown) || same(iid, abi::iid::IPluginBase) || same(iid, abi::iid::IComponent)) {
    found = object;
  } else if (same(iid, abi::iid::IAudioProcessor)) {
    found = &object->audioProcessor;
  } else if (same(iid, abi::iid::IEditController)) {
    found = &object->editController;
  } else if (same(iid, abi::iid::IUnitInfo)) {
    // The part exists in the object in either case, but it is handed out only when the component
    // has programs to show; otherwise the host gets kNoInterface.
    if (core_of(object).HasFactoryPrograms()) found = &object->programs;
  } else if (same(iid, abi::iid::IMidiMapping)) {
    if (core_of(object).HasMIDIControllerMapping()) found = &object->midiMapping;
  }
  if (found == nullptr) return abi::kNoInterface;
  // The reference belongs to the pointer being handed out and is counted on the object, not on the
  // part. Relaxed order is enough, since the caller already holds a reference and the increment
  // publishes nothing.
  object->count.fetch_add(1, std::memory_order_relaxed);
  *obj = found;
  return abi::kResultOk;
}

// [thread-safe]
abi::uint32 component_addRef(void* self) noexcept {
  return static_cast<abi::uint32>(self_object(self)->count.fetch_add(1, std::memory_order_relaxed) + 1);
}

// [thread-safe] The release that reaches 0 ends the component and frees the
// object; it waits for nothing another instance does.
abi::uint32 component_release(void* self) noexcept {
  ComponentObject* object = self_object(self);
  // The release half publishes this thread's writes, and the acquire half lets the last releaser
  // see those of other threads before it destroys the object. With a count of 2, fetch_sub answers
  // 2 and left is 1, so the object lives on.
  const std::int32_t left = object->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) endComponent(object);
  return static_cast<abi::uint32>(left);
}

// Answers an object with a count of 1, which belongs to the caller, or null when memory runs out.
// It comes from plain new to match the delete in endComponent.
ComponentObject* newComponentObject(std::shared_ptr<componentWrapper> component) noexcept {
  auto* object = new (std::nothrow) ComponentObject{
      &componentVtbl,
      {&audioProcessorVtbl, nullptr},
      {&editControllerVtbl, nullptr},
      {&midiMappingVtbl, nullptr},
      {&programsVtbl, nullptr},
      {1},
      std::move(component),
  };
  if (object == nullptr) return nullptr;
  // The owners can be filled in only now that the object has an address. It must not be copied or
  // moved afterwards, or its parts would lead back to the old place.
  object->audioProcessor.owner = object;
  object->editController.owner = object;
  object->midiMapping.owner = object;
  object->programs.owner = object;
  return object;
}

}  // namespace tavrok::host
