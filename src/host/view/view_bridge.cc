/*
 * Connects one plug-in editor to the host's view: it passes attach and remove on to the editor,
 * and the editor's resize and timer requests on to the host. The attachment state runs from
 * detached through attaching, attached and removing back to detached, and decides which calls are
 * accepted. Timers belong to the bridge and are stopped before the editor is removed. The
 * functions given to the editor hold weak references, so they do nothing or answer with an error
 * once the bridge is gone.
 */
#include "host/view/view_bridge.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/format.h"
#include "host/component_wrapper.h"
#include "host/view/ui_timer.h"
#include "host/view/view_object.h"
#include "vst3/errors.h"

namespace tavrok::host {
namespace {

namespace abi = vst3::abi;

// Whether `origin` + `extent` stays within the signed 32-bit range.
bool fitsAfter(int32_t origin, int32_t extent) {
  // The sum is made in 64 bits because it could overflow in 32: origin 100 with extent 2147483600
  // passes the limit of 2147483647.
  return static_cast<int64_t>(origin) + extent <= std::numeric_limits<int32_t>::max();
}

// Nanoseconds to whole milliseconds, rounded up.
uint64_t millisecondsOf(int64_t interval) {
  // The interval must be positive, since a negative one would become huge in the cast. Rounding up
  // turns 16666667 ns into 17 ms and keeps 1 ns from becoming a period of 0.
  const auto ns = static_cast<uint64_t>(interval);
  return ns / 1'000'000 + (ns % 1'000'000 != 0 ? 1 : 0);
}

// Milliseconds back to nanoseconds for the fallback timer, which takes a
// signed count: the largest interval saturates instead of wrapping.
int64_t nanosecondsOf(uint64_t milliseconds) {
  // The largest interval rounds up to 9223372036855 ms, one more than this limit, so saturation
  // can really happen.
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / 1'000'000;
  if (milliseconds > kMax) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(milliseconds * 1'000'000);
}

}  // namespace

editorViewBridge::editorViewBridge(std::shared_ptr<componentWrapper> owner, plugViewCalls nativeCalls)
    : component(std::move(owner)), uiTimer(startUITimer), calls(nativeCalls) {}

editorViewBridge::~editorViewBridge() {
  // The view object removes an attached editor before it drops the bridge;
  // this covers a view destroyed while its editor was still attaching (the
  // attach finished after the destruction began). Nothing may escape a
  // destructor.
  try {
    if (attachment == editorAttachment::attached && view) {
      attachment = editorAttachment::removing;
      stopTimers();
      view->Remove();
    }
    attachment = editorAttachment::detached;
    // Covers a bridge that was not attached, whose timers the branch above did not stop.
    stopTimers();
  } catch (...) {
  }
}

plugin::EditorContext editorViewBridge::makeContext(plugin::EditorParameters parameters,
                                                    std::function<base::Error()> markDirty) {
  plugin::EditorContext context;
  context.Parameters = std::move(parameters);
  // The bridge must already be owned by a shared_ptr, or this stays empty and the functions below
  // refuse. A strong reference would form a cycle if the editor kept its context, because the
  // bridge owns the editor.
  std::weak_ptr<editorViewBridge> self = weak_from_this();
  context.resize = [self](plugin::EditorSize size) -> base::Error {
    const std::shared_ptr<editorViewBridge> bridge = self.lock();
    if (!bridge) return vst3::ErrNotImplemented;
    return bridge->requestResize(size);
  };
  context.startTimer = [self](int64_t interval,
                              std::function<void()> callback) -> base::Result<plugin::EditorTimerStop> {
    const std::shared_ptr<editorViewBridge> bridge = self.lock();
    if (!bridge) return vst3::ErrNotImplemented;
    return bridge->startTimer(interval, std::move(callback));
  };
  context.markDirty = std::move(markDirty);
  context.hostRunLoop = [self]() -> void* {
    const std::shared_ptr<editorViewBridge> bridge = self.lock();
    if (!bridge || bridge->native == nullptr) return nullptr;
    return queryPlugViewRunLoop(bridge->native);
  };
  return context;
}

// Takes the editor only if its initial size is usable; a refused one is destroyed on return and
// the current view and rectangle stay as they were.
bool editorViewBridge::adopt(std::unique_ptr<plugin::EditorView> editor) {
  if (!editor) return false;
  const plugin::EditorSize size = editor->InitialSize();
  if (size.Width < 1 || size.Height < 1 || !fitsAfter(0, size.Width) || !fitsAfter(0, size.Height)) {
    return false;
  }
  view = std::move(editor);
  rect = abi::ViewRect{0, 0, size.Width, size.Height};
  return true;
}

void editorViewBridge::report(std::string_view method) {
  if (component) component->component().ReportHostCall(plugin::HostCall{method, {0, 0, 0}, 0});
}

bool editorViewBridge::attach(std::string_view platform, void* parent) {
  report("IPlugView.attached");
  if (attachment != editorAttachment::detached || !view || !view->SupportsPlatform(platform)) return false;
  // Set before the call because the editor may start timers from within Attach, which startTimer
  // allows in this state. A nested attach is refused.
  attachment = editorAttachment::attaching;
  base::Error err;
  try {
    err = view->Attach(platform, parent);
  } catch (...) {
    // Stops the timers the editor started before it failed and makes a later attach possible
    // again.
    abandonAttach();
    throw;
  }
  if (err) {
    abandonAttach();
    return false;
  }
  attachment = editorAttachment::attached;
  return true;
}

void editorViewBridge::abandonAttach() {
  if (attachment != editorAttachment::attaching) return;
  // Back to detached even when a timer's stop faults.
  struct detach {
    editorAttachment& state;
    ~detach() { state = editorAttachment::detached; }
  } guard{attachment};
  stopTimers();
}

bool editorViewBridge::remove() {
  report("IPlugView.removed");
  if (attachment != editorAttachment::attached) return false;
  // Makes startTimer refuse new timers while the old ones are being stopped, and makes a nested
  // remove return false.
  attachment = editorAttachment::removing;
  struct detach {
    editorAttachment& state;
    ~detach() { state = editorAttachment::detached; }
  } guard{attachment};
  // Comes before Remove so that the timers are stopped by the time the editor is torn down.
  stopTimers();
  view->Remove();
  return true;
}

base::Error editorViewBridge::requestResize(plugin::EditorSize size) {
  if (native == nullptr) return vst3::ErrNotImplemented;
  if (size.Width <= 0 || size.Height <= 0 || !fitsAfter(rect.left, size.Width) ||
      !fitsAfter(rect.top, size.Height)) {
    return vst3::ErrInvalidArgument;
  }
  // Keeps the top left corner: left 10 and width 800 give right 810. The stored `rect` is not
  // changed by the request.
  abi::ViewRect wanted{rect.left, rect.top, rect.left + size.Width, rect.top + size.Height};
  const abi::tresult result = calls.resize(native, &wanted);
  if (result != abi::kResultOk) return base::Errorf("host resizeView returned %d", result);
  return {};
}

// Tries the host's timer first and falls back to `uiTimer` when no handler comes back. Both get
// the interval rounded to whole milliseconds, so the requested period does not depend on which one
// serves it.
base::Result<plugin::EditorTimerStop> editorViewBridge::startTimer(int64_t interval,
                                                                   std::function<void()> callback) {
  if (!callback || interval <= 0) return vst3::ErrInvalidArgument;
  if (native == nullptr ||
      (attachment != editorAttachment::attaching && attachment != editorAttachment::attached)) {
    return vst3::ErrNotImplemented;
  }
  auto timer = std::make_shared<editorTimer>();
  const uint64_t milliseconds = millisecondsOf(interval);
  auto shared = std::make_shared<timerCallback>(std::move(callback));
  void* handler = calls.startTimer(native, shared, milliseconds);
  if (handler != nullptr) {
    timer->stop = [stopTimer = calls.stopTimer, handler] { stopTimer(handler); };
  } else {
    // The host offers no run loop of its own.
    base::Result<plugin::EditorTimerStop> fallback =
        uiTimer ? uiTimer(nanosecondsOf(milliseconds), [shared] { (*shared)(); })
                : base::Result<plugin::EditorTimerStop>(vst3::ErrNotImplemented);
    if (!fallback.Ok() || !*fallback) return vst3::ErrNotImplemented;
    timer->stop = std::move(*fallback);
  }
  // The list holds the lasting reference to the timer; the stop function returned below has just a
  // weak one.
  timers.push_back(timer);
  std::weak_ptr<editorViewBridge> self = weak_from_this();
  return plugin::EditorTimerStop([self, weak = std::weak_ptr<editorTimer>(timer)] {
    const std::shared_ptr<editorViewBridge> bridge = self.lock();
    const std::shared_ptr<editorTimer> live = weak.lock();
    if (!bridge || !live) return;
    // Stopping twice, or after stopTimers has taken the timer out, finds no entry and does
    // nothing.
    const auto it = std::find(bridge->timers.begin(), bridge->timers.end(), live);
    if (it == bridge->timers.end()) return;
    // Taken out before the stop runs, so a nested call cannot stop it again; `live` keeps the
    // timer alive until then.
    bridge->timers.erase(it);
    live->stop();
  });
}

void editorViewBridge::stopTimers() {
  // A stop may start or stop other timers; take them out one at a time.
  while (!timers.empty()) {
    std::shared_ptr<editorTimer> timer = std::move(timers.back());
    timers.pop_back();
    if (timer->stop) timer->stop();
  }
}

}  // namespace tavrok::host
