// The controller: parameter descriptions and conversions, controller state,
// the host's handler and the editor view.
#pragma once

#include "vst3/abi/bstream.h"
#include "vst3/abi/component_handler.h"
#include "vst3/abi/funknown.h"
#include "vst3/abi/plug_view.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

struct ParameterInfo {
  ParamID id;
  // The three texts are arrays inside the record, not pointers. Each takes 128 UTF-16 units, or
  // 256 bytes, so shortTitle starts at 4 + 256 = 260.
  String128 title;
  String128 shortTitle;
  String128 units;
  // A count of n above zero means n + 1 distinct values, so 1 describes a two-state switch.
  int32 stepCount;  // 0: continuous
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;  // kCanAutomate, kIsList, ...
};

// After the texts, 4 + 3 * 256 = 772; stepCount ends at 776, already a multiple of 8, so the
// double needs no padding. The record ends at 788 + 4 = 792.
static_assert(sizeof(ParameterInfo) == 792);
static_assert(offsetof(ParameterInfo, id) == 0);
static_assert(offsetof(ParameterInfo, title) == 4);
static_assert(offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788);

// [main-thread]
struct IEditControllerVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // Slots 3 and 4 are IPluginBase's methods, so they must stay directly after the three FUnknown
  // slots.
  tresult (*initialize)(void* self, FUnknown* context);
  tresult (*terminate)(void* self);
  // Takes the state saved by the component, so the controller can match its parameter values to
  // it; setState and getState carry the controller's own data.
  tresult (*setComponentState)(void* self, IBStream* state);
  tresult (*setState)(void* self, IBStream* state);
  tresult (*getState)(void* self, IBStream* state);
  int32 (*getParameterCount)(void* self);
  // Takes a position from 0 to getParameterCount() - 1, while the methods below take the ParamID
  // found in `info->id`. The two need not be equal.
  tresult (*getParameterInfo)(void* self, int32 paramIndex, ParameterInfo* info);
  // No length is passed: the published parameter type is String128, so the caller provides 128
  // units and the callee must stay within them, terminator included.
  tresult (*getParamStringByValue)(void* self, ParamID id, ParamValue valueNormalized, TChar* string);
  tresult (*getParamValueByString)(void* self, ParamID id, TChar* string, ParamValue* valueNormalized);
  // The conversions and getParamNormalized return the number itself, so they have no result code
  // with which to report an unknown id.
  ParamValue (*normalizedParamToPlain)(void* self, ParamID id, ParamValue valueNormalized);
  ParamValue (*plainParamToNormalized)(void* self, ParamID id, ParamValue plainValue);
  ParamValue (*getParamNormalized)(void* self, ParamID id);
  tresult (*setParamNormalized)(void* self, ParamID id, ParamValue value);
  tresult (*setComponentHandler)(void* self, IComponentHandler* handler);
  // Null means that there is no view of this name; otherwise the caller owns one reference and
  // must release it.
  IPlugView* (*createView)(void* self, FIDString name);
};

struct IEditController {
  const IEditControllerVtbl* vtbl;
};

static_assert(sizeof(IEditControllerVtbl) == 18 * kSlot);
static_assert(offsetof(IEditControllerVtbl, initialize) == 3 * kSlot);
static_assert(offsetof(IEditControllerVtbl, setComponentState) == 5 * kSlot);
static_assert(offsetof(IEditControllerVtbl, getParameterCount) == 8 * kSlot);
static_assert(offsetof(IEditControllerVtbl, getParamStringByValue) == 10 * kSlot);
static_assert(offsetof(IEditControllerVtbl, setParamNormalized) == 15 * kSlot);
static_assert(offsetof(IEditControllerVtbl, createView) == 17 * kSlot);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
