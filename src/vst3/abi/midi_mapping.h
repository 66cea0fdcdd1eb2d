// Assignment of MIDI controllers to parameters.
#pragma once

#include "vst3/abi/funknown.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

// [main-thread]
struct IMidiMappingVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // Read `id` only after kResultTrue; another result means that the controller has no parameter
  // assigned. Controller numbers are 16-bit because the interface also numbers aftertouch (128)
  // and pitch bend (129), beyond MIDI's 0..127.
  tresult (*getMidiControllerAssignment)(void* self, int32 busIndex, int16 channel,
                                         CtrlNumber midiControllerNumber, ParamID* id);
};

struct IMidiMapping {
  const IMidiMappingVtbl* vtbl;
};

static_assert(sizeof(IMidiMappingVtbl) == 4 * kSlot);
static_assert(offsetof(IMidiMappingVtbl, getMidiControllerAssignment) == 3 * kSlot);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
