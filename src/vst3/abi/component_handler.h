// The host's notification target that a controller receives through
// IEditController::setComponentHandler.
#pragma once

#include "vst3/abi/funknown.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

// [main-thread]
struct IComponentHandlerVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // One edit by the user is bracketed: beginEdit, any number of performEdit calls with values from
  // 0 to 1, then endEdit for the same id.
  tresult (*beginEdit)(void* self, ParamID id);
  tresult (*performEdit)(void* self, ParamID id, ParamValue valueNormalized);
  tresult (*endEdit)(void* self, ParamID id);
  // The flags are bits that can be combined; kLatencyChanged is 1 << 3, or 8.
  tresult (*restartComponent)(void* self, int32 flags);  // kLatencyChanged, ...
};

struct IComponentHandler {
  const IComponentHandlerVtbl* vtbl;
};

static_assert(sizeof(IComponentHandlerVtbl) == 7 * kSlot);
static_assert(offsetof(IComponentHandlerVtbl, beginEdit) == 3 * kSlot);
static_assert(offsetof(IComponentHandlerVtbl, restartComponent) == 6 * kSlot);

// [main-thread]
struct IComponentHandler2Vtbl {
  // A separate interface, not an extension of the first: slot 3 is setDirty here and beginEdit
  // there. A pointer to one must come from queryInterface, not from a cast of the other.
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*setDirty)(void* self, TBool state);
  tresult (*requestOpenEditor)(void* self, FIDString name);
  tresult (*startGroupEdit)(void* self);
  tresult (*finishGroupEdit)(void* self);
};

struct IComponentHandler2 {
  const IComponentHandler2Vtbl* vtbl;
};

// Both handler tables have 7 slots, so only the offsets tell them apart.
static_assert(sizeof(IComponentHandler2Vtbl) == 7 * kSlot);
static_assert(offsetof(IComponentHandler2Vtbl, setDirty) == 3 * kSlot);
static_assert(offsetof(IComponentHandler2Vtbl, finishGroupEdit) == 6 * kSlot);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
