// The editor side of the plug-in contract: a processor that can show an
// editor implements EditorProvider and hands out an EditorView; optional
// interfaces add host input, resizing and content scaling. The framework
// gives the editor an EditorContext through which it asks the host for a new
// size, starts timers on the user-interface thread and marks the project
// dirty.
//
// As with the processor's optional interfaces (processor.h), an editor
// derives from EditorView and from any of EditorInput, ResizableEditor and
// ScalableEditor; the framework finds them with dynamic_cast. A controller
// state of the editor's own is EditorStateProvider, which is a processor
// interface and lives in processor.h.
//
// Threads: every editor operation and every context operation runs on the
// host's user-interface thread (the main thread on macOS), and so do the
// timer callbacks. [main-thread]
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/result.h"

namespace tavrok::plugin {

// The host's window-system type name as the host passes it ("NSView",
// "X11EmbedWindowID", "HWND"). Only valid during the call that received it.
using EditorPlatform = std::string_view;

// An editor size in points.
struct EditorSize {
  int32_t width = 0;
  int32_t height = 0;

  friend bool operator==(const EditorSize&, const EditorSize&) = default;
};

// A key as the host reports it, passed through unchanged.
struct EditorKey {
  uint16_t character = 0;  // UTF-16 code unit
  int16_t code = 0;        // host virtual key code
  int16_t modifiers = 0;   // host modifier bits
};

// Stops one timer. Calling it again, or after the view has stopped all its
// timers, does nothing. [main-thread]
using EditorTimerStop = std::function<void()>;

// Parameter edits from the editor to the host. The framework fills in the
// hooks with the component handler's edit notifications. A gesture (a drag,
// a typed value, a reset) is one BeginEdit, any number of PerformEdit and
// one EndEdit, so that the host records it as one automation pass.
struct EditorParameters {
  // Tells the host that a gesture on parameter `id` starts. [main-thread]
  base::Error BeginEdit(uint32_t id) const {
    if (!begin_edit) return base::Error::New("not implemented");
    return begin_edit(id);
  }
  // Tells the host that the editor set parameter `id` to the normalised
  // `value`. [main-thread]
  base::Error PerformEdit(uint32_t id, double value) const {
    if (!perform_edit) return base::Error::New("not implemented");
    return perform_edit(id, value);
  }
  // Tells the host that the gesture on parameter `id` ended. [main-thread]
  base::Error EndEdit(uint32_t id) const {
    if (!end_edit) return base::Error::New("not implemented");
    return end_edit(id);
  }

  std::function<base::Error(uint32_t id)> begin_edit;
  std::function<base::Error(uint32_t id, double value)> perform_edit;
  std::function<base::Error(uint32_t id)> end_edit;
};

// What the framework hands an editor when it creates one. The three hooks
// are the view's; a context the framework builds has all three, and a
// missing one answers "not implemented".
struct EditorContext {
  // Asks the host for a new size. The host confirms a size through the
  // editor's Resize; until then the view keeps its old size. [main-thread]
  base::Error RequestResize(EditorSize size) const {
    if (!resize) return base::Error::New("not implemented");
    return resize(size);
  }
  // Calls `callback` every `interval` nanoseconds on the user-interface
  // thread until the answered stop runs or the view is removed. Only while
  // the view is being attached or is attached. [main-thread]
  base::Result<EditorTimerStop> StartTimer(int64_t interval, std::function<void()> callback) const {
    if (!start_timer) return base::Error::New("not implemented");
    return start_timer(interval, std::move(callback));
  }
  // Tells the host that the project changed. [main-thread]
  base::Error MarkDirty() const {
    if (!mark_dirty) return base::Error::New("not implemented");
    return mark_dirty();
  }

  EditorParameters parameters;
  std::function<base::Error(EditorSize)> resize;
  std::function<base::Result<EditorTimerStop>(int64_t, std::function<void()>)> start_timer;
  std::function<base::Error()> mark_dirty;
  // The host's own run loop, for a window system whose connection needs a
  // descriptor watched as well as timers (X11: the IRunLoop of the host's
  // frame, as the interface pointer). The caller owns one reference to what
  // it gets; null when the host offers none. Absent where no host view
  // made the context. [main-thread]
  std::function<void*()> host_run_loop;
};

// The editor as the host's view shows it. [main-thread]
class EditorView {
 public:
  virtual ~EditorView() = default;
  // Opens the editor inside the host's `parent` (of the window system named
  // by `platform`). The view may start timers from here on.
  virtual base::Error Attach(EditorPlatform platform, void* parent) = 0;
  // The size the view starts with; both sides at least 1.
  virtual EditorSize InitialSize() = 0;
  // Closes what Attach opened. The view's timers are already stopped.
  virtual void Remove() = 0;
  // The host's new size; an error keeps the old one.
  virtual base::Error Resize(EditorSize size) = 0;
  virtual bool SupportsPlatform(EditorPlatform platform) = 0;
};

// Host input, delivered only while the editor is attached. [main-thread]
class EditorInput {
 public:
  virtual ~EditorInput() = default;
  virtual void OnFocus(bool focused) = 0;
  // Whether the editor handled the key; `down` is false for a release.
  virtual bool OnKey(EditorKey key, bool down) = 0;
  // Whether the editor handled the wheel distance.
  virtual bool OnWheel(float distance) = 0;
};

// An editor whose size the host may change. [main-thread]
class ResizableEditor {
 public:
  virtual ~ResizableEditor() = default;
  // The nearest size the editor accepts.
  virtual EditorSize ConstrainSize(EditorSize size) = 0;
};

// An editor that draws at a content-scale factor the host chooses.
// [main-thread]
class ScalableEditor {
 public:
  virtual ~ScalableEditor() = default;
  // `factor` is positive and finite.
  virtual base::Error SetScaleFactor(float factor) = 0;
};

// A processor that can show an editor. [main-thread]
class EditorProvider {
 public:
  virtual ~EditorProvider() = default;
  // A new editor bound to `context`, or null when the plug-in shows none
  // now. The editor must not outlive the processor.
  virtual std::unique_ptr<EditorView> CreateEditor(EditorContext context) = 0;
};

}  // namespace tavrok::plugin
