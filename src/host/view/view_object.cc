#include "host/view/view_object.h"

#include <new>

#include "host/bridge.h"
#include "host/view/view_bridge.h"

namespace tavrok::host {
namespace {

using abi::tresult;

PlugViewObject* view_of(void* self) { return static_cast<PlugViewObject*>(self); }

// The scale interface is the object's second word; the word after it is the
// object.
PlugViewObject* scale_owner(void* self) { return static_cast<PlugViewObject**>(self)[1]; }

// Host objects may come with half-filled tables; a missing slot is skipped.
void host_add_ref(void* object) {
  auto* unknown = static_cast<abi::FUnknown*>(object);
  if (unknown != nullptr && unknown->vtbl != nullptr && unknown->vtbl->addRef != nullptr) {
    unknown->vtbl->addRef(unknown);
  }
}

void host_release(void* object) {
  auto* unknown = static_cast<abi::FUnknown*>(object);
  if (unknown != nullptr && unknown->vtbl != nullptr && unknown->vtbl->release != nullptr) {
    unknown->vtbl->release(unknown);
  }
}

// ---- IPlugView -------------------------------------------------------------
// [main-thread] except the reference counts, which are [thread-safe].

tresult view_query_interface(void* self, const char* iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  PlugViewObject* view = view_of(self);
  if (abi::SameTUID(iid, abi::iid::FUnknown) || abi::SameTUID(iid, abi::iid::IPlugView)) {
    view->count.fetch_add(1);
    *obj = view;
    return abi::kResultOk;
  }
  if (view->contentScale != 0 && abi::SameTUID(iid, abi::iid::IPlugViewContentScaleSupport)) {
    view->count.fetch_add(1);
    *obj = &view->scaleVtbl;
    return abi::kResultOk;
  }
  return abi::kNoInterface;
}

abi::uint32 view_add_ref(void* self) noexcept {
  return static_cast<abi::uint32>(view_of(self)->count.fetch_add(1) + 1);
}

abi::uint32 view_release(void* self) noexcept {
  PlugViewObject* view = view_of(self);
  const int32_t left = view->count.fetch_sub(1) - 1;
  if (left != 0) return static_cast<abi::uint32>(left);
  // Removes an attached editor before anything the editor might use goes.
  BridgePlugViewDestroy(view->handle);
  if (view->frame != nullptr) host_release(view->frame);
  host_release(view->controller);
  delete view;
  return 0;
}

tresult view_supports_platform(void* self, abi::FIDString type) noexcept {
  return BridgePlugViewSupportsPlatform(view_of(self)->handle, type);
}

tresult view_attach(void* self, void* parent, abi::FIDString type) noexcept {
  return BridgePlugViewAttach(view_of(self)->handle, parent, type);
}

tresult view_remove(void* self) noexcept { return BridgePlugViewRemove(view_of(self)->handle); }

tresult view_wheel(void* self, float distance) noexcept {
  return BridgePlugViewWheel(view_of(self)->handle, distance);
}

tresult view_key_down(void* self, abi::char16 key, abi::int16 keyCode, abi::int16 modifiers) noexcept {
  return BridgePlugViewKey(view_of(self)->handle, key, keyCode, modifiers, abi::kTrue);
}

tresult view_key_up(void* self, abi::char16 key, abi::int16 keyCode, abi::int16 modifiers) noexcept {
  return BridgePlugViewKey(view_of(self)->handle, key, keyCode, modifiers, abi::kFalse);
}

tresult view_get_size(void* self, abi::ViewRect* size) noexcept {
  return BridgePlugViewGetSize(view_of(self)->handle, size);
}

tresult view_resize(void* self, abi::ViewRect* size) noexcept {
  return BridgePlugViewResize(view_of(self)->handle, size);
}

tresult view_focus(void* self, abi::TBool state) noexcept {
  return BridgePlugViewFocus(view_of(self)->handle, state);
}

tresult view_set_frame(void* self, abi::IPlugFrame* frame) noexcept {
  PlugViewObject* view = view_of(self);
  if (frame == view->frame) return abi::kResultOk;
  if (frame != nullptr) host_add_ref(frame);
  abi::IPlugFrame* old = view->frame;
  view->frame = frame;
  if (old != nullptr) host_release(old);
  return abi::kResultOk;
}

tresult view_can_resize(void* self) noexcept { return BridgePlugViewCanResize(view_of(self)->handle); }

tresult view_constrain_size(void* self, abi::ViewRect* rect) noexcept {
  return BridgePlugViewConstrainSize(view_of(self)->handle, rect);
}

// ---- IPlugViewContentScaleSupport -----------------------------------------

tresult view_scale_query_interface(void* self, const char* iid, void** obj) noexcept {
  return view_query_interface(scale_owner(self), iid, obj);
}

abi::uint32 view_scale_add_ref(void* self) noexcept { return view_add_ref(scale_owner(self)); }

abi::uint32 view_scale_release(void* self) noexcept { return view_release(scale_owner(self)); }

tresult view_scale_set(void* self, float factor) noexcept {
  return BridgePlugViewScale(scale_owner(self)->handle, factor);
}

// ---- ITimerHandler ---------------------------------------------------------

TimerHandlerObject* timer_of(void* self) { return static_cast<TimerHandlerObject*>(self); }

tresult timer_query(void* self, const char* iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  if (abi::SameTUID(iid, abi::iid::FUnknown) || abi::SameTUID(iid, abi::iid::ITimerHandler)) {
    timer_of(self)->count.fetch_add(1);
    *obj = self;
    return abi::kResultOk;
  }
  return abi::kNoInterface;
}

abi::uint32 timer_add_ref(void* self) noexcept {
  return static_cast<abi::uint32>(timer_of(self)->count.fetch_add(1) + 1);
}

abi::uint32 timer_release(void* self) noexcept {
  TimerHandlerObject* timer = timer_of(self);
  const int32_t left = timer->count.fetch_sub(1) - 1;
  if (left == 0) delete timer;
  return static_cast<abi::uint32>(left);
}

// [main-thread] The host's run loop calls this.
void timer_tick(void* self) noexcept {
  TimerHandlerObject* timer = timer_of(self);
  const uintptr_t handle = timer->handle.load();
  if (handle == 0) return;
  // The callback may stop this timer, which drops the registration's
  // reference.
  timer_add_ref(timer);
  BridgePlugViewTimerTick(handle);
  timer_release(timer);
}

tresult run_loop_register(abi::IRunLoop* loop, abi::ITimerHandler* handler, uint64_t milliseconds) {
  if (loop->vtbl == nullptr || loop->vtbl->registerTimer == nullptr) return abi::kNotImplemented;
  return loop->vtbl->registerTimer(loop, handler, milliseconds);
}

void run_loop_unregister(abi::IRunLoop* loop, abi::ITimerHandler* handler) {
  if (loop->vtbl == nullptr || loop->vtbl->unregisterTimer == nullptr) return;
  loop->vtbl->unregisterTimer(loop, handler);
}

}  // namespace

const abi::IPlugViewVtbl view_vtable = {
    view_query_interface, view_add_ref,    view_release,        view_supports_platform,
    view_attach,          view_remove,     view_wheel,          view_key_down,
    view_key_up,          view_get_size,   view_resize,         view_focus,
    view_set_frame,       view_can_resize, view_constrain_size,
};

const abi::IPlugViewContentScaleSupportVtbl view_scale_vtable = {
    view_scale_query_interface,
    view_scale_add_ref,
    view_scale_release,
    view_scale_set,
};

const abi::ITimerHandlerVtbl timer_vtable = {timer_query, timer_add_ref, timer_release, timer_tick};

abi::tresult editor_invalid_argument() noexcept { return abi::kInvalidArgument; }

abi::tresult requestPlugViewResize(void* self, abi::ViewRect* rect) noexcept {
  PlugViewObject* view = view_of(self);
  abi::IPlugFrame* frame = view->frame;
  if (frame == nullptr) return abi::kResultFalse;
  if (frame->vtbl == nullptr || frame->vtbl->resizeView == nullptr) return abi::kNotImplemented;
  host_add_ref(frame);
  view_add_ref(view);
  const abi::tresult result = frame->vtbl->resizeView(frame, reinterpret_cast<abi::IPlugView*>(view), rect);
  host_release(frame);
  view_release(view);
  return result;
}

void* startPlugViewTimer(void* self, uintptr_t callbackHandle, uint64_t milliseconds) noexcept {
  abi::IPlugFrame* frame = view_of(self)->frame;
  if (frame == nullptr || frame->vtbl == nullptr || frame->vtbl->queryInterface == nullptr) return nullptr;
  void* found = nullptr;
  if (frame->vtbl->queryInterface(frame, abi::iid::IRunLoop.data(), &found) != abi::kResultOk ||
      found == nullptr) {
    return nullptr;
  }
  auto* loop = static_cast<abi::IRunLoop*>(found);
  auto* timer = new (std::nothrow) TimerHandlerObject{&timer_vtable, loop, {1}, {callbackHandle}};
  if (timer == nullptr) {
    host_release(loop);
    return nullptr;
  }
  if (run_loop_register(loop, reinterpret_cast<abi::ITimerHandler*>(timer), milliseconds) == abi::kResultOk) {
    return timer;
  }
  timer->handle.store(0);
  timer->runLoop = nullptr;
  timer_release(timer);
  host_release(loop);
  return nullptr;
}

abi::IRunLoop* queryPlugViewRunLoop(void* self) noexcept {
  abi::IPlugFrame* frame = view_of(self)->frame;
  if (frame == nullptr || frame->vtbl == nullptr || frame->vtbl->queryInterface == nullptr) return nullptr;
  void* found = nullptr;
  if (frame->vtbl->queryInterface(frame, abi::iid::IRunLoop.data(), &found) != abi::kResultOk) return nullptr;
  return static_cast<abi::IRunLoop*>(found);
}

void stopPlugViewTimer(void* handler) noexcept {
  if (handler == nullptr) return;
  TimerHandlerObject* timer = timer_of(handler);
  timer->handle.store(0);
  abi::IRunLoop* loop = timer->runLoop;
  timer->runLoop = nullptr;
  if (loop != nullptr) {
    run_loop_unregister(loop, reinterpret_cast<abi::ITimerHandler*>(timer));
    host_release(loop);
  }
  timer_release(timer);
}

plugViewCalls nativePlugViewCalls() {
  return plugViewCalls{requestPlugViewResize, startPlugViewTimer, stopPlugViewTimer};
}

}  // namespace tavrok::host

extern "C" tavrok::vst3::abi::IPlugView* createPlugView(void* controller, std::int32_t componentHandle) {
  using tavrok::host::PlugViewObject;
  auto* view = new (std::nothrow) PlugViewObject{};
  if (view == nullptr) return nullptr;
  const std::uintptr_t handle = BridgeEditControllerCreateView(componentHandle, view, &view->contentScale);
  if (handle == 0) {
    delete view;
    return nullptr;
  }
  view->vtbl = &tavrok::host::view_vtable;
  view->scaleVtbl = &tavrok::host::view_scale_vtable;
  view->self = view;
  view->count.store(1);
  view->handle = handle;
  view->controller = static_cast<tavrok::vst3::abi::FUnknown*>(controller);
  tavrok::host::host_add_ref(controller);
  return reinterpret_cast<tavrok::vst3::abi::IPlugView*>(view);
}
