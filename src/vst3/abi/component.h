// The processing component: IPluginBase's lifecycle slots, then buses,
// activation and state.
#pragma once

#include "vst3/abi/bstream.h"
#include "vst3/abi/bus.h"
#include "vst3/abi/funknown.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

// [main-thread]
struct IPluginBaseVtbl {
  // The lifecycle table: terminate is the counterpart of initialize and undoes what that set up.
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*initialize)(void* self, FUnknown* context);  // context: the host application, may be null
  tresult (*terminate)(void* self);
};

struct IPluginBase {
  const IPluginBaseVtbl* vtbl;
};

static_assert(sizeof(IPluginBaseVtbl) == 5 * kSlot);
static_assert(offsetof(IPluginBaseVtbl, initialize) == 3 * kSlot);
static_assert(offsetof(IPluginBaseVtbl, terminate) == 4 * kSlot);

// [main-thread]
struct IComponentVtbl {
  // The first five slots repeat IPluginBaseVtbl in the same order, so a caller that knows only
  // IPluginBase can use a component through the same pointer. A change to one table must be made
  // in both.
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*initialize)(void* self, FUnknown* context);
  tresult (*terminate)(void* self);
  tresult (*getControllerClassId)(void* self, char* classId);  // writes 16 bytes
  tresult (*setIoMode)(void* self, int32 mode);
  int32 (*getBusCount)(void* self, MediaType type, BusDirection dir);
  // `index` counts from 0 within one media type and direction, up to getBusCount for the same pair
  // less one; the answer is written to the caller's `bus`.
  tresult (*getBusInfo)(void* self, MediaType type, BusDirection dir, int32 index, BusInfo* bus);
  tresult (*getRoutingInfo)(void* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
  tresult (*activateBus)(void* self, MediaType type, BusDirection dir, int32 index, TBool state);
  tresult (*setActive)(void* self, TBool state);
  // Reads from the stream what getState wrote to it.
  tresult (*setState)(void* self, IBStream* state);
  tresult (*getState)(void* self, IBStream* state);
};

struct IComponent {
  const IComponentVtbl* vtbl;
};

// Five lifecycle slots and nine of its own make 14, so getState, the last, is at 13.
static_assert(sizeof(IComponentVtbl) == 14 * kSlot);
static_assert(offsetof(IComponentVtbl, initialize) == 3 * kSlot);
static_assert(offsetof(IComponentVtbl, getControllerClassId) == 5 * kSlot);
static_assert(offsetof(IComponentVtbl, getBusInfo) == 8 * kSlot);
static_assert(offsetof(IComponentVtbl, setActive) == 11 * kSlot);
static_assert(offsetof(IComponentVtbl, getState) == 13 * kSlot);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
