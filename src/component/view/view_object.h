// The C side of the editor view: the reference-counted view object the host
// receives from createView, with its IPlugView and
// IPlugViewContentScaleSupport tables, and the timer handler object it
// registers on a host's run loop. Every method either answers from the
// object itself (reference counts, queries, the frame) or calls the editor
// view it holds, behind one fault guard.
//
// Reference counts are atomic because hosts may release interfaces from any
// thread; everything else assumes the host's user-interface thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "component/view/view_bridge.h"
#include "vst3/abi/abi.h"

namespace tavrok::component {

namespace abi = vst3::abi;

// One allocation. The IPlugView pointer is the object's address; the
// IPlugViewContentScaleSupport pointer is the address of `scale_vtbl`, and
// the word after it leads back to the object.
struct PlugViewObject {
  const abi::IPlugViewVtbl* vtbl = nullptr;
  const abi::IPlugViewContentScaleSupportVtbl* scale_vtbl = nullptr;
  PlugViewObject* self = nullptr;
  std::atomic<int32_t> count{0};
  std::shared_ptr<EditorViewBridge> editor;  // until the last release
  abi::FUnknown* controller = nullptr;       // the edit controller that made the view; one reference
  abi::IPlugFrame* frame = nullptr;          // the host's frame; one reference, or null
  uint8_t content_scale = 0;                 // 1 when the editor is a ScalableEditor
};

static_assert(std::atomic<int32_t>::is_always_lock_free);

// A timer on the host's run loop (Linux ITimerHandler); the table first.
struct TimerHandlerObject {
  const abi::ITimerHandlerVtbl* vtbl;
  abi::IRunLoop* run_loop;  // one reference while the timer is registered
  std::atomic<int32_t> count;
  std::shared_ptr<TimerCallback> callback;  // null once stopped
};

extern const abi::IPlugViewVtbl kViewVtbl;
extern const abi::IPlugViewContentScaleSupportVtbl kViewScaleVtbl;
extern const abi::ITimerHandlerVtbl kTimerVtbl;

// Answers kInvalidArgument, whatever it is asked. [thread-safe]
abi::tresult EditorInvalidArgument() noexcept;

// The host frame's resizeView(view, rect); kResultFalse without a frame. The
// host may release the view during the call: the view is kept alive until
// the call returns. [main-thread]
abi::tresult RequestPlugViewResize(void* view, abi::ViewRect* rect) noexcept;
// Registers a timer handler calling `callback` on the run loop of the view's
// frame; null when there is no frame, the frame offers no run loop, or the
// run loop refuses the timer. [main-thread]
void* StartPlugViewTimer(void* view, std::shared_ptr<TimerCallback> callback, uint64_t milliseconds) noexcept;
// The run loop of the view's frame with one reference for the caller; null
// without a frame or when the frame offers none. [main-thread]
abi::IRunLoop* QueryPlugViewRunLoop(void* view) noexcept;
// Ends a timer from StartPlugViewTimer: later ticks do nothing, the handler
// is unregistered and the run loop released. [main-thread]
void StopPlugViewTimer(void* handler) noexcept;

// A new view object for the edit controller interface `controller` (which
// it keeps a reference on) of `component`, with a reference count of 1; null
// when the component shows no editor, or the editor's initial size is
// unusable. Sets the content-scale answer when the editor scales.
// [main-thread]
abi::IPlugView* NewPlugView(void* controller, const std::shared_ptr<Core>& component) noexcept;

}  // namespace tavrok::component
