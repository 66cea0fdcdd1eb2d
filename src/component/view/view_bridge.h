// The bridge between one host view object and the plug-in's editor: it
// tracks the attachment state, the view rectangle as agreed with the host
// and the live timers, and it is what the editor's context hooks call.
//
// Attachment states:
//
//   detached --attached, platform supported--> attaching
//   attaching --editor's Attach succeeds--> attached
//   attaching --Attach fails or faults--> detached (timers stopped)
//   attached --removed, or the view object is destroyed--> removing
//   removing --editor's Remove returns or faults--> detached
//
// A second attach while not detached, and a remove while not attached,
// change nothing and answer false.
//
// Threads: everything here runs on the host's user-interface thread; the
// bridge takes no lock. [main-thread]
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "framework/plugin/editor.h"
#include "vst3/abi/plug_view.h"

namespace tavrok::component {

class Core;

enum class EditorAttachment : uint8_t {
  kDetached = 0,   // no parent window; the view may be attached
  kAttaching = 1,  // inside the editor's Attach; timers may already run
  kAttached = 2,   // shown in the host's parent view
  kRemoving = 3,   // inside the editor's Remove
};

// A timer's callback as the editor gave it.
using TimerCallback = std::function<void()>;

struct EditorTimer {
  plugin::EditorTimerStop stop;
};

// The C view layer as the bridge calls it; tests put fakes in.
struct PlugViewCalls {
  // The host frame's resizeView for `native`; its result.
  vst3::abi::tresult (*resize)(void* native, vst3::abi::ViewRect* rect);
  // A timer on the host's run loop calling `callback`, which the timer
  // keeps until it is stopped; the timer handler object, or null when the
  // host offers no run loop.
  void* (*start_timer)(void* native, std::shared_ptr<TimerCallback> callback, uint64_t milliseconds);
  // Ends a timer started by start_timer.
  void (*stop_timer)(void* handler);
  // The host's run loop for `native` with one reference for the caller (the
  // context's host_run_loop), or null when the host offers none.
  void* (*run_loop)(void* native);
};

// The calls of the real C view layer (view_object.h).
PlugViewCalls NativePlugViewCalls();

// Starts the fallback timer: interval in nanoseconds, callback; answers the
// stop operation.
using UiTimerStarter = std::function<base::Result<plugin::EditorTimerStop>(int64_t, std::function<void()>)>;

class EditorViewBridge : public std::enable_shared_from_this<EditorViewBridge> {
 public:
  // `component` may be null; then no host calls are reported. Make bridges
  // with std::make_shared: the context hooks refer to the bridge weakly.
  explicit EditorViewBridge(std::shared_ptr<Core> component, PlugViewCalls calls = NativePlugViewCalls());
  // Removes an editor that is still attached and stops what timers remain.
  ~EditorViewBridge();
  EditorViewBridge(const EditorViewBridge&) = delete;
  EditorViewBridge& operator=(const EditorViewBridge&) = delete;

  // The context for the editor: `parameters` and `mark_dirty` as given, the
  // resize and timer hooks this bridge's. A hook called after the bridge is
  // gone answers "not implemented".
  plugin::EditorContext MakeContext(plugin::EditorParameters parameters,
                                    std::function<base::Error()> mark_dirty);
  // Takes the editor and starts `rect` at its initial size; false (and the
  // editor is dropped) when a side is below 1.
  bool Adopt(std::unique_ptr<plugin::EditorView> editor);

  // The host's attached: true when the editor is shown.
  bool Attach(std::string_view platform, void* parent);
  // The host's removed: true when an attached editor was removed.
  bool Remove();
  // Draws the editor at `factor` (1, 2 or 3 after rounding) and takes the
  // editor's size at that scale into `rect`, as both formats' hosts ask the
  // size next. False when the editor cannot scale or refuses the factor.
  bool SetScale(float factor);
  // The context's RequestResize: asks the host frame; `rect` changes only
  // when the host confirms through onSize.
  base::Error RequestResize(plugin::EditorSize size);
  // The context's StartTimer: the host's run loop when its frame offers one,
  // else the fallback timer.
  base::Result<plugin::EditorTimerStop> StartTimer(int64_t interval, std::function<void()> callback);
  // Stops every live timer.
  void StopTimers();

  // Reports `method` to the component's host-call observer, if any.
  void Report(std::string_view method);

  // The component, kept alive while the view lives; declared before the
  // editor so that the editor goes first.
  std::shared_ptr<Core> component;
  std::unique_ptr<plugin::EditorView> view;
  // The C view object; null once it was destroyed.
  void* native = nullptr;
  vst3::abi::ViewRect rect{0, 0, 0, 0};
  EditorAttachment attachment = EditorAttachment::kDetached;
  std::vector<std::shared_ptr<EditorTimer>> timers;
  // The fallback timer; the real one unless a test replaces it.
  UiTimerStarter ui_timer;

 private:
  // Back to detached after an attach that did not finish.
  void AbandonAttach();

  PlugViewCalls calls_;
};

}  // namespace tavrok::component
