// Linux: the host's run loop, reached through its IPlugFrame, on which a
// view registers timers and file-descriptor handlers.
#pragma once

#include "vst3/abi/funknown.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

using FileDescriptor = int;
using TimerInterval = uint64;  // milliseconds

// [main-thread] Implemented by the plug-in.
struct IEventHandlerVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  void (*onFDIsSet)(void* self, FileDescriptor fd);
};

struct IEventHandler {
  const IEventHandlerVtbl* vtbl;
};

static_assert(sizeof(IEventHandlerVtbl) == 4 * kSlot);
static_assert(offsetof(IEventHandlerVtbl, onFDIsSet) == 3 * kSlot);

// [main-thread] Implemented by the plug-in.
struct ITimerHandlerVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  void (*onTimer)(void* self);
};

struct ITimerHandler {
  const ITimerHandlerVtbl* vtbl;
};

static_assert(sizeof(ITimerHandlerVtbl) == 4 * kSlot);
static_assert(offsetof(ITimerHandlerVtbl, onTimer) == 3 * kSlot);

// [main-thread] Implemented by the host.
struct IRunLoopVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*registerEventHandler)(void* self, IEventHandler* handler, FileDescriptor fd);
  tresult (*unregisterEventHandler)(void* self, IEventHandler* handler);
  tresult (*registerTimer)(void* self, ITimerHandler* handler, TimerInterval milliseconds);
  tresult (*unregisterTimer)(void* self, ITimerHandler* handler);
};

struct IRunLoop {
  const IRunLoopVtbl* vtbl;
};

static_assert(sizeof(IRunLoopVtbl) == 7 * kSlot);
static_assert(offsetof(IRunLoopVtbl, registerEventHandler) == 3 * kSlot);
static_assert(offsetof(IRunLoopVtbl, unregisterTimer) == 6 * kSlot);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
