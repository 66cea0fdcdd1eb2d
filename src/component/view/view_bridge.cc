/*
 * Runs an editor through its life for the host: adopt, attach, scale, remove, with the attachment
 * state deciding which calls act. The editor receives its hooks from MakeContext before the bridge
 * owns it; they hold the bridge weakly and come back into RequestResize and StartTimer. Both also
 * need native, which the view object sets after Adopt and nulls before it goes. Live timers sit in
 * one list, emptied by a removal, a failed attach and the destructor.
 */
#include "component/view/view_bridge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/fault_guard.h"
#include "base/format.h"
#include "component/core.h"
#include "component/view/ui_timer.h"
#include "component/view/view_object.h"
#include "vst3/errors.h"

namespace tavrok::component {
namespace {

namespace abi = vst3::abi;

// Whether `origin` + `extent` stays within the signed 32-bit range.
bool FitsAfter(int32_t origin, int32_t extent) {
  // The sum is made in 64 bits because 32 could overflow: 2147483000 + 800 is 2147483800, above
  // 2147483647, so the answer is false.
  return static_cast<int64_t>(origin) + extent <= std::numeric_limits<int32_t>::max();
}

// Nanoseconds to whole milliseconds, rounded up.
uint64_t MillisecondsOf(int64_t interval) {
  // Rounding up keeps a short interval from becoming 0: 1 ns gives 1 ms and 16,666,667 ns gives 17
  // ms. StartTimer has already refused intervals of 0 or less, so the cast keeps the value.
  const auto ns = static_cast<uint64_t>(interval);
  return ns / 1'000'000 + (ns % 1'000'000 != 0 ? 1 : 0);
}

// Milliseconds back to nanoseconds for the fallback timer, which takes a
// signed count: the largest interval saturates instead of wrapping.
int64_t NanosecondsOf(uint64_t milliseconds) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / 1'000'000;
  // Rounding up can pass the limit by one: the largest int64_t interval becomes 9223372036855 ms,
  // while kMax is 9223372036854.
  if (milliseconds > kMax) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(milliseconds * 1'000'000);
}

}  // namespace

EditorViewBridge::EditorViewBridge(std::shared_ptr<Core> owner, PlugViewCalls native_calls)
    : component(std::move(owner)), ui_timer(StartUiTimer), calls_(native_calls) {}

EditorViewBridge::~EditorViewBridge() {
  // The view object removes an attached editor before it drops the bridge;
  // this covers a view destroyed while its editor was still attaching (the
  // attach finished after the destruction began). Nothing may escape a
  // destructor, and a fault here is logged like any other.
  base::GuardEntry("tavrok", "editor view bridge destructor", [&] {
    if (attachment == EditorAttachment::kAttached && view) {
      attachment = EditorAttachment::kRemoving;
      StopTimers();
      view->Remove();
    }
    attachment = EditorAttachment::kDetached;
    StopTimers();
  });
}

plugin::EditorContext EditorViewBridge::MakeContext(plugin::EditorParameters parameters,
                                                    std::function<base::Error()> mark_dirty) {
  plugin::EditorContext context;
  context.parameters = std::move(parameters);
  // A strong reference would form a cycle, since the bridge owns the editor and the editor may
  // keep its context. Each hook locks the bridge just for the length of its call.
  std::weak_ptr<EditorViewBridge> self = weak_from_this();
  context.resize = [self](plugin::EditorSize size) -> base::Error {
    const std::shared_ptr<EditorViewBridge> bridge = self.lock();
    if (!bridge) return vst3::err_not_implemented;
    return bridge->RequestResize(size);
  };
  context.start_timer = [self](int64_t interval,
                               std::function<void()> callback) -> base::Result<plugin::EditorTimerStop> {
    const std::shared_ptr<EditorViewBridge> bridge = self.lock();
    if (!bridge) return vst3::err_not_implemented;
    return bridge->StartTimer(interval, std::move(callback));
  };
  context.mark_dirty = std::move(mark_dirty);
  context.host_run_loop = [self]() -> void* {
    const std::shared_ptr<EditorViewBridge> bridge = self.lock();
    if (!bridge || bridge->native == nullptr || bridge->calls_.run_loop == nullptr) return nullptr;
    return bridge->calls_.run_loop(bridge->native);
  };
  return context;
}

bool EditorViewBridge::Adopt(std::unique_ptr<plugin::EditorView> editor) {
  if (!editor) return false;
  const plugin::EditorSize size = editor->InitialSize();
  if (size.width < 1 || size.height < 1 || !FitsAfter(0, size.width) || !FitsAfter(0, size.height)) {
    return false;
  }
  view = std::move(editor);
  rect = abi::ViewRect{0, 0, size.width, size.height};
  return true;
}

void EditorViewBridge::Report(std::string_view method) {
  if (component) component->ReportHostCall(plugin::HostCall{method, {0, 0, 0}, 0});
}

bool EditorViewBridge::Attach(std::string_view platform, void* parent) {
  Report("IPlugView.attached");
  if (attachment != EditorAttachment::kDetached || !view || !view->SupportsPlatform(platform)) return false;
  // Set before the editor's Attach runs: StartTimer accepts timers only while attaching or
  // attached, and a nested attach must be refused.
  attachment = EditorAttachment::kAttaching;
  base::Error err;
  try {
    err = view->Attach(platform, parent);
  } catch (...) {
    AbandonAttach();
    throw;
  }
  if (err) {
    AbandonAttach();
    return false;
  }
  attachment = EditorAttachment::kAttached;
  return true;
}

void EditorViewBridge::AbandonAttach() {
  if (attachment != EditorAttachment::kAttaching) return;
  // Back to detached even when a timer's stop faults.
  struct Detach {
    EditorAttachment& state;
    ~Detach() { state = EditorAttachment::kDetached; }
  } guard{attachment};
  StopTimers();
}

bool EditorViewBridge::Remove() {
  Report("IPlugView.removed");
  if (attachment != EditorAttachment::kAttached) return false;
  attachment = EditorAttachment::kRemoving;
  struct Detach {
    EditorAttachment& state;
    ~Detach() { state = EditorAttachment::kDetached; }
  } guard{attachment};
  // Timers stop first, so none of them calls into an editor that is being taken down, and the
  // kRemoving state makes StartTimer refuse new ones. The guard above resets the state even if
  // either step throws.
  StopTimers();
  view->Remove();
  return true;
}

bool EditorViewBridge::SetScale(float factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return false;
  auto* scalable = dynamic_cast<plugin::ScalableEditor*>(view.get());
  if (scalable == nullptr || scalable->SetScaleFactor(factor)) return false;
  // The size in pixels may have changed with the scale (unless a resizeView
  // made meanwhile already set the same).
  const plugin::EditorSize size = view->InitialSize();
  // Left and top stay put: with left 10 and a width of 800, right becomes 810. A size that is not
  // positive or does not fit leaves rect as it was, yet the new scale stands and the answer is
  // true.
  if (size.width > 0 && size.height > 0 && FitsAfter(rect.left, size.width) &&
      FitsAfter(rect.top, size.height)) {
    rect.right = rect.left + size.width;
    rect.bottom = rect.top + size.height;
  }
  return true;
}

base::Error EditorViewBridge::RequestResize(plugin::EditorSize size) {
  if (native == nullptr) return vst3::err_not_implemented;
  if (size.width <= 0 || size.height <= 0 || !FitsAfter(rect.left, size.width) ||
      !FitsAfter(rect.top, size.height)) {
    return vst3::err_invalid_argument;
  }
  // The host gets a copy: rect {10, 20, 410, 320} and a request for 800 by 600 give {10, 20, 810,
  // 620}.
  abi::ViewRect wanted{rect.left, rect.top, rect.left + size.width, rect.top + size.height};
  const abi::tresult result = calls_.resize(native, &wanted);
  if (result != abi::kResultOk) return base::Errorf("host resizeView returned %d", result);
  return {};
}

base::Result<plugin::EditorTimerStop> EditorViewBridge::StartTimer(int64_t interval,
                                                                   std::function<void()> callback) {
  if (!callback || interval <= 0) return vst3::err_invalid_argument;
  if (native == nullptr ||
      (attachment != EditorAttachment::kAttaching && attachment != EditorAttachment::kAttached)) {
    return vst3::err_not_implemented;
  }
  auto timer = std::make_shared<EditorTimer>();
  const uint64_t milliseconds = MillisecondsOf(interval);
  // Shared so that the fallback can still use the callback after start_timer was handed it and
  // returned null.
  auto shared = std::make_shared<TimerCallback>(std::move(callback));
  void* handler = calls_.start_timer(native, shared, milliseconds);
  if (handler != nullptr) {
    timer->stop = [stop_timer = calls_.stop_timer, handler] { stop_timer(handler); };
  } else {
    // The host offers no run loop of its own.
    base::Result<plugin::EditorTimerStop> fallback =
        ui_timer ? ui_timer(NanosecondsOf(milliseconds), [shared] { (*shared)(); })
                 : base::Result<plugin::EditorTimerStop>(vst3::err_not_implemented);
    if (!fallback.Ok() || !*fallback) return vst3::err_not_implemented;
    timer->stop = std::move(*fallback);
  }
  timers.push_back(timer);
  std::weak_ptr<EditorViewBridge> self = weak_from_this();
  // The editor may call this stop repeatedly or after the bridge is gone; the weak references and
  // the list lookup turn such calls into no-ops.
  return plugin::EditorTimerStop([self, weak = std::weak_ptr<EditorTimer>(timer)] {
    const std::shared_ptr<EditorViewBridge> bridge = self.lock();
    const std::shared_ptr<EditorTimer> live = weak.lock();
    if (!bridge || !live) return;
    const auto it = std::find(bridge->timers.begin(), bridge->timers.end(), live);
    if (it == bridge->timers.end()) return;
    // Erased before the stop runs, so a nested or later call finds no entry and the handler is
    // ended once. The local reference keeps the timer's data until the stop returns.
    bridge->timers.erase(it);
    live->stop();
  });
}

void EditorViewBridge::StopTimers() {
  // A stop may start or stop other timers; take them out one at a time.
  while (!timers.empty()) {
    std::shared_ptr<EditorTimer> timer = std::move(timers.back());
    timers.pop_back();
    if (timer->stop) timer->stop();
  }
}

}  // namespace tavrok::component
