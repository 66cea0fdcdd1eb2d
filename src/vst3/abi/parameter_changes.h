// Sample-accurate parameter changes of one block: one queue of points per
// parameter.
#pragma once

#include "vst3/abi/funknown.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

// [audio-thread] during process.
struct IParamValueQueueVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  ParamID (*getParameterId)(void* self);
  int32 (*getPointCount)(void* self);
  tresult (*getPoint)(void* self, int32 index, int32* sampleOffset, ParamValue* value);
  tresult (*addPoint)(void* self, int32 sampleOffset, ParamValue value, int32* index);
};

struct IParamValueQueue {
  const IParamValueQueueVtbl* vtbl;
};

static_assert(sizeof(IParamValueQueueVtbl) == 7 * kSlot);
static_assert(offsetof(IParamValueQueueVtbl, getParameterId) == 3 * kSlot);
static_assert(offsetof(IParamValueQueueVtbl, addPoint) == 6 * kSlot);

// [audio-thread] during process. The queues it answers are not referenced
// for the caller; they live as long as the block.
struct IParameterChangesVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  int32 (*getParameterCount)(void* self);
  IParamValueQueue* (*getParameterData)(void* self, int32 index);
  IParamValueQueue* (*addParameterData)(void* self, const ParamID* id, int32* index);
};

struct IParameterChanges {
  const IParameterChangesVtbl* vtbl;
};

static_assert(sizeof(IParameterChangesVtbl) == 6 * kSlot);
static_assert(offsetof(IParameterChangesVtbl, getParameterCount) == 3 * kSlot);
static_assert(offsetof(IParameterChangesVtbl, addParameterData) == 5 * kSlot);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
