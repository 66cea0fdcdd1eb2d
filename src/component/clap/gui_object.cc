/*
 * Connects a CLAP host and one editor view in both directions. The host's table calls pass through
 * GuiCall to the plug-in object, and from there to a GuiObject working on the view its bridge
 * holds. The editor's requests come back through a HostRunLoop or the bridge's call table, and end
 * up in two lists, watches_ and timers_, which the host's descriptor and timer calls then search.
 * A list entry and its host registration begin and end together. The size, scale and parent
 * methods use the bridge unchecked, so they need a GuiObject whose Ok() is true.
 */
#include "component/clap/gui_object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "base/fault_guard.h"
#include "component/clap/plugin_object.h"
#include "component/core.h"
#include "framework/plugin/editor.h"
#include "vst3/abi/iid_of.h"

namespace tavrok::component::clap {

namespace vabi = tavrok::vst3::abi;

// The run loop the editor sees: reference-counted, as the editor's kit
// keeps references of its own (some a little past the editor's removal),
// and outliving the gui object it forwards to. [main-thread] apart from the
// reference counts.
struct HostRunLoop {
  // Stays the first member: the editor holds a plain pointer to this object and finds the function
  // table at its start.
  const vabi::IRunLoopVtbl* vtbl;
  // The initial 1 is the reference GuiObject keeps in run_loop_; those handed to the editor are
  // counted on top of it.
  std::atomic<int32_t> count{1};
  GuiObject* gui = nullptr;  // null once the gui is gone; registrations then fail
};

namespace {

// The host's API name for this build's window system, and the editor's
// name for the same.
struct ApiNames {
  const char* clap;
  const char* editor;
};
#if defined(_WIN32)
constexpr ApiNames kApi{"win32", "HWND"};
#elif defined(__APPLE__)
constexpr ApiNames kApi{"cocoa", "NSView"};
#else
constexpr ApiNames kApi{"x11", "X11EmbedWindowID"};
#endif

// Null is tested first because a string_view must not be built from a null pointer. The text is
// compared, not the address, as the host passes its own copy of the name.
bool IsEmbeddedApi(const char* api) { return api != nullptr && std::string_view(api) == kApi.clap; }

HostRunLoop* LoopOf(void* self) { return static_cast<HostRunLoop*>(self); }

// Answers two interface ids with the same pointer and adds a reference the caller has to release.
// The out pointer is cleared before the id is looked at, so a refused query leaves null behind.
vabi::tresult LoopQuery(void* self, const char* iid, void** obj) {
  if (obj == nullptr) return vabi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return vabi::kInvalidArgument;
  if (!vabi::SameTUID(iid, vabi::iid::FUnknown) && !vabi::SameTUID(iid, vabi::iid::IRunLoop)) {
    return vabi::kNoInterface;
  }
  // Relaxed order is enough here: the caller already holds a reference, so the object cannot go
  // away during the add.
  LoopOf(self)->count.fetch_add(1, std::memory_order_relaxed);
  *obj = self;
  return vabi::kResultOk;
}

vabi::uint32 LoopAddRef(void* self) {
  return static_cast<vabi::uint32>(LoopOf(self)->count.fetch_add(1, std::memory_order_relaxed) + 1);
}

// The acquire-release order makes writes done under other references visible to the thread that
// deletes. The answer comes from the local `left`, since the object may be gone by then.
vabi::uint32 LoopRelease(void* self) {
  HostRunLoop* loop = LoopOf(self);
  const int32_t left = loop->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete loop;
  return static_cast<vabi::uint32>(std::max(left, 0));
}

// Descriptor 0 is valid and let through; negative values are refused before the host sees them.
vabi::tresult LoopRegisterFd(void* self, vabi::IEventHandler* handler, vabi::FileDescriptor fd) {
  GuiObject* gui = LoopOf(self)->gui;
  if (gui == nullptr || handler == nullptr || fd < 0) return vabi::kResultFalse;
  return gui->RegisterFd(handler, fd) ? vabi::kResultOk : vabi::kResultFalse;
}

// After the gui is gone its registrations already ended: nothing is left to
// unregister.
vabi::tresult LoopUnregisterFd(void* self, vabi::IEventHandler* handler) {
  GuiObject* gui = LoopOf(self)->gui;
  if (gui == nullptr) return vabi::kResultOk;
  return gui->UnregisterFd(handler) ? vabi::kResultOk : vabi::kResultFalse;
}

vabi::tresult LoopRegisterTimer(void* self, vabi::ITimerHandler* handler, vabi::TimerInterval milliseconds) {
  GuiObject* gui = LoopOf(self)->gui;
  if (gui == nullptr || handler == nullptr) return vabi::kResultFalse;
  return gui->RegisterTimer(handler, milliseconds) ? vabi::kResultOk : vabi::kResultFalse;
}

vabi::tresult LoopUnregisterTimer(void* self, vabi::ITimerHandler* handler) {
  GuiObject* gui = LoopOf(self)->gui;
  if (gui == nullptr) return vabi::kResultOk;
  return gui->UnregisterTimer(handler) ? vabi::kResultOk : vabi::kResultFalse;
}

// Filled by position, so the order here must follow the members of IRunLoopVtbl.
const vabi::IRunLoopVtbl kRunLoopTable{LoopQuery,          LoopAddRef,       LoopRelease,
                                       LoopRegisterFd,     LoopUnregisterFd, LoopRegisterTimer,
                                       LoopUnregisterTimer};

template <class Face>
void HandlerAddRef(Face* handler) {
  handler->vtbl->addRef(handler);
}

template <class Face>
void HandlerRelease(Face* handler) {
  handler->vtbl->release(handler);
}

// ---- The bridge's calls ------------------------------------------------------------

GuiObject& GuiOf(void* native) { return *static_cast<GuiObject*>(native); }

// A timer the bridge started, as its stop finds it again.
struct BridgeTimer {
  // The opaque handle StartTimer returns to the bridge. The gui pointer is not counted, so a timer
  // has to be stopped before its GuiObject is gone; the destructor removes the editor first for
  // that reason.
  GuiObject* gui;
  abi::Id id;
};

vabi::tresult BridgeResize(void* native, vabi::ViewRect* rect) {
  if (rect == nullptr) return vabi::kInvalidArgument;
  return GuiOf(native).RequestResize(*rect);
}

void* BridgeStartTimer(void* native, std::shared_ptr<TimerCallback> callback, uint64_t milliseconds) {
  return GuiOf(native).StartTimer(std::move(callback), milliseconds);
}

// Takes a handle from BridgeStartTimer and frees it, so each handle may be stopped once only. The
// host's timer ends before the handle does, as the id is read from it.
void BridgeStopTimer(void* handler) {
  auto* timer = static_cast<BridgeTimer*>(handler);
  timer->gui->StopTimer(timer->id);
  delete timer;
}

void* BridgeRunLoop(void* native) { return GuiOf(native).RunLoop(); }

constexpr PlugViewCalls kBridgeCalls{BridgeResize, BridgeStartTimer, BridgeStopTimer, BridgeRunLoop};

// The result is cast from an untyped pointer, so the caller must pair each id with its own table
// type; the compiler cannot check this. Null stands for an extension the host lacks.
template <class Table>
const Table* HostTable(const abi::Host* host, const char* id) {
  if (host == nullptr || host->get_extension == nullptr) return nullptr;
  return static_cast<const Table*>(host->get_extension(host, id));
}

// A side the host gives as the editor's: at least 1, within the signed range.
bool UsableSide(uint32_t side) { return side >= 1 && side <= static_cast<uint32_t>(INT32_MAX); }

}  // namespace

const char* EmbeddedGuiApi() { return kApi.clap; }

bool HostRunsEditor(const abi::Host* host) {
#if defined(_WIN32) || defined(__APPLE__)
  (void)host;
  return true;
#else
  // Both are required, since RunLoop offers nothing when either is absent.
  return HostTable<abi::HostTimerSupport>(host, abi::kExtTimerSupport) != nullptr &&
         HostTable<abi::HostPosixFdSupport>(host, abi::kExtPosixFdSupport) != nullptr;
#endif
}

// Looks up the host's tables first, then makes the editor. Each early return leaves bridge_ null,
// which is how Ok() reports that there is no editor.
GuiObject::GuiObject(PluginObject& owner) : owner_(owner) {
  const abi::Host* host = owner_.HostRecord();
  host_gui_ = HostTable<abi::HostGui>(host, abi::kExtGui);
  host_timers_ = HostTable<abi::HostTimerSupport>(host, abi::kExtTimerSupport);
  host_fds_ = HostTable<abi::HostPosixFdSupport>(host, abi::kExtPosixFdSupport);
  // A table lacking either function counts as absent. Later code can then test the table pointer
  // alone before registering or unregistering.
  if (host_timers_ != nullptr &&
      (host_timers_->register_timer == nullptr || host_timers_->unregister_timer == nullptr)) {
    host_timers_ = nullptr;
  }
  if (host_fds_ != nullptr && (host_fds_->register_fd == nullptr || host_fds_->unregister_fd == nullptr)) {
    host_fds_ = nullptr;
  }

  // A processor need not offer an editor; the cast gives null for one that does not.
  auto* provider = dynamic_cast<plugin::EditorProvider*>(&owner_.CoreRef().ProcessorRef());
  if (provider == nullptr) return;
  auto bridge = std::make_shared<EditorViewBridge>(owner_.CoreShared(), kBridgeCalls);
  // The editor's hooks may be kept by the editor past this object; they
  // reach the instance only while the gui stands.
  std::weak_ptr<EditorViewBridge> alive = bridge;
  // The hooks copy this pointer rather than `this`, and use it only after the weak pointer shows
  // that the bridge still exists.
  PluginObject* instance = &owner_;
  // One body shared by the begin, value and end hooks, each holding its own copy. A late call gets
  // an error and queues nothing.
  auto edit = [alive, instance](Edit e) -> base::Error {
    if (alive.expired()) return base::Error::New("the editor is closed");
    instance->QueueEdit(e);
    return {};
  };
  plugin::EditorParameters parameters;
  parameters.begin_edit = [edit](uint32_t id) { return edit(Edit{EditKind::kBegin, id, 0}); };
  parameters.perform_edit = [edit](uint32_t id, double value) {
    return edit(Edit{EditKind::kValue, id, value});
  };
  parameters.end_edit = [edit](uint32_t id) { return edit(Edit{EditKind::kEnd, id, 0}); };
  plugin::EditorContext context =
      bridge->MakeContext(std::move(parameters), [alive, instance]() -> base::Error {
        if (alive.expired()) return base::Error::New("the editor is closed");
        return instance->MarkDirty();
      });
  // When the bridge does not take the editor, bridge_ stays null and the local reference is
  // dropped on return.
  if (!bridge->Adopt(provider->CreateEditor(std::move(context)))) return;
  // This is the pointer the bridge's calls receive as `native` and GuiOf casts back, so it must be
  // exactly a GuiObject.
  bridge->native = this;
  bridge_ = std::move(bridge);
}

GuiObject::~GuiObject() {
  // The bridge removes an open editor and stops the timers it started; the
  // editor's own registrations end with its removal, and whatever is left
  // ends here.
  if (bridge_) {
    std::shared_ptr<EditorViewBridge> bridge = std::move(bridge_);
    // Removal runs while `native` still points here, so that what the editor unregisters or stops
    // on its way out still reaches the lists. The pointer is cleared afterwards in case something
    // else keeps the bridge alive.
    bridge->Remove();
    bridge->native = nullptr;
    bridge.reset();
  }
  EndRegistrations();
}

void GuiObject::EndRegistrations() {
  // The list is moved out before any handler is released: a release that calls back into
  // UnregisterFd then finds an empty list instead of changing the one being walked.
  std::vector<Watch> watches = std::move(watches_);
  watches_.clear();
  for (size_t i = 0; i < watches.size(); ++i) {
    // The host knows a descriptor once, however many handlers watch it. For watches on 7, 7 and 9,
    // the first entry unregisters 7, the second only releases its handler, and the third
    // unregisters 9.
    const bool first = std::none_of(watches.begin(), watches.begin() + static_cast<std::ptrdiff_t>(i),
                                    [&](const Watch& w) { return w.fd == watches[i].fd; });
    if (first && host_fds_ != nullptr) host_fds_->unregister_fd(owner_.HostRecord(), watches[i].fd);
    HandlerRelease(watches[i].handler);
  }
  std::vector<Timer> timers = std::move(timers_);
  timers_.clear();
  for (const Timer& timer : timers) {
    // No search for duplicates is needed here, as each entry came from a host registration of its
    // own.
    if (host_timers_ != nullptr) host_timers_->unregister_timer(owner_.HostRecord(), timer.id);
    if (timer.handler != nullptr) HandlerRelease(timer.handler);
  }
  if (run_loop_ != nullptr) {
    // The editor may still hold the loop after this. Clearing the pointer first makes its later
    // calls stop at the loop rather than reach a destroyed object.
    run_loop_->gui = nullptr;
    LoopRelease(std::exchange(run_loop_, nullptr));
  }
}

bool GuiObject::SetScale(double scale) {
  // Cocoa sizes are logical: the window system scales.
  if (std::string_view(kApi.clap) == "cocoa") return false;
  // Written as a negation so that NaN, which compares false with everything, is refused along with
  // zero and negatives. Exactly 16 is still accepted.
  if (!(scale > 0) || !std::isfinite(scale) || scale > 16) return false;
  return bridge_->SetScale(static_cast<float>(scale));
}

// Answers from the rectangle the bridge keeps, without asking the view. An inverted rectangle
// gives 0 rather than a huge unsigned number.
bool GuiObject::GetSize(uint32_t* width, uint32_t* height) const {
  if (width == nullptr || height == nullptr) return false;
  const vabi::ViewRect& rect = bridge_->rect;
  *width = static_cast<uint32_t>(std::max(rect.right - rect.left, 0));
  *height = static_cast<uint32_t>(std::max(rect.bottom - rect.top, 0));
  return true;
}

// An editor is resizable when its view also implements ResizableEditor; a null view gives false as
// well.
bool GuiObject::CanResize() const {
  return dynamic_cast<plugin::ResizableEditor*>(bridge_->view.get()) != nullptr;
}

// Only computes a size: the view and the stored rectangle stay as they are, and the caller's
// values are overwritten only once the constrained size is valid.
bool GuiObject::AdjustSize(uint32_t* width, uint32_t* height) const {
  if (width == nullptr || height == nullptr) return false;
  auto* resizable = dynamic_cast<plugin::ResizableEditor*>(bridge_->view.get());
  if (resizable == nullptr) return false;
  // Caps before converting to signed: 4294967295 becomes 2147483647, where a plain cast would give
  // -1.
  const auto side = [](uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); };
  const plugin::EditorSize c = resizable->ConstrainSize(plugin::EditorSize{side(*width), side(*height)});
  if (c.width < 1 || c.height < 1) return false;
  *width = static_cast<uint32_t>(c.width);
  *height = static_cast<uint32_t>(c.height);
  return true;
}

bool GuiObject::SetSize(uint32_t width, uint32_t height) {
  // Out-of-range sides are refused here, not capped as in AdjustSize, so the size the host set is
  // the size applied.
  if (!UsableSide(width) || !UsableSide(height)) return false;
  const plugin::EditorSize size{static_cast<int32_t>(width), static_cast<int32_t>(height)};
  // Resize yields an error that tests true on failure; the stored rectangle then keeps the old
  // size, and GetSize goes on reporting it.
  if (bridge_->view->Resize(size)) return false;
  bridge_->rect = vabi::ViewRect{0, 0, size.width, size.height};
  return true;
}

bool GuiObject::SetParent(const abi::Window* window) {
  // A window without an API name is taken to be of this build's kind; one naming another API is
  // refused.
  if (window == nullptr || (window->api != nullptr && !IsEmbeddedApi(window->api))) return false;
#if defined(_WIN32) || defined(__APPLE__)
  void* parent = window->ptr;
#else
  // The editor takes the X11 window id in place of a pointer.
  void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(window->x11));
#endif
  // Also catches an X11 window id of 0, which converts to a null pointer.
  if (parent == nullptr) return false;
  // The editor has its own name for the window system, for example "HWND" where the host says
  // "win32".
  return bridge_->Attach(kApi.editor, parent);
}

bool GuiObject::Open() const { return bridge_->attachment == EditorAttachment::kAttached; }

// ---- The host's calls ----------------------------------------------------------------

void GuiObject::OnFd(int fd, uint32_t /*flags*/) {
  // A handler may end its own watch or another's while it runs: each keeps
  // a reference for the walk, and one that is no longer registered when its
  // turn comes is not called. An error on the descriptor is the handler's to
  // find when it reads.
  std::vector<vabi::IEventHandler*> ready;
  for (const Watch& watch : watches_) {
    if (watch.fd != fd) continue;
    HandlerAddRef(watch.handler);
    ready.push_back(watch.handler);
  }
  for (vabi::IEventHandler* handler : ready) {
    // Searches the live list again for every handler. If A and B watch descriptor 5 and A
    // unregisters B during its call, B is no longer found and is only released. The reference held
    // since the first pass also keeps B's address from being reused by a new handler in between.
    const bool registered = std::any_of(watches_.begin(), watches_.end(),
                                        [&](const Watch& w) { return w.fd == fd && w.handler == handler; });
    if (registered) handler->vtbl->onFDIsSet(handler, fd);
    HandlerRelease(handler);
  }
}

void GuiObject::OnTimer(abi::Id timer_id) {
  const auto it =
      std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == timer_id; });
  // A tick for a timer already ended finds no entry and is ignored.
  if (it == timers_.end()) return;
  if (it->handler != nullptr) {
    // The pointer is copied out and given an extra reference because the handler may unregister
    // its own timer while running, which erases the entry and invalidates `it`.
    vabi::ITimerHandler* handler = it->handler;
    HandlerAddRef(handler);
    handler->vtbl->onTimer(handler);
    HandlerRelease(handler);
    return;
  }
  // Copied for the same reason: a callback that stops its own timer erases the entry, and this
  // copy keeps the function alive until it returns.
  const std::shared_ptr<TimerCallback> callback = it->callback;
  if (callback && *callback) (*callback)();
}

// ---- The run loop's registrations ------------------------------------------------------

bool GuiObject::RegisterFd(vabi::IEventHandler* handler, int fd) {
  if (host_fds_ == nullptr) return false;
  const bool watched =
      std::any_of(watches_.begin(), watches_.end(), [&](const Watch& w) { return w.fd == fd; });
  // The host is asked only for the first watch on a descriptor. If it refuses, no reference has
  // been taken and nothing is listed, so there is nothing to undo.
  if (!watched && !host_fds_->register_fd(owner_.HostRecord(), fd, abi::kPosixFdRead | abi::kPosixFdError)) {
    return false;
  }
  HandlerAddRef(handler);
  watches_.push_back(Watch{fd, handler});
  return true;
}

// Removes every watch of the handler, on whichever descriptors. With watches (5, A), (5, B), (6,
// A), unregistering A leaves 5 registered for B and ends 6 with the host.
bool GuiObject::UnregisterFd(vabi::IEventHandler* handler) {
  bool found = false;
  for (size_t at = 0; at < watches_.size();) {
    if (watches_[at].handler != handler) {
      ++at;
      continue;
    }
    const int fd = watches_[at].fd;
    // Erasing moves the next entry to this index, so `at` does not advance on this path.
    watches_.erase(watches_.begin() + static_cast<std::ptrdiff_t>(at));
    const bool still =
        std::any_of(watches_.begin(), watches_.end(), [&](const Watch& w) { return w.fd == fd; });
    // Needs no null test: an entry can be listed only after RegisterFd found the host's table.
    if (!still) host_fds_->unregister_fd(owner_.HostRecord(), fd);
    // One release for each entry removed. Entries still listed hold references of their own, so
    // the handler remains valid for a later match.
    HandlerRelease(handler);
    found = true;
  }
  return found;
}

bool GuiObject::RegisterTimer(vabi::ITimerHandler* handler, uint64_t milliseconds) {
  if (host_timers_ == nullptr) return false;
  abi::Id id = abi::kInvalidId;
  // Brings the period into the host's 32-bit range: 0 becomes 1, and 4294967296 becomes 4294967295
  // where a plain cast would wrap to 0.
  const auto period = static_cast<uint32_t>(std::clamp<uint64_t>(milliseconds, 1, UINT32_MAX));
  // An id left invalid counts as failure even when the host answers true, since the timer could
  // not be found or ended later.
  if (!host_timers_->register_timer(owner_.HostRecord(), period, &id) || id == abi::kInvalidId) return false;
  HandlerAddRef(handler);
  timers_.push_back(Timer{id, handler, nullptr});
  return true;
}

// Ends the first timer found for the handler, so a handler registered twice takes two calls. This
// differs from UnregisterFd, which removes all its watches at once.
bool GuiObject::UnregisterTimer(vabi::ITimerHandler* handler) {
  const auto it =
      std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == handler; });
  if (it == timers_.end()) return false;
  // Copied before the erase, which invalidates the iterator. The entry goes before the host is
  // told, so a tick arriving during that call finds nothing.
  const abi::Id id = it->id;
  timers_.erase(it);
  host_timers_->unregister_timer(owner_.HostRecord(), id);
  HandlerRelease(handler);
  return true;
}

// ---- The bridge's calls ------------------------------------------------------------------

vabi::tresult GuiObject::RequestResize(const vabi::ViewRect& rect) {
  // Only the extent matters, not the position: {10, 20, 410, 320} asks the host for 400 by 300 and
  // is stored as {0, 0, 400, 300}.
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  if (host_gui_ == nullptr || host_gui_->request_resize == nullptr || width < 1 || height < 1) {
    return vabi::kResultFalse;
  }
  // An accepted size is not confirmed by set_size: the editor takes it now.
  if (!host_gui_->request_resize(owner_.HostRecord(), static_cast<uint32_t>(width),
                                 static_cast<uint32_t>(height))) {
    return vabi::kResultFalse;
  }
  const plugin::EditorSize size{width, height};
  if (!bridge_->view || bridge_->view->Resize(size)) return vabi::kResultFalse;
  bridge_->rect = vabi::ViewRect{0, 0, width, height};
  return vabi::kResultOk;
}

void* GuiObject::StartTimer(std::shared_ptr<TimerCallback> callback, uint64_t milliseconds) {
  if (host_timers_ == nullptr) return nullptr;
  abi::Id id = abi::kInvalidId;
  const auto period = static_cast<uint32_t>(std::clamp<uint64_t>(milliseconds, 1, UINT32_MAX));
  // Allocated before the host registers anything, so running out of memory leaves no host timer to
  // take back. The real id is filled in once the host has given one.
  auto* timer = new (std::nothrow) BridgeTimer{this, abi::kInvalidId};
  if (timer == nullptr) return nullptr;
  if (!host_timers_->register_timer(owner_.HostRecord(), period, &id) || id == abi::kInvalidId) {
    delete timer;
    return nullptr;
  }
  timer->id = id;
  // The null handler marks this entry as the bridge's, which sends OnTimer to the callback
  // instead.
  timers_.push_back(Timer{id, nullptr, std::move(callback)});
  return timer;
}

void GuiObject::StopTimer(abi::Id timer_id) {
  const auto it =
      std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == timer_id; });
  // An id no longer listed has already ended with the host, so it is not unregistered a second
  // time.
  if (it == timers_.end()) return;
  timers_.erase(it);
  host_timers_->unregister_timer(owner_.HostRecord(), timer_id);
}

void* GuiObject::RunLoop() {
  // The editor watches a descriptor and ticks: without both the host's
  // descriptors and its timers there is no run loop to offer.
  if (host_fds_ == nullptr || host_timers_ == nullptr) return nullptr;
  // Made at the first request and shared by later ones, so all of the editor's registrations go
  // through one loop.
  if (run_loop_ == nullptr) {
    run_loop_ = new HostRunLoop{&kRunLoopTable};
    run_loop_->gui = this;
  }
  // The caller gets a reference of its own to release: the first request raises the count from 1
  // to 2, a second one to 3.
  LoopAddRef(run_loop_);
  return run_loop_;
}

// ---- The extension tables ------------------------------------------------------------------
// Each function behind one fault guard, on the main thread as the host's
// markers say.

namespace {

// R is deduced from `fault_answer`, the value given to the guard as its answer to a fault. Entries
// that return nothing to the host pass 0 and return 0 from the body just to give R a type. The
// thread check comes before the body touches the object.
template <class R, class Body>
R GuiCall(const abi::Plugin* plugin, const char* entry, R fault_answer, Body body) {
  return base::GuardEntry("tavrok", entry, fault_answer, [&]() -> R {
    PluginObject& object = PluginObject::Of(plugin);
    object.CheckThread(ThreadRule::kMain, entry);
    return body(object);
  });
}

// Embedding only: a floating window is not offered.
bool GuiIsApiSupported(const abi::Plugin* plugin, const char* api, bool is_floating) {
  return GuiCall(plugin, "clap_plugin_gui.is_api_supported", false, [&](PluginObject& object) {
    return !is_floating && IsEmbeddedApi(api) && object.HasEditor() && HostRunsEditor(object.HostRecord());
  });
}

bool GuiGetPreferredApi(const abi::Plugin* plugin, const char** api, bool* is_floating) {
  // Checked before the guarded call, so the body can write through both pointers.
  if (api == nullptr || is_floating == nullptr) return false;
  return GuiCall(plugin, "clap_plugin_gui.get_preferred_api", false, [&](PluginObject& object) {
    if (!object.HasEditor()) return false;
    *api = kApi.clap;
    *is_floating = false;
    return true;
  });
}

bool GuiCreate(const abi::Plugin* plugin, const char* api, bool is_floating) {
  return GuiCall(plugin, "clap_plugin_gui.create", false, [&](PluginObject& object) {
    if (is_floating || !IsEmbeddedApi(api)) return false;
    return object.CreateGui();
  });
}

void GuiDestroy(const abi::Plugin* plugin) {
  GuiCall(plugin, "clap_plugin_gui.destroy", 0, [&](PluginObject& object) {
    object.DestroyGui();
    return 0;
  });
}

// The calls that need a gui made by create answer false without one.
template <class Body>
bool WithGui(const abi::Plugin* plugin, const char* entry, Body body) {
  return GuiCall(plugin, entry, false, [&](PluginObject& object) {
    GuiObject* gui = object.Gui();
    // The null test has to come first: the body takes a reference and is skipped when no gui
    // exists.
    return gui != nullptr && body(*gui);
  });
}

bool GuiSetScale(const abi::Plugin* plugin, double scale) {
  return WithGui(plugin, "clap_plugin_gui.set_scale", [&](GuiObject& gui) { return gui.SetScale(scale); });
}

bool GuiGetSize(const abi::Plugin* plugin, uint32_t* width, uint32_t* height) {
  return WithGui(plugin, "clap_plugin_gui.get_size",
                 [&](GuiObject& gui) { return gui.GetSize(width, height); });
}

bool GuiCanResize(const abi::Plugin* plugin) {
  return WithGui(plugin, "clap_plugin_gui.can_resize", [&](GuiObject& gui) { return gui.CanResize(); });
}

// Either side alone, at any proportion: the editor reflows into any size
// its constraint gives.
bool GuiGetResizeHints(const abi::Plugin* plugin, abi::GuiResizeHints* hints) {
  if (hints == nullptr) return false;
  return WithGui(plugin, "clap_plugin_gui.get_resize_hints", [&](GuiObject& gui) {
    // A view of fixed size answers false and leaves the host's hints unwritten.
    if (!gui.CanResize()) return false;
    *hints = abi::GuiResizeHints{true, true, false, 0, 0};
    return true;
  });
}

bool GuiAdjustSize(const abi::Plugin* plugin, uint32_t* width, uint32_t* height) {
  return WithGui(plugin, "clap_plugin_gui.adjust_size",
                 [&](GuiObject& gui) { return gui.AdjustSize(width, height); });
}

bool GuiSetSize(const abi::Plugin* plugin, uint32_t width, uint32_t height) {
  return WithGui(plugin, "clap_plugin_gui.set_size",
                 [&](GuiObject& gui) { return gui.SetSize(width, height); });
}

bool GuiSetParent(const abi::Plugin* plugin, const abi::Window* window) {
  return WithGui(plugin, "clap_plugin_gui.set_parent", [&](GuiObject& gui) { return gui.SetParent(window); });
}

// Floating windows only, which this editor does not make.
bool GuiSetTransient(const abi::Plugin* /*plugin*/, const abi::Window* /*window*/) { return false; }
void GuiSuggestTitle(const abi::Plugin* /*plugin*/, const char* /*title*/) {}

// The editor shows from its embedding on; show and hide only say whether
// it is there to be shown by the host's window.
bool GuiShow(const abi::Plugin* plugin) {
  return WithGui(plugin, "clap_plugin_gui.show", [&](GuiObject& gui) { return gui.Open(); });
}

bool GuiHide(const abi::Plugin* plugin) {
  return WithGui(plugin, "clap_plugin_gui.hide", [&](GuiObject& gui) { return gui.Open(); });
}

void TimerSupportOnTimer(const abi::Plugin* plugin, abi::Id timer_id) {
  GuiCall(plugin, "clap_plugin_timer_support.on_timer", 0, [&](PluginObject& object) {
    object.DispatchToGui([&](GuiObject& gui) { gui.OnTimer(timer_id); });
    return 0;
  });
}

// The flags are passed along but OnFd does not use them; it goes by the descriptor alone.
void PosixFdSupportOnFd(const abi::Plugin* plugin, int fd, uint32_t flags) {
  GuiCall(plugin, "clap_plugin_posix_fd_support.on_fd", 0, [&](PluginObject& object) {
    object.DispatchToGui([&](GuiObject& gui) { gui.OnFd(fd, flags); });
    return 0;
  });
}

}  // namespace

// Filled by position, in the member order of abi::PluginGui. Show and hide share a signature, so
// swapping them would still compile. The extern declaration in the header is what makes this const
// table visible to other sources.
const abi::PluginGui kGuiTable{
    GuiIsApiSupported, GuiGetPreferredApi, GuiCreate,         GuiDestroy,    GuiSetScale,
    GuiGetSize,        GuiCanResize,       GuiGetResizeHints, GuiAdjustSize, GuiSetSize,
    GuiSetParent,      GuiSetTransient,    GuiSuggestTitle,   GuiShow,       GuiHide};
const abi::PluginTimerSupport kTimerSupportTable{TimerSupportOnTimer};
const abi::PluginPosixFdSupport kPosixFdSupportTable{PosixFdSupportOnFd};

}  // namespace tavrok::component::clap
