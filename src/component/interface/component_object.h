// The component's interface object: one allocation that answers for
// IComponent, IAudioProcessor, IEditController, IMidiMapping and IUnitInfo,
// and holds the component it speaks for.
//
// The object's own address is its IComponent (and FUnknown, IPluginBase)
// pointer. Each secondary interface pointer points at its table reference;
// the word after it (the owner) leads every method back to the whole object.
// All five interfaces share one reference count; the release that brings it
// to 0 terminates the component, drops the host's handler and frees the
// object.
//
// Every method answers a constant, or looks the core up, calls it and turns
// its answer into the host's record and result code, behind one fault guard;
// process takes no lock and allocates nothing. Behaviour lives in the core.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "component/core.h"
#include "vst3/abi/abi.h"

namespace tavrok::component {

namespace abi = vst3::abi;

struct ComponentObject;

// A secondary interface: its table, then the object it belongs to.
template <class Vtbl>
struct InterfacePart {
  const Vtbl* vtbl;
  ComponentObject* owner;
};

struct ComponentObject {
  const abi::IComponentVtbl* vtbl;
  InterfacePart<abi::IAudioProcessorVtbl> audio_processor;
  InterfacePart<abi::IEditControllerVtbl> edit_controller;
  InterfacePart<abi::IMidiMappingVtbl> midi_mapping;
  InterfacePart<abi::IUnitInfoVtbl> programs;
  std::atomic<std::int32_t> count;
  // Set at creation and kept until the last release.
  std::shared_ptr<Core> component;
};

static_assert(std::atomic<std::int32_t>::is_always_lock_free);

// The function tables, slot for slot as the host's interfaces define them.
extern const abi::IComponentVtbl kComponentVtbl;
extern const abi::IAudioProcessorVtbl kAudioProcessorVtbl;
extern const abi::IEditControllerVtbl kEditControllerVtbl;
extern const abi::IMidiMappingVtbl kMidiMappingVtbl;
extern const abi::IUnitInfoVtbl kProgramsVtbl;

// The interface object of `component` with a reference count of 1; null
// when allocation fails. [main-thread]
ComponentObject* NewComponentObject(std::shared_ptr<Core> component) noexcept;

// The shared count, as every interface's slots 0-2 use it. [thread-safe]
abi::tresult ComponentQueryInterface(void* self, const char* iid, void** obj) noexcept;
abi::uint32 ComponentAddRef(void* self) noexcept;
abi::uint32 ComponentRelease(void* self) noexcept;

}  // namespace tavrok::component
