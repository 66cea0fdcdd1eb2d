// The C side of the editor view: the reference-counted view object the host
// receives from createView, with its IPlugView and
// IPlugViewContentScaleSupport tables, and the timer handler object it
// registers on a host's run loop. Every method either answers from the
// object itself (reference counts, queries, the frame) or calls one
// BridgePlugView operation with the bridge handle; the objects hold no
// editor logic.
//
// Reference counts are atomic because hosts may release interfaces from any
// thread; everything else assumes the host's user-interface thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vst3/abi/abi.h"

namespace tavrok::host {

namespace abi = vst3::abi;

// One allocation, zero-filled, fields in this order. The IPlugView pointer
// is the object's address; the IPlugViewContentScaleSupport pointer is the
// address of `scaleVtbl`, and the word after it leads back to the object.
struct PlugViewObject {
  const abi::IPlugViewVtbl* vtbl;
  const abi::IPlugViewContentScaleSupportVtbl* scaleVtbl;
  PlugViewObject* self;
  std::atomic<int32_t> count;
  uintptr_t handle;           // the bridge handle
  abi::FUnknown* controller;  // the edit controller that made the view; one reference
  abi::IPlugFrame* frame;     // the host's frame; one reference, or null
  uint8_t contentScale;       // 1 when the editor is a ScalableEditor
};

static_assert(offsetof(PlugViewObject, vtbl) == 0 * sizeof(void*));
static_assert(offsetof(PlugViewObject, scaleVtbl) == 1 * sizeof(void*));
static_assert(offsetof(PlugViewObject, self) == 2 * sizeof(void*));
static_assert(offsetof(PlugViewObject, count) == 3 * sizeof(void*));
static_assert(offsetof(PlugViewObject, handle) == 4 * sizeof(void*));
static_assert(offsetof(PlugViewObject, controller) == 5 * sizeof(void*));
static_assert(offsetof(PlugViewObject, frame) == 6 * sizeof(void*));
static_assert(offsetof(PlugViewObject, contentScale) == 7 * sizeof(void*));
static_assert(std::atomic<int32_t>::is_always_lock_free);

// A timer on the host's run loop (Linux ITimerHandler), fields in order.
struct TimerHandlerObject {
  const abi::ITimerHandlerVtbl* vtbl;
  abi::IRunLoop* runLoop;  // one reference while the timer is registered
  std::atomic<int32_t> count;
  std::atomic<uintptr_t> handle;  // the callback handle; 0 once stopped
};

static_assert(offsetof(TimerHandlerObject, vtbl) == 0);
static_assert(offsetof(TimerHandlerObject, runLoop) == sizeof(void*));

extern const abi::IPlugViewVtbl view_vtable;
extern const abi::IPlugViewContentScaleSupportVtbl view_scale_vtable;
extern const abi::ITimerHandlerVtbl timer_vtable;

// Answers kInvalidArgument, whatever it is asked. [thread-safe]
abi::tresult editor_invalid_argument() noexcept;

// The host frame's resizeView(view, rect); kResultFalse without a frame. The
// host may release the view during the call: the view is kept alive until
// the call returns. [main-thread]
abi::tresult requestPlugViewResize(void* view, abi::ViewRect* rect) noexcept;
// Registers a timer handler for `callbackHandle` on the run loop of the
// view's frame; null when there is no frame, the frame offers no run loop,
// or the run loop refuses the timer. [main-thread]
void* startPlugViewTimer(void* view, uintptr_t callbackHandle, uint64_t milliseconds) noexcept;
// The run loop of the view's frame with one reference for the caller; null
// without a frame or when the frame offers none. [main-thread]
abi::IRunLoop* queryPlugViewRunLoop(void* view) noexcept;
// Ends a timer from startPlugViewTimer: later ticks do nothing, the handler
// is unregistered and the run loop released. [main-thread]
void stopPlugViewTimer(void* handler) noexcept;

}  // namespace tavrok::host
