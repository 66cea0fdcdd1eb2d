/*
 * Implements the reference-counted view object a host gets from createView, its content-scale
 * interface, and the timer handler placed on a host's run loop. newPlugView creates the editor
 * first and then fills in the object, which starts with one reference owned by the caller. Host
 * calls come in through the tables, recover the object from the interface pointer, check their
 * arguments and pass the work to the editor behind a fault guard. In the other direction, the
 * functions gathered in plugViewCalls reach the host's frame for a resize or a timer. The last
 * release removes the editor before the frame and controller references are dropped.
 */
#include "host/view/view_object.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "base/fault_guard.h"
#include "base/format.h"
#include "framework/plugin/editor.h"
#include "host/component_impl.h"
#include "host/component_wrapper.h"
#include "host/host_objects.h"
#include "host/view/view_bridge.h"
#include "vst3/errors.h"

namespace tavrok::host {
namespace {

using abi::tresult;

PlugViewObject* view_of(void* self) { return static_cast<PlugViewObject*>(self); }
// Dereferences the editor without a check. That holds because newPlugView stores the editor before
// it hands the object to the host.
editorViewBridge& editor_of(void* self) { return *view_of(self)->editor; }

// A rectangle's width or height as the host computed it, when it fits the
// signed 32-bit range.
bool extentOf(abi::int32 from, abi::int32 to, int32_t& extent) {
  // Widening before the subtraction avoids signed overflow: from -2000000000 to 2000000000 gives
  // 4000000000, which is refused, while 10 to 650 gives 640. A reversed rectangle gives a negative
  // extent and still passes, so a caller that needs a positive size must test for it. The output
  // is written only on success.
  const int64_t wide = static_cast<int64_t>(to) - from;
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) return false;
  extent = static_cast<int32_t>(wide);
  return true;
}

bool fitsAfter(int32_t origin, int32_t extent) {
  // The sum is taken in 64 bits so that it cannot wrap: origin 2147483000 with extent 1000 gives
  // 2147484000, which is above 2147483647 and refused. Only the upper bound is tested because the
  // caller has already ruled out extents below 1.
  return static_cast<int64_t>(origin) + extent <= std::numeric_limits<int32_t>::max();
}

// Host input reaches the editor only while it is attached.
plugin::EditorInput* inputOf(editorViewBridge& editor) {
  if (editor.attachment != editorAttachment::attached) return nullptr;
  // The cast gives null both when there is no editor and when the editor does not take input, so
  // callers need a single null test.
  return dynamic_cast<plugin::EditorInput*>(editor.view.get());
}

// The editor's parameter edits go to the host's component handler.
base::Error performEdit(const std::weak_ptr<componentWrapper>& component, uint32_t id, double value) {
  // The lock holds the component for the length of the call. Once the component is gone, an editor
  // that still has its context gets an error back instead of reaching a dead object.
  const std::shared_ptr<componentWrapper> wrapper = component.lock();
  if (!wrapper) return vst3::ErrNotImplemented;
  abi::IComponentHandler* handler = wrapper->retainComponentHandler();
  if (handler == nullptr) return vst3::ErrNotImplemented;
  const abi::tresult result = componentHandler_performEdit(handler, id, value);
  // Gives back the handler reference before the result is examined, so the error return does not
  // leak it.
  funknown_release(handler);
  if (result != abi::kResultOk) return base::Errorf("host performEdit returned %d", result);
  return {};
}

// The scale interface is the object's second word; the word after it is the
// object.
PlugViewObject* scale_owner(void* self) { return static_cast<PlugViewObject**>(self)[1]; }

// Host objects may come with half-filled tables; a missing slot is skipped.
void host_add_ref(void* object) {
  // The object itself may be null too: newPlugView passes the controller on without checking it.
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
  // The output is cleared as soon as it is known to be writable, so each later failure leaves the
  // caller with null and not a stale pointer.
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  PlugViewObject* view = view_of(self);
  if (abi::SameTUID(iid, abi::iid::FUnknown) || abi::SameTUID(iid, abi::iid::IPlugView)) {
    view->count.fetch_add(1);
    *obj = view;
    return abi::kResultOk;
  }
  // The scale interface is offered only when newPlugView found a ScalableEditor. The pointer
  // returned is the address of the second word, not of the object, which is why that interface has
  // its own entry functions that go through scale_owner. Both interfaces share one count.
  if (view->contentScale != 0 && abi::SameTUID(iid, abi::iid::IPlugViewContentScaleSupport)) {
    view->count.fetch_add(1);
    *obj = &view->scaleVtbl;
    return abi::kResultOk;
  }
  return abi::kNoInterface;
}

abi::uint32 view_add_ref(void* self) noexcept {
  // fetch_add returns the value before the addition, so 1 is added to report the new count.
  return static_cast<abi::uint32>(view_of(self)->count.fetch_add(1) + 1);
}

abi::uint32 view_release(void* self) noexcept {
  PlugViewObject* view = view_of(self);
  // The count is taken from the atomic result and not read again, so exactly one caller sees zero
  // and runs the teardown. With a count of 2, the first release returns 1 and the second goes on
  // to destroy the object.
  const int32_t left = view->count.fetch_sub(1) - 1;
  if (left != 0) return static_cast<abi::uint32>(left);
  // Removes an attached editor before anything the editor might use goes;
  // hooks called during the removal find no view object.
  base::GuardEntry("tavrok", "IPlugView.release", [&] {
    view->editor->native = nullptr;
    view->editor->remove();
  });
  if (view->frame != nullptr) host_release(view->frame);
  host_release(view->controller);
  delete view;
  return 0;
}

tresult view_supports_platform(void* self, abi::FIDString type) noexcept {
  return base::GuardEntry("tavrok", "IPlugView.isPlatformTypeSupported", abi::kResultFalse, [&] {
    editorViewBridge& editor = editor_of(self);
    // A missing editor or type string is answered as an unsupported platform, not as an invalid
    // argument.
    if (!editor.view || type == nullptr) return abi::kResultFalse;
    return editor.view->SupportsPlatform(type) ? abi::kResultOk : abi::kResultFalse;
  });
}

tresult view_attach(void* self, void* parent, abi::FIDString type) noexcept {
  // Null arguments are refused before the editor is involved. Note that the bridge takes the type
  // first and the parent second, the reverse of this entry point.
  if (parent == nullptr || type == nullptr) return abi::kInvalidArgument;
  return base::GuardEntry("tavrok", "IPlugView.attached", abi::kResultFalse, [&] {
    return editor_of(self).attach(type, parent) ? abi::kResultOk : abi::kResultFalse;
  });
}

tresult view_remove(void* self) noexcept {
  return base::GuardEntry("tavrok", "IPlugView.removed", abi::kResultFalse,
                          [&] { return editor_of(self).remove() ? abi::kResultOk : abi::kResultFalse; });
}

tresult view_wheel(void* self, float distance) noexcept {
  return base::GuardEntry("tavrok", "IPlugView.onWheel", abi::kResultFalse, [&] {
    plugin::EditorInput* input = inputOf(editor_of(self));
    if (input == nullptr) return abi::kResultFalse;
    return input->OnWheel(distance) ? abi::kResultOk : abi::kResultFalse;
  });
}

// Shared by key down and key up, which differ only in the direction flag and in the entry name
// given to the guard. The result tells the host whether the editor used the key; with no attached
// editor that takes input, the answer is kResultFalse.
tresult view_key(void* self, const char* entry, abi::char16 character, abi::int16 keyCode,
                 abi::int16 modifiers, bool down) noexcept {
  return base::GuardEntry("tavrok", entry, abi::kResultFalse, [&] {
    plugin::EditorInput* input = inputOf(editor_of(self));
    if (input == nullptr) return abi::kResultFalse;
    const plugin::EditorKey key{static_cast<uint16_t>(character), keyCode, modifiers};
    return input->OnKey(key, down) ? abi::kResultOk : abi::kResultFalse;
  });
}

tresult view_key_down(void* self, abi::char16 key, abi::int16 keyCode, abi::int16 modifiers) noexcept {
  return view_key(self, "IPlugView.onKeyDown", key, keyCode, modifiers, true);
}

tresult view_key_up(void* self, abi::char16 key, abi::int16 keyCode, abi::int16 modifiers) noexcept {
  return view_key(self, "IPlugView.onKeyUp", key, keyCode, modifiers, false);
}

tresult view_get_size(void* self, abi::ViewRect* size) noexcept {
  // Answers from the stored rectangle without asking the editor, so after a successful view_resize
  // the host reads back the rectangle it set.
  if (size == nullptr) return abi::kInvalidArgument;
  *size = editor_of(self).rect;
  return abi::kResultOk;
}

tresult view_resize(void* self, abi::ViewRect* size) noexcept {
  int32_t width = 0;
  int32_t height = 0;
  // Sizes must be strictly positive here, unlike in view_constrain_size, where the editor may
  // correct them. For example, left 10 and right 10 give width 0 and kInvalidArgument.
  if (size == nullptr || !extentOf(size->left, size->right, width) ||
      !extentOf(size->top, size->bottom, height) || width <= 0 || height <= 0) {
    return abi::kInvalidArgument;
  }
  return base::GuardEntry("tavrok", "IPlugView.onSize", abi::kResultFalse, [&] {
    editorViewBridge& editor = editor_of(self);
    if (!editor.view) return abi::kResultFalse;
    // Resize reports failure with a value that tests true. The rectangle is stored only after the
    // editor has accepted the size, so a refused resize leaves the old one for view_get_size.
    if (editor.view->Resize(plugin::EditorSize{width, height})) return abi::kResultFalse;
    editor.rect = *size;
    return abi::kResultOk;
  });
}

tresult view_focus(void* self, abi::TBool state) noexcept {
  return base::GuardEntry("tavrok", "IPlugView.onFocus", abi::kResultFalse, [&] {
    plugin::EditorInput* input = inputOf(editor_of(self));
    if (input == nullptr) return abi::kResultFalse;
    // OnFocus gives no answer to pass on, so delivery alone counts as success.
    input->OnFocus(state != 0);
    return abi::kResultOk;
  });
}

tresult view_set_frame(void* self, abi::IPlugFrame* frame) noexcept {
  PlugViewObject* view = view_of(self);
  // Setting the same frame again must return early, as the object already holds its one reference
  // to it.
  if (frame == view->frame) return abi::kResultOk;
  // The new frame is retained and stored before the old one is released, so the field never points
  // at a frame whose reference has been given up. A null frame just clears the field.
  if (frame != nullptr) host_add_ref(frame);
  abi::IPlugFrame* old = view->frame;
  view->frame = frame;
  if (old != nullptr) host_release(old);
  return abi::kResultOk;
}

tresult view_can_resize(void* self) noexcept {
  // The cast also gives null when there is no editor, so that case answers kResultFalse.
  return dynamic_cast<plugin::ResizableEditor*>(editor_of(self).view.get()) != nullptr ? abi::kResultOk
                                                                                       : abi::kResultFalse;
}

tresult view_constrain_size(void* self, abi::ViewRect* rect) noexcept {
  int32_t width = 0;
  int32_t height = 0;
  if (rect == nullptr || !extentOf(rect->left, rect->right, width) ||
      !extentOf(rect->top, rect->bottom, height)) {
    return abi::kInvalidArgument;
  }
  return base::GuardEntry("tavrok", "IPlugView.checkSizeConstraint", abi::kResultFalse, [&] {
    auto* resizable = dynamic_cast<plugin::ResizableEditor*>(editor_of(self).view.get());
    if (resizable == nullptr) return abi::kResultFalse;
    // The requested size goes to the editor even when it is zero or negative, since correcting it
    // is the editor's job. Only the editor's answer is held to at least 1 by 1.
    const plugin::EditorSize c = resizable->ConstrainSize(plugin::EditorSize{width, height});
    if (c.Width < 1 || c.Height < 1 || !fitsAfter(rect->left, c.Width) || !fitsAfter(rect->top, c.Height)) {
      return abi::kResultFalse;
    }
    // The top left corner stays and only the far edges move. A rectangle of 10, 20, 110, 70 asks
    // for 100 by 50; if the editor answers 200 by 100, the right edge becomes 210 and the bottom
    // 120. On refusal the host's rectangle is untouched.
    rect->right = rect->left + c.Width;
    rect->bottom = rect->top + c.Height;
    return abi::kResultOk;
  });
}

// ---- IPlugViewContentScaleSupport -----------------------------------------

tresult view_scale_query_interface(void* self, const char* iid, void** obj) noexcept {
  return view_query_interface(scale_owner(self), iid, obj);
}

abi::uint32 view_scale_add_ref(void* self) noexcept { return view_add_ref(scale_owner(self)); }

abi::uint32 view_scale_release(void* self) noexcept { return view_release(scale_owner(self)); }

tresult view_scale_set(void* self, float factor) noexcept {
  // Written as a negated comparison so that NaN is refused along with zero and negative factors.
  // Positive infinity passes that test and needs the second one.
  if (!(factor > 0) || !std::isfinite(factor)) return abi::kInvalidArgument;
  return base::GuardEntry(
      "tavrok", "IPlugViewContentScaleSupport.setContentScaleFactor", abi::kResultFalse, [&] {
        auto* scalable = dynamic_cast<plugin::ScalableEditor*>(scale_owner(self)->editor->view.get());
        // SetScaleFactor returns an error value, so a result that tests true means the editor
        // refused the factor.
        if (scalable == nullptr || scalable->SetScaleFactor(factor)) return abi::kResultFalse;
        return abi::kResultOk;
      });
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
  // Deleting the handler does not release its run loop, so the loop's reference must have been
  // dropped before the last release, as stopPlugViewTimer does.
  if (left == 0) delete timer;
  return static_cast<abi::uint32>(left);
}

// [main-thread] The host's run loop calls this.
void timer_tick(void* self) noexcept {
  TimerHandlerObject* timer = timer_of(self);
  // The callback may stop this timer, which drops the registration's
  // reference and the timer's hold on the callback.
  const std::shared_ptr<timerCallback> callback = timer->callback;
  // A stopped timer has no callback, so a late tick ends here.
  if (!callback || !*callback) return;
  // Holds the handler across the callback, because stopping the timer inside it could otherwise
  // delete the object before the matching release below.
  timer_add_ref(timer);
  base::GuardEntry("tavrok", "ITimerHandler.onTimer", [&] { (*callback)(); });
  timer_release(timer);
}

tresult run_loop_register(abi::IRunLoop* loop, abi::ITimerHandler* handler, uint64_t milliseconds) {
  // Reports a missing table or slot as a failed registration, which startPlugViewTimer handles
  // like a refusal by the host.
  if (loop->vtbl == nullptr || loop->vtbl->registerTimer == nullptr) return abi::kNotImplemented;
  return loop->vtbl->registerTimer(loop, handler, milliseconds);
}

void run_loop_unregister(abi::IRunLoop* loop, abi::ITimerHandler* handler) {
  if (loop->vtbl == nullptr || loop->vtbl->unregisterTimer == nullptr) return;
  loop->vtbl->unregisterTimer(loop, handler);
}

}  // namespace

// The entries are positional and must keep the order in which the interface declares its slots;
// swapping two functions of the same signature would compile and misroute host calls.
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
  // The frame is copied to a local and retained, because the host may set another frame from
  // inside resizeView. The release after the call must go to the frame that was retained, not to
  // whatever the view then holds.
  if (frame == nullptr) return abi::kResultFalse;
  if (frame->vtbl == nullptr || frame->vtbl->resizeView == nullptr) return abi::kNotImplemented;
  host_add_ref(frame);
  view_add_ref(view);
  const abi::tresult result = frame->vtbl->resizeView(frame, reinterpret_cast<abi::IPlugView*>(view), rect);
  host_release(frame);
  // This may be the last reference, in which case the whole teardown runs here, so the view must
  // not be touched afterwards.
  view_release(view);
  return result;
}

void* startPlugViewTimer(void* self, std::shared_ptr<timerCallback> callback,
                         uint64_t milliseconds) noexcept {
  abi::IPlugFrame* frame = view_of(self)->frame;
  if (frame == nullptr || frame->vtbl == nullptr || frame->vtbl->queryInterface == nullptr) return nullptr;
  void* found = nullptr;
  if (frame->vtbl->queryInterface(frame, abi::iid::IRunLoop.data(), &found) != abi::kResultOk ||
      found == nullptr) {
    return nullptr;
  }
  auto* loop = static_cast<abi::IRunLoop*>(found);
  // The handler starts with one reference, which belongs to the caller and is given back by
  // stopPlugViewTimer. It also takes over the run loop reference obtained from the query.
  auto* timer = new (std::nothrow) TimerHandlerObject{&timer_vtable, loop, {1}, std::move(callback)};
  if (timer == nullptr) {
    host_release(loop);
    return nullptr;
  }
  if (run_loop_register(loop, reinterpret_cast<abi::ITimerHandler*>(timer), milliseconds) == abi::kResultOk) {
    return timer;
  }
  // The host may have kept a reference to the handler despite refusing it. Clearing the callback
  // and the loop first leaves such a handler inert, and the loop reference is then released here.
  timer->callback.reset();
  timer->runLoop = nullptr;
  timer_release(timer);
  host_release(loop);
  return nullptr;
}

abi::IRunLoop* queryPlugViewRunLoop(void* self) noexcept {
  abi::IPlugFrame* frame = view_of(self)->frame;
  if (frame == nullptr || frame->vtbl == nullptr || frame->vtbl->queryInterface == nullptr) return nullptr;
  void* found = nullptr;
  // A successful query passes its reference straight to the caller, who must release it.
  if (frame->vtbl->queryInterface(frame, abi::iid::IRunLoop.data(), &found) != abi::kResultOk) return nullptr;
  return static_cast<abi::IRunLoop*>(found);
}

void stopPlugViewTimer(void* handler) noexcept {
  if (handler == nullptr) return;
  TimerHandlerObject* timer = timer_of(handler);
  // The callback goes first, so a tick that arrives during unregistering does nothing. A callback
  // that is running right now survives, since timer_tick holds its own copy.
  timer->callback.reset();
  abi::IRunLoop* loop = timer->runLoop;
  timer->runLoop = nullptr;
  if (loop != nullptr) {
    run_loop_unregister(loop, reinterpret_cast<abi::ITimerHandler*>(timer));
    host_release(loop);
  }
  // Drops the reference from startPlugViewTimer, so the caller must not use the pointer again.
  timer_release(timer);
}

plugViewCalls nativePlugViewCalls() {
  // The first two functions expect a view object as their first argument; the last expects the
  // handler that startPlugViewTimer returned.
  return plugViewCalls{requestPlugViewResize, startPlugViewTimer, stopPlugViewTimer};
}

abi::IPlugView* newPlugView(void* controller, const std::shared_ptr<componentWrapper>& component) noexcept {
  return base::GuardEntry(
      "tavrok", "IEditController.createView", static_cast<abi::IPlugView*>(nullptr),
      [&]() -> abi::IPlugView* {
        auto* core = dynamic_cast<componentImpl*>(&component->component());
        if (core == nullptr) return nullptr;
        core->ReportHostCall(plugin::HostCall{"IEditController.createView", {0, 0, 0}, 0});
        auto* provider = dynamic_cast<plugin::EditorProvider*>(&core->processorRef());
        // A processor that provides no editor is an ordinary case, and the host gets null for it.
        if (provider == nullptr) return nullptr;

        auto view = std::make_unique<PlugViewObject>();
        auto editor = std::make_shared<editorViewBridge>(component);
        plugin::EditorParameters parameters;
        std::weak_ptr<componentWrapper> weak = component;
        parameters.performEdit = [weak](uint32_t id, double value) { return performEdit(weak, id, value); };
        // An editor may keep a copy of its context past the view; the hooks
        // must not keep the component alive nor outlive it.
        plugin::EditorContext context = editor->makeContext(std::move(parameters), [weak]() -> base::Error {
          const std::shared_ptr<componentWrapper> live = weak.lock();
          if (!live) return vst3::ErrNotImplemented;
          return live->markEditorDirty();
        });
        // On failure the half-built view is freed by its unique_ptr. No controller reference has
        // been taken yet, so there is nothing else to undo.
        if (!editor->adopt(provider->CreateEditor(std::move(context)))) return nullptr;
        // Decided once, here; view_query_interface relies on this flag for the life of the view.
        if (dynamic_cast<plugin::ScalableEditor*>(editor->view.get()) != nullptr) view->contentScale = 1;
        editor->native = view.get();
        view->vtbl = &view_vtable;
        view->scaleVtbl = &view_scale_vtable;
        view->self = view.get();
        // This single reference passes to the host when the unique_ptr lets go of the object
        // below.
        view->count.store(1);
        view->editor = std::move(editor);
        view->controller = static_cast<abi::FUnknown*>(controller);
        host_add_ref(controller);
        return reinterpret_cast<abi::IPlugView*>(view.release());
      });
}

}  // namespace tavrok::host
