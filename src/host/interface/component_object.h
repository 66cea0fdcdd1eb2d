// The component's interface object: one allocation that answers for
// IComponent, IAudioProcessor, IEditController, IMidiMapping and IUnitInfo.
//
// The object's own address is its IComponent (and FUnknown, IPluginBase)
// pointer. Each secondary interface pointer points at its table reference;
// the word after it (the owner) leads every method back to the whole object.
// All five interfaces share one reference count; the release that brings it
// to 0 hands the handle back to the core (BridgeReleaseComponent) and frees
// the object.
//
// The layer takes no locks and holds no plug-in logic: every method answers
// a constant or calls one bridge operation with the handle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vst3/abi/abi.h"

namespace tavrok::host {

namespace abi = vst3::abi;

struct ComponentObject;

// A secondary interface: its table, then the object it belongs to.
template <class Vtbl>
struct interfacePart {
  const Vtbl* vtbl;
  ComponentObject* owner;
};

// The IUnitInfo part also carries the handle, which its methods read.
// Handles are kept in machine words, as the object's layout has them; the
// bridge takes the 32-bit handle number.
struct programInfo {
  const abi::IUnitInfoVtbl* vtbl;
  ComponentObject* owner;
  std::intptr_t handle;
};

struct ComponentObject {
  const abi::IComponentVtbl* vtbl;
  interfacePart<abi::IAudioProcessorVtbl> audioProcessor;
  interfacePart<abi::IEditControllerVtbl> editController;
  interfacePart<abi::IMidiMappingVtbl> midiMapping;
  programInfo programs;
  std::atomic<std::int32_t> count;
  std::intptr_t handle;
};

// The field order is part of the object's contract: the layout is one word
// per field, in the order above.
static_assert(offsetof(ComponentObject, vtbl) == 0 * sizeof(void*));
static_assert(offsetof(ComponentObject, audioProcessor) == 1 * sizeof(void*));
static_assert(offsetof(ComponentObject, editController) == 3 * sizeof(void*));
static_assert(offsetof(ComponentObject, midiMapping) == 5 * sizeof(void*));
static_assert(offsetof(ComponentObject, programs) == 7 * sizeof(void*));
static_assert(offsetof(programInfo, handle) == 2 * sizeof(void*));
static_assert(sizeof(programInfo) == 3 * sizeof(void*));
static_assert(offsetof(ComponentObject, count) == 10 * sizeof(void*));
static_assert(offsetof(ComponentObject, handle) == 11 * sizeof(void*));
static_assert(sizeof(ComponentObject) == 12 * sizeof(void*));
static_assert(std::atomic<std::int32_t>::is_always_lock_free);

// The function tables, slot for slot as the host's interfaces define them.
extern const abi::IComponentVtbl componentVtbl;
extern const abi::IAudioProcessorVtbl audioProcessorVtbl;
extern const abi::IEditControllerVtbl editControllerVtbl;
extern const abi::IMidiMappingVtbl midiMappingVtbl;
extern const abi::IUnitInfoVtbl programs_vtable;

// Fills the IUnitInfo part of `owner`. [main-thread]
void initProgramInfo(programInfo* part, ComponentObject* owner, std::intptr_t handle) noexcept;

// The shared count, as every interface's slots 0-2 use it. [thread-safe]
abi::tresult component_queryInterface(void* self, const char* iid, void** obj) noexcept;
abi::uint32 component_addRef(void* self) noexcept;
abi::uint32 component_release(void* self) noexcept;

}  // namespace tavrok::host
