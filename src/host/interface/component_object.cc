#include "host/interface/component_object.h"

#include <cstring>
#include <new>

#include "host/bridge.h"

namespace tavrok::host {
namespace {

using abi::tresult;

// The object behind any of its interface pointers. The object's address is
// its IComponent pointer; a secondary pointer is the address of its part,
// whose second word is the owner.
ComponentObject* self_object(void* self) { return static_cast<ComponentObject*>(self); }

template <class Vtbl>
ComponentObject* owner_of(void* self) {
  return static_cast<interfacePart<Vtbl>*>(self)->owner;
}

std::int32_t handle_of(void* self) { return static_cast<std::int32_t>(self_object(self)->handle); }

template <class Vtbl>
std::int32_t part_handle(void* self) {
  return handle_of(owner_of<Vtbl>(self));
}

// ---- IComponent ------------------------------------------------------------
// [main-thread] unless the host's contract says otherwise.

tresult component_initialize(void* self, abi::FUnknown* context) noexcept {
  return BridgeComponentInitialize(handle_of(self), context);
}

tresult component_terminate(void* self) noexcept { return BridgeComponentTerminate(handle_of(self)); }

// The controller lives in this same object; the host finds it by asking for
// IEditController, so there is no separate controller class to name.
tresult component_getControllerClassId(void*, char*) noexcept { return abi::kNotImplemented; }

tresult component_setIoMode(void* self, abi::int32 mode) noexcept {
  return BridgeComponentSetIoMode(handle_of(self), mode);
}

abi::int32 component_getBusCount(void* self, abi::MediaType type, abi::BusDirection dir) noexcept {
  return BridgeComponentGetBusCount(handle_of(self), type, dir);
}

tresult component_getBusInfo(void* self, abi::MediaType type, abi::BusDirection dir, abi::int32 index,
                             abi::BusInfo* bus) noexcept {
  return BridgeComponentGetBusInfo(handle_of(self), type, dir, index, bus);
}

tresult component_getRoutingInfo(void*, abi::RoutingInfo*, abi::RoutingInfo*) noexcept {
  return abi::kNotImplemented;
}

tresult component_activateBus(void* self, abi::MediaType type, abi::BusDirection dir, abi::int32 index,
                              abi::TBool state) noexcept {
  return BridgeComponentActivateBus(handle_of(self), type, dir, index, state);
}

tresult component_setActive(void* self, abi::TBool state) noexcept {
  return BridgeComponentSetActive(handle_of(self), state);
}

tresult component_setState(void* self, abi::IBStream* stream) noexcept {
  return BridgeComponentSetState(handle_of(self), stream);
}

tresult component_getState(void* self, abi::IBStream* stream) noexcept {
  return BridgeComponentGetState(handle_of(self), stream);
}

// ---- IAudioProcessor -------------------------------------------------------

using audioPart = abi::IAudioProcessorVtbl;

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
  return BridgeAudioSetBusArrangements(part_handle<audioPart>(self), inputs, numIns, outputs, numOuts);
}

// [main-thread]
tresult audioProcessor_getBusArrangement(void* self, abi::BusDirection dir, abi::int32 index,
                                         abi::SpeakerArrangement* arr) noexcept {
  return BridgeAudioGetBusArrangement(part_handle<audioPart>(self), dir, index, arr);
}

// [main-thread]
tresult audioProcessor_canProcessSampleSize(void* self, abi::int32 symbolicSampleSize) noexcept {
  return BridgeAudioCanProcessSampleSize(part_handle<audioPart>(self), symbolicSampleSize);
}

// [main-thread]
abi::uint32 audioProcessor_getLatencySamples(void* self) noexcept {
  return BridgeAudioGetLatencySamples(part_handle<audioPart>(self));
}

// [main-thread]
tresult audioProcessor_setupProcessing(void* self, abi::ProcessSetup* setup) noexcept {
  return BridgeAudioSetupProcessing(part_handle<audioPart>(self), setup);
}

// [thread-safe] hosts call it from either thread.
tresult audioProcessor_setProcessing(void* self, abi::TBool state) noexcept {
  return BridgeAudioSetProcessing(part_handle<audioPart>(self), state);
}

// [audio-thread] Allocates nothing and takes no lock on the way to the core.
tresult audioProcessor_process(void* self, abi::ProcessData* data) noexcept {
  return BridgeAudioProcess(part_handle<audioPart>(self), data);
}

// [main-thread]
abi::uint32 audioProcessor_getTailSamples(void* self) noexcept {
  return BridgeAudioGetTailSamples(part_handle<audioPart>(self));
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
  return BridgeEditControllerSetComponentState(part_handle<controllerPart>(self), stream);
}

tresult editController_setState(void* self, abi::IBStream* stream) noexcept {
  return BridgeEditControllerSetState(part_handle<controllerPart>(self), stream);
}

tresult editController_getState(void* self, abi::IBStream* stream) noexcept {
  return BridgeEditControllerGetState(part_handle<controllerPart>(self), stream);
}

abi::int32 editController_getParameterCount(void* self) noexcept {
  return BridgeEditControllerGetParameterCount(part_handle<controllerPart>(self));
}

tresult editController_getParameterInfo(void* self, abi::int32 index, abi::ParameterInfo* info) noexcept {
  return BridgeEditControllerGetParameterInfo(part_handle<controllerPart>(self), index, info);
}

// The bridge takes the text buffer before the value.
tresult editController_getParamStringByValue(void* self, abi::ParamID id, abi::ParamValue value,
                                             abi::TChar* string) noexcept {
  return BridgeEditControllerGetParamStringByValue(part_handle<controllerPart>(self), id, string, value);
}

tresult editController_getParamValueByString(void* self, abi::ParamID id, abi::TChar* string,
                                             abi::ParamValue* value) noexcept {
  return BridgeEditControllerGetParamValueByString(part_handle<controllerPart>(self), id, string, value);
}

abi::ParamValue editController_normalizedParamToPlain(void* self, abi::ParamID id,
                                                      abi::ParamValue value) noexcept {
  return BridgeEditControllerNormalizedParamToPlain(part_handle<controllerPart>(self), id, value);
}

abi::ParamValue editController_plainParamToNormalized(void* self, abi::ParamID id,
                                                      abi::ParamValue value) noexcept {
  return BridgeEditControllerPlainParamToNormalized(part_handle<controllerPart>(self), id, value);
}

abi::ParamValue editController_getParamNormalized(void* self, abi::ParamID id) noexcept {
  return BridgeEditControllerGetParamNormalized(part_handle<controllerPart>(self), id);
}

tresult editController_setParamNormalized(void* self, abi::ParamID id, abi::ParamValue value) noexcept {
  return BridgeEditControllerSetParamNormalized(part_handle<controllerPart>(self), id, value);
}

tresult editController_setComponentHandler(void* self, abi::IComponentHandler* handler) noexcept {
  return BridgeEditControllerSetComponentHandler(part_handle<controllerPart>(self), handler);
}

// Only the name "editor" has a view; the view layer asks the core whether
// the processor shows one.
abi::IPlugView* editController_createView(void* self, abi::FIDString name) noexcept {
  if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  return createPlugView(self, part_handle<controllerPart>(self));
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
  return BridgeGetMIDIControllerAssignment(part_handle<midiPart>(self), busIndex, channel, controller, id);
}

bool same(const char* iid, const abi::TUID& id) { return abi::SameTUID(iid, id); }

}  // namespace

const abi::IComponentVtbl componentVtbl = {
    component_queryInterface, component_addRef,      component_release,
    component_initialize,     component_terminate,   component_getControllerClassId,
    component_setIoMode,      component_getBusCount, component_getBusInfo,
    component_getRoutingInfo, component_activateBus, component_setActive,
    component_setState,       component_getState,
};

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
  if (same(iid, abi::iid::FUnknown) || same(iid, abi::iid::IPluginBase) || same(iid, abi::iid::IComponent)) {
    found = object;
  } else if (same(iid, abi::iid::IAudioProcessor)) {
    found = &object->audioProcessor;
  } else if (same(iid, abi::iid::IEditController)) {
    found = &object->editController;
  } else if (same(iid, abi::iid::IUnitInfo)) {
    if (BridgeFactoryProgramListCount(handle_of(object)) != 0) found = &object->programs;
  } else if (same(iid, abi::iid::IMidiMapping)) {
    if (BridgeHasMIDIControllerMapping(handle_of(object)) != 0) found = &object->midiMapping;
  }
  if (found == nullptr) return abi::kNoInterface;
  object->count.fetch_add(1, std::memory_order_relaxed);
  *obj = found;
  return abi::kResultOk;
}

// [thread-safe]
abi::uint32 component_addRef(void* self) noexcept {
  return static_cast<abi::uint32>(self_object(self)->count.fetch_add(1, std::memory_order_relaxed) + 1);
}

// [thread-safe] The release that reaches 0 ends the component: the core
// removes the handle and terminates it, then the object goes.
abi::uint32 component_release(void* self) noexcept {
  ComponentObject* object = self_object(self);
  const std::int32_t left = object->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    BridgeReleaseComponent(handle_of(object));
    delete object;
  }
  return static_cast<abi::uint32>(left);
}

}  // namespace tavrok::host

// [main-thread]
void* createComponent(std::int32_t handle) {
  using namespace tavrok::host;
  auto* object = new (std::nothrow) ComponentObject{
      &componentVtbl,
      {&audioProcessorVtbl, nullptr},
      {&editControllerVtbl, nullptr},
      {&midiMappingVtbl, nullptr},
      {nullptr, nullptr, 0},
      {1},
      handle,
  };
  if (object == nullptr) return nullptr;
  object->audioProcessor.owner = object;
  object->editController.owner = object;
  object->midiMapping.owner = object;
  initProgramInfo(&object->programs, object, handle);
  return object;
}
