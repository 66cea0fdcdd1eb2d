// The audio side of a component: arrangements, setup and the block call.
#pragma once

#include "vst3/abi/funknown.h"
#include "vst3/abi/process_data.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

struct IAudioProcessorVtbl {
  // Callers reach a function by its position in the table, so the order of the members is the
  // interface. These three slots open every interface table here.
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // [main-thread]
  tresult (*setBusArrangements)(void* self, SpeakerArrangement* inputs, int32 numIns,
                                SpeakerArrangement* outputs, int32 numOuts);
  tresult (*getBusArrangement)(void* self, BusDirection dir, int32 index, SpeakerArrangement* arr);
  // Takes kSample32 or kSample64, which are the symbols 0 and 1, not a number of bits.
  tresult (*canProcessSampleSize)(void* self, int32 symbolicSampleSize);
  uint32 (*getLatencySamples)(void* self);
  tresult (*setupProcessing)(void* self, ProcessSetup* setup);
  tresult (*setProcessing)(void* self, TBool state);  // [audio-thread] or [main-thread], host's choice
  // [audio-thread]
  tresult (*process)(void* self, ProcessData* data);
  // [main-thread]
  uint32 (*getTailSamples)(void* self);
};

// An object starts with the pointer to its table, and its own address is passed as `self`.
struct IAudioProcessor {
  const IAudioProcessorVtbl* vtbl;
};

// Three common slots and eight of its own make 11. The offsets below count from 0, so process, the
// tenth entry, is at 9.
static_assert(sizeof(IAudioProcessorVtbl) == 11 * kSlot);
static_assert(offsetof(IAudioProcessorVtbl, setBusArrangements) == 3 * kSlot);
static_assert(offsetof(IAudioProcessorVtbl, setupProcessing) == 7 * kSlot);
static_assert(offsetof(IAudioProcessorVtbl, process) == 9 * kSlot);
static_assert(offsetof(IAudioProcessorVtbl, getTailSamples) == 10 * kSlot);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
