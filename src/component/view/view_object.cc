/*
 * Presents the editor bridge to the host as C interface objects, each beginning with a pointer to
 * a table of functions that take the object as first argument. Host calls are checked, then those
 * that run editor code enter it inside GuardEntry, through the bridge. In the other direction the
 * bridge reaches the host's frame and run loop through the calls near the end. One atomic count
 * serves both interfaces of the view, and its last release removes the editor before letting go of
 * the frame and controller. A timer is a separately counted object tied to a run loop until
 * stopped.
 */
#include "component/view/view_object.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "base/fault_guard.h"
#include "base/format.h"
#include "component/core.h"
#include "component/host_objects.h"
#include "component/view/view_bridge.h"
#include "framework/plugin/editor.h"
#include "vst3/errors.h"

namespace tavrok::component {
namespace {

using abi::tresult;

PlugViewObject* ViewOf(void* self) { return static_cast<PlugViewObject*>(self); }
EditorViewBridge& EditorOf(void* self) { return *ViewOf(self)->editor; }

// A rectangle's width or height as the host computed it, when it fits the
// signed 32-bit range.
bool ExtentOf(abi::int32 from, abi::int32 to, int32_t& extent) {
  // The subtraction is made in 64 bits: from -2000000000 to 2000000000 is 4000000000, which no
  // int32_t holds, so the answer is false. Negative extents that fit do pass; callers decide about
  // those.
  const int64_t wide = static_cast<int64_t>(to) - from;
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) return false;
  extent = static_cast<int32_t>(wide);
  return true;
}

bool FitsAfter(int32_t origin, int32_t extent) {
  // Tests the upper end alone, which is enough because the caller has already refused extents
  // below 1.
  return static_cast<int64_t>(origin) + extent <= std::numeric_limits<int32_t>::max();
}

// Host input reaches the editor only while it is attached.
plugin::EditorInput* InputOf(EditorViewBridge& editor) {
  if (editor.attachment != EditorAttachment::kAttached) return nullptr;
  // Yields null as well for an editor that does not implement EditorInput; callers then answer
  // kResultFalse.
  return dynamic_cast<plugin::EditorInput*>(editor.view.get());
}

// The editor's parameter edits go to the host's component handler; `call`
// makes the one handler call and `name` names it in the error.
template <typename Call>
base::Error EditCall(const std::weak_ptr<Core>& component, const char* name, Call call) {
  // Locking keeps the component alive for the whole host call, even if its other owners let go
  // meanwhile.
  const std::shared_ptr<Core> core = component.lock();
  if (!core) return vst3::err_not_implemented;
  abi::IComponentHandler* handler = core->RetainComponentHandler();
  if (handler == nullptr) return vst3::err_not_implemented;
  const abi::tresult result = call(handler);
  // Gives back the reference from RetainComponentHandler before the result is looked at, so the
  // error path needs no release of its own.
  FunknownRelease(handler);
  if (result != abi::kResultOk) return base::Errorf("host %s returned %d", name, result);
  return {};
}

// Each function holds the component weakly and looks it up, with its handler, at the time of the
// edit. An edit made after the component is gone, or while no handler is available, answers "not
// implemented".
plugin::EditorParameters HandlerParameters(const std::weak_ptr<Core>& weak) {
  plugin::EditorParameters parameters;
  parameters.begin_edit = [weak](uint32_t id) {
    return EditCall(weak, "beginEdit",
                    [id](abi::IComponentHandler* handler) { return ComponentHandlerBeginEdit(handler, id); });
  };
  parameters.perform_edit = [weak](uint32_t id, double value) {
    return EditCall(weak, "performEdit", [id, value](abi::IComponentHandler* handler) {
      return ComponentHandlerPerformEdit(handler, id, value);
    });
  };
  parameters.end_edit = [weak](uint32_t id) {
    return EditCall(weak, "endEdit",
                    [id](abi::IComponentHandler* handler) { return ComponentHandlerEndEdit(handler, id); });
  };
  return parameters;
}

// The scale interface is the object's second word; the word after it is the
// object.
PlugViewObject* ScaleOwner(void* self) { return static_cast<PlugViewObject**>(self)[1]; }

// Host objects may come with half-filled tables; a missing slot is skipped.
void HostAddRef(void* object) {
  auto* unknown = static_cast<abi::FUnknown*>(object);
  if (unknown != nullptr && unknown->vtbl != nullptr && unknown->vtbl->addRef != nullptr) {
    unknown->vtbl->addRef(unknown);
  }
}

void HostRelease(void* object) {
  auto* unknown = static_cast<abi::FUnknown*>(object);
  if (unknown != nullptr && unknown->vtbl != nullptr && unknown->vtbl->release != nullptr) {
    unknown->vtbl->release(unknown);
  }
}

// ---- IPlugView -------------------------------------------------------------
// [main-thread] except the reference counts, which are [thread-safe].

tresult ViewQueryInterface(void* self, const char* iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  PlugViewObject* view = ViewOf(self);
  // FUnknown is answered with the view itself whichever interface was asked, since the scale
  // interface forwards here. Hosts may compare that pointer to tell whether two interfaces belong
  // to one object.
  if (abi::SameTUID(iid, abi::iid::FUnknown) || abi::SameTUID(iid, abi::iid::IPlugView)) {
    view->count.fetch_add(1);
    *obj = view;
    return abi::kResultOk;
  }
  // Offered only when NewPlugView found a scalable editor. The pointer handed out is the address
  // of scale_vtbl, not of the view, which is why the scale functions must go through ScaleOwner.
  if (view->content_scale != 0 && abi::SameTUID(iid, abi::iid::IPlugViewContentScaleSupport)) {
    view->count.fetch_add(1);
    *obj = &view->scale_vtbl;
    return abi::kResultOk;
  }
  return abi::kNoInterface;
}

abi::uint32 ViewAddRef(void* self) noexcept {
  // fetch_add answers the value before the addition, so a count of 1 is reported as 2.
  return static_cast<abi::uint32>(ViewOf(self)->count.fetch_add(1) + 1);
}

abi::uint32 ViewRelease(void* self) noexcept {
  PlugViewObject* view = ViewOf(self);
  const int32_t left = view->count.fetch_sub(1) - 1;
  // One thread alone sees the count reach 0, so the teardown below runs once; other callers return
  // without touching the object again.
  if (left != 0) return static_cast<abi::uint32>(left);
  // Removes an attached editor before anything the editor might use goes;
  // hooks called during the removal find no view object.
  base::GuardEntry("tavrok", "IPlugView.release", [&] {
    // Nulled before the removal because RequestPlugViewResize takes and drops a reference of its
    // own: from a count of 0 that drop would reach 0 again and start a second teardown.
    view->editor->native = nullptr;
    view->editor->Remove();
  });
  if (view->frame != nullptr) HostRelease(view->frame);
  HostRelease(view->controller);
  // Drops the view's share of the bridge. A hook that is still running holds its own share, so the
  // bridge lasts until that hook returns.
  delete view;
  return 0;
}

tresult ViewSupportsPlatform(void* self, abi::FIDString type) noexcept {
  return base::GuardEntry("tavrok", "IPlugView.isPlatformTypeSupported", abi::kResultFalse, [&] {
    EditorViewBridge& editor = EditorOf(self);
    // Does not depend on the attachment state, so a host may ask before attaching.
    if (!editor.view || type == nullptr) return abi::kResultFalse;
    return editor.view->SupportsPlatform(type) ? abi::kResultOk : abi::kResultFalse;
  });
}

tresult ViewAttach(void* self, void* parent, abi::FIDString type) noexcept {
  // Null arguments answer kInvalidArgument, whereas a refusal by the bridge or the editor, or a
  // wrong state, answers kResultFalse.
  if (parent == nullptr || type == nullptr) return abi::kInvalidArgument;
  return base::GuardEntry("tavrok", "IPlugView.attached", abi::kResultFalse, [&] {
    return EditorOf(self).Attach(type, parent) ? abi::kResultOk : abi::kResultFalse;
  });
}

tresult ViewRemove(void* self) noexcept {
  return base::GuardEntry("tavrok", "IPlugView.removed", abi::kResultFalse,
                          [&] { return EditorOf(self).Remove() ? abi::kResultOk : abi::kResultFalse; });
}

tresult ViewWheel(void* self, float distance) noexcept {
  return base::GuardEntry("tavrok", "IPlugView.onWheel", abi::kResultFalse, [&] {
    plugin::EditorInput* input = InputOf(EditorOf(self));
    if (input == nullptr) return abi::kResultFalse;
    // The editor's answer passes through: true means it used the wheel movement, false leaves it
    // to the host.
    return input->OnWheel(distance) ? abi::kResultOk : abi::kResultFalse;
  });
}

tresult ViewKey(void* self, const char* entry, abi::char16 character, abi::int16 key_code,
                abi::int16 modifiers, bool down) noexcept {
  // Shared by key down and key up, which differ in the flag passed to OnKey and in the entry name
  // given to the guard.
  return base::GuardEntry("tavrok", entry, abi::kResultFalse, [&] {
    plugin::EditorInput* input = InputOf(EditorOf(self));
    if (input == nullptr) return abi::kResultFalse;
    const plugin::EditorKey key{static_cast<uint16_t>(character), key_code, modifiers};
    return input->OnKey(key, down) ? abi::kResultOk : abi::kResultFalse;
  });
}

tresult ViewKeyDown(void* self, abi::char16 key, abi::int16 key_code, abi::int16 modifiers) noexcept {
  return ViewKey(self, "IPlugView.onKeyDown", key, key_code, modifiers, true);
}

tresult ViewKeyUp(void* self, abi::char16 key, abi::int16 key_code, abi::int16 modifiers) noexcept {
  return ViewKey(self, "IPlugView.onKeyUp", key, key_code, modifiers, false);
}

// Answers the rectangle held by the bridge without asking the editor, so a requested resize does
// not show here until ViewResize has accepted it.
tresult ViewGetSize(void* self, abi::ViewRect* size) noexcept {
  if (size == nullptr) return abi::kInvalidArgument;
  *size = EditorOf(self).rect;
  return abi::kResultOk;
}

tresult ViewResize(void* self, abi::ViewRect* size) noexcept {
  int32_t width = 0;
  int32_t height = 0;
  // The editor takes a size while the host sends corners: {10, 20, 810, 620} becomes 800 by 600.
  // Empty and inverted rectangles are refused before the editor hears of them.
  if (size == nullptr || !ExtentOf(size->left, size->right, width) ||
      !ExtentOf(size->top, size->bottom, height) || width <= 0 || height <= 0) {
    return abi::kInvalidArgument;
  }
  return base::GuardEntry("tavrok", "IPlugView.onSize", abi::kResultFalse, [&] {
    EditorViewBridge& editor = EditorOf(self);
    if (!editor.view) return abi::kResultFalse;
    // A returned error counts as true and means the editor refused. The rectangle is stored only
    // after this point, so ViewGetSize goes on answering the last accepted one.
    if (editor.view->Resize(plugin::EditorSize{width, height})) return abi::kResultFalse;
    editor.rect = *size;
    return abi::kResultOk;
  });
}

tresult ViewFocus(void* self, abi::TBool state) noexcept {
  return base::GuardEntry("tavrok", "IPlugView.onFocus", abi::kResultFalse, [&] {
    plugin::EditorInput* input = InputOf(EditorOf(self));
    if (input == nullptr) return abi::kResultFalse;
    input->OnFocus(state != 0);
    return abi::kResultOk;
  });
}

tresult ViewSetFrame(void* self, abi::IPlugFrame* frame) noexcept {
  PlugViewObject* view = ViewOf(self);
  // Setting the same frame again changes no reference count. A null frame is allowed and clears
  // the stored one, after which resizes fail and new timers use the fallback.
  if (frame == view->frame) return abi::kResultOk;
  if (frame != nullptr) HostAddRef(frame);
  abi::IPlugFrame* old = view->frame;
  // The new frame is retained and stored before the old one is released, so anything the host
  // calls during that release already finds the new frame.
  view->frame = frame;
  if (old != nullptr) HostRelease(old);
  return abi::kResultOk;
}

tresult ViewCanResize(void* self) noexcept {
  // Whether the view can be resized is decided by the editor's type alone: implementing
  // ResizableEditor is the whole answer.
  return dynamic_cast<plugin::ResizableEditor*>(EditorOf(self).view.get()) != nullptr ? abi::kResultOk
                                                                                      : abi::kResultFalse;
}

tresult ViewConstrainSize(void* self, abi::ViewRect* rect) noexcept {
  int32_t width = 0;
  int32_t height = 0;
  // Unlike ViewResize this lets zero and negative extents through to the editor, which may correct
  // them to a usable size.
  if (rect == nullptr || !ExtentOf(rect->left, rect->right, width) ||
      !ExtentOf(rect->top, rect->bottom, height)) {
    return abi::kInvalidArgument;
  }
  return base::GuardEntry("tavrok", "IPlugView.checkSizeConstraint", abi::kResultFalse, [&] {
    auto* resizable = dynamic_cast<plugin::ResizableEditor*>(EditorOf(self).view.get());
    if (resizable == nullptr) return abi::kResultFalse;
    const plugin::EditorSize c = resizable->ConstrainSize(plugin::EditorSize{width, height});
    // The editor's answer is checked before anything is written, so the host's rectangle is
    // unchanged on failure.
    if (c.width < 1 || c.height < 1 || !FitsAfter(rect->left, c.width) || !FitsAfter(rect->top, c.height)) {
      return abi::kResultFalse;
    }
    // The top left corner stays fixed. If {10, 20, 510, 320} is proposed and the editor answers
    // 600 by 400, the result is {10, 20, 610, 420}.
    rect->right = rect->left + c.width;
    rect->bottom = rect->top + c.height;
    return abi::kResultOk;
  });
}

// ---- IPlugViewContentScaleSupport -----------------------------------------

tresult ViewScaleQueryInterface(void* self, const char* iid, void** obj) noexcept {
  // The incoming pointer addresses scale_vtbl inside the view, so it is turned back into the view
  // first. Using it directly as a PlugViewObject would read the wrong fields.
  return ViewQueryInterface(ScaleOwner(self), iid, obj);
}

abi::uint32 ViewScaleAddRef(void* self) noexcept { return ViewAddRef(ScaleOwner(self)); }

abi::uint32 ViewScaleRelease(void* self) noexcept { return ViewRelease(ScaleOwner(self)); }

tresult ViewScaleSet(void* self, float factor) noexcept {
  // Written as a negation so that NaN, which compares false with everything, is refused along with
  // zero and negative factors.
  if (!(factor > 0) || !std::isfinite(factor)) return abi::kInvalidArgument;
  return base::GuardEntry("tavrok", "IPlugViewContentScaleSupport.setContentScaleFactor", abi::kResultFalse,
                          [&] {
                            if (!ScaleOwner(self)->editor->SetScale(factor)) return abi::kResultFalse;
                            return abi::kResultOk;
                          });
}

// ---- ITimerHandler ---------------------------------------------------------

TimerHandlerObject* TimerOf(void* self) { return static_cast<TimerHandlerObject*>(self); }

tresult TimerQuery(void* self, const char* iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  if (abi::SameTUID(iid, abi::iid::FUnknown) || abi::SameTUID(iid, abi::iid::ITimerHandler)) {
    // The reference is counted before the pointer is handed out; the host must balance it with a
    // release.
    TimerOf(self)->count.fetch_add(1);
    *obj = self;
    return abi::kResultOk;
  }
  return abi::kNoInterface;
}

abi::uint32 TimerAddRef(void* self) noexcept {
  return static_cast<abi::uint32>(TimerOf(self)->count.fetch_add(1) + 1);
}

abi::uint32 TimerRelease(void* self) noexcept {
  TimerHandlerObject* timer = TimerOf(self);
  const int32_t left = timer->count.fetch_sub(1) - 1;
  if (left == 0) delete timer;
  // Uses the local copy of the count, as the object may be gone by now.
  return static_cast<abi::uint32>(left);
}

// [main-thread] The host's run loop calls this.
void TimerTick(void* self) noexcept {
  TimerHandlerObject* timer = TimerOf(self);
  // The callback may stop this timer, which drops the registration's
  // reference and the timer's hold on the callback.
  const std::shared_ptr<TimerCallback> callback = timer->callback;
  // StopPlugViewTimer empties the callback, so a tick that arrives after the stop ends here.
  if (!callback || !*callback) return;
  // This extra reference keeps the object alive if the callback stops its own timer; the release
  // after the call may then be the one that deletes it.
  TimerAddRef(timer);
  base::GuardEntry("tavrok", "ITimerHandler.onTimer", [&] { (*callback)(); });
  TimerRelease(timer);
}

tresult RunLoopRegister(abi::IRunLoop* loop, abi::ITimerHandler* handler, uint64_t milliseconds) {
  // A missing slot counts as a failed registration, which makes StartPlugViewTimer answer null and
  // sends the bridge to its fallback timer.
  if (loop->vtbl == nullptr || loop->vtbl->registerTimer == nullptr) return abi::kNotImplemented;
  return loop->vtbl->registerTimer(loop, handler, milliseconds);
}

void RunLoopUnregister(abi::IRunLoop* loop, abi::ITimerHandler* handler) {
  if (loop->vtbl == nullptr || loop->vtbl->unregisterTimer == nullptr) return;
  loop->vtbl->unregisterTimer(loop, handler);
}

}  // namespace

// Entries are matched by position. Neighbours with the same signature, such as ViewKeyDown and
// ViewKeyUp or ViewGetSize and ViewResize, could be swapped without a compile error.
const abi::IPlugViewVtbl kViewVtbl = {
    ViewQueryInterface, ViewAddRef,    ViewRelease,       ViewSupportsPlatform, ViewAttach, ViewRemove,
    ViewWheel,          ViewKeyDown,   ViewKeyUp,         ViewGetSize,          ViewResize, ViewFocus,
    ViewSetFrame,       ViewCanResize, ViewConstrainSize,
};

// Every function in this table receives the address of scale_vtbl as self, so view functions
// cannot be placed here directly.
const abi::IPlugViewContentScaleSupportVtbl kViewScaleVtbl = {
    ViewScaleQueryInterface,
    ViewScaleAddRef,
    ViewScaleRelease,
    ViewScaleSet,
};

const abi::ITimerHandlerVtbl kTimerVtbl = {TimerQuery, TimerAddRef, TimerRelease, TimerTick};

abi::tresult EditorInvalidArgument() noexcept { return abi::kInvalidArgument; }

abi::tresult RequestPlugViewResize(void* self, abi::ViewRect* rect) noexcept {
  PlugViewObject* view = ViewOf(self);
  abi::IPlugFrame* frame = view->frame;
  if (frame == nullptr) return abi::kResultFalse;
  if (frame->vtbl == nullptr || frame->vtbl->resizeView == nullptr) return abi::kNotImplemented;
  // The host may replace the frame or release the view from inside resizeView; these two
  // references keep both alive until the call returns.
  HostAddRef(frame);
  ViewAddRef(view);
  const abi::tresult result = frame->vtbl->resizeView(frame, reinterpret_cast<abi::IPlugView*>(view), rect);
  HostRelease(frame);
  // This may be the last reference and delete the view, so self must not be touched afterwards.
  ViewRelease(view);
  return result;
}

void* StartPlugViewTimer(void* self, std::shared_ptr<TimerCallback> callback,
                         uint64_t milliseconds) noexcept {
  abi::IPlugFrame* frame = ViewOf(self)->frame;
  // Each null answer from this function means that no host timer is running and no reference is
  // held, so the bridge can start its fallback instead.
  if (frame == nullptr || frame->vtbl == nullptr || frame->vtbl->queryInterface == nullptr) return nullptr;
  void* found = nullptr;
  if (frame->vtbl->queryInterface(frame, abi::iid::IRunLoop.data(), &found) != abi::kResultOk ||
      found == nullptr) {
    return nullptr;
  }
  auto* loop = static_cast<abi::IRunLoop*>(found);
  // The starting count of 1 belongs to the returned handler and is given up in StopPlugViewTimer.
  // The run loop reference gained from the query moves into the object.
  auto* timer = new (std::nothrow) TimerHandlerObject{&kTimerVtbl, loop, {1}, std::move(callback)};
  if (timer == nullptr) {
    HostRelease(loop);
    return nullptr;
  }
  if (RunLoopRegister(loop, reinterpret_cast<abi::ITimerHandler*>(timer), milliseconds) == abi::kResultOk) {
    return timer;
  }
  // The host may have kept a reference to the handler despite failing. Emptying the object first
  // makes a later tick harmless and leaves no pointer to the run loop released below.
  timer->callback.reset();
  timer->run_loop = nullptr;
  TimerRelease(timer);
  HostRelease(loop);
  return nullptr;
}

abi::IRunLoop* QueryPlugViewRunLoop(void* self) noexcept {
  abi::IPlugFrame* frame = ViewOf(self)->frame;
  if (frame == nullptr || frame->vtbl == nullptr || frame->vtbl->queryInterface == nullptr) return nullptr;
  void* found = nullptr;
  // The query's reference is not released here; it passes to the caller along with the pointer.
  if (frame->vtbl->queryInterface(frame, abi::iid::IRunLoop.data(), &found) != abi::kResultOk) return nullptr;
  return static_cast<abi::IRunLoop*>(found);
}

void StopPlugViewTimer(void* handler) noexcept {
  if (handler == nullptr) return;
  TimerHandlerObject* timer = TimerOf(handler);
  // Emptied before unregistering, so a tick delivered during or after that call does nothing.
  timer->callback.reset();
  abi::IRunLoop* loop = timer->run_loop;
  timer->run_loop = nullptr;
  if (loop != nullptr) {
    // The run loop is released only after the handler is unregistered from it, since the call
    // needs it alive.
    RunLoopUnregister(loop, reinterpret_cast<abi::ITimerHandler*>(timer));
    HostRelease(loop);
  }
  // Gives up the reference from StartPlugViewTimer, so a handler may be stopped just once; the
  // bridge ensures this by taking the timer off its list first.
  TimerRelease(timer);
}

PlugViewCalls NativePlugViewCalls() {
  // The order follows the fields of PlugViewCalls. The lambda is there because
  // QueryPlugViewRunLoop returns a typed pointer while the field expects one returning void*.
  return PlugViewCalls{RequestPlugViewResize, StartPlugViewTimer, StopPlugViewTimer,
                       [](void* view) noexcept -> void* { return QueryPlugViewRunLoop(view); }};
}

abi::IPlugView* NewPlugView(void* controller, const std::shared_ptr<Core>& component) noexcept {
  return base::GuardEntry(
      "tavrok", "IEditController.createView", static_cast<abi::IPlugView*>(nullptr),
      [&]() -> abi::IPlugView* {
        component->ReportHostCall(plugin::HostCall{"IEditController.createView", {0, 0, 0}, 0});
        auto* provider = dynamic_cast<plugin::EditorProvider*>(&component->ProcessorRef());
        // A processor that provides no editor gives a null view, which tells the host that there
        // is none to show.
        if (provider == nullptr) return nullptr;

        // Until release() at the end, the view and bridge belong to local owners, so an early
        // return or an exception destroys both.
        auto view = std::make_unique<PlugViewObject>();
        auto editor = std::make_shared<EditorViewBridge>(component);
        std::weak_ptr<Core> weak = component;
        plugin::EditorParameters parameters = HandlerParameters(weak);
        // An editor may keep a copy of its context past the view; the hooks
        // must not keep the component alive nor outlive it.
        plugin::EditorContext context = editor->MakeContext(std::move(parameters), [weak]() -> base::Error {
          const std::shared_ptr<Core> live = weak.lock();
          if (!live) return vst3::err_not_implemented;
          return live->MarkEditorDirty();
        });
        // The editor is created while native is still null, so resize and timer hooks called from
        // CreateEditor answer "not implemented".
        if (!editor->Adopt(provider->CreateEditor(std::move(context)))) return nullptr;
        if (dynamic_cast<plugin::ScalableEditor*>(editor->view.get()) != nullptr) view->content_scale = 1;
        editor->native = view.get();
        view->vtbl = &kViewVtbl;
        view->scale_vtbl = &kViewScaleVtbl;
        // ScaleOwner reads this word, placed right after scale_vtbl, to get from the scale
        // interface back to the view.
        view->self = view.get();
        view->count.store(1);
        view->editor = std::move(editor);
        view->controller = static_cast<abi::FUnknown*>(controller);
        // Taken after the last step that can refuse the editor, so those returns have nothing to
        // give back; ViewRelease drops it.
        HostAddRef(controller);
        return reinterpret_cast<abi::IPlugView*>(view.release());
      });
}

}  // namespace tavrok::component
