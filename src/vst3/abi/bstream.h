// A byte stream the host hands over for saving and restoring state.
#pragma once

#include "vst3/abi/funknown.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

// [main-thread]
struct IBStreamVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // `numBytesRead` / `numBytesWritten` / `result` may be null.
  tresult (*read)(void* self, void* buffer, int32 numBytes, int32* numBytesRead);
  tresult (*write)(void* self, void* buffer, int32 numBytes, int32* numBytesWritten);
  tresult (*seek)(void* self, int64 pos, int32 mode, int64* result);  // mode: kIBSeekSet/Cur/End
  tresult (*tell)(void* self, int64* pos);
};

struct IBStream {
  const IBStreamVtbl* vtbl;
};

static_assert(sizeof(IBStreamVtbl) == 7 * kSlot);
static_assert(offsetof(IBStreamVtbl, read) == 3 * kSlot);
static_assert(offsetof(IBStreamVtbl, tell) == 6 * kSlot);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
