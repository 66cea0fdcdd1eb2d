// What a window system supplies to the script editor, as small abstract
// interfaces: a host view with a periodic tick, a drawing surface that shows
// the editor's pixels, toolbar buttons, a file picker and a clipboard. All
// behaviour (toolbar actions, script files, keys, pointer, focus) lives in
// ScriptEditor (view_editor.h); a frontend only creates native objects,
// forwards their events to the editor's entry points and shows what the
// editor hands it. Tests implement these interfaces with fakes.
//
// Threads: everything here runs on the window system's main thread.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "quirnel/editor/view/clipboard.h"

namespace quirnel::editor {

class ScriptEditor;

// A rectangle in points from the editor's top-left corner:
// [left, right) x [top, bottom).
struct EditorRect {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;

  friend bool operator==(const EditorRect&, const EditorRect&) = default;
};

// The native child view inside the host's window; it drives the editor's
// tick until it is closed.
class HostView {
 public:
  virtual ~HostView() = default;
  // Sets the view's size in points, flush with the parent's top-left.
  // [main-thread]
  virtual base::Error Resize(int32_t width, int32_t height) = 0;
  // Stops the tick, then removes the view from its parent. A second call does
  // nothing. [main-thread]
  virtual void Close() = 0;
};

// The drawing surface inside the host view. It shows the last presented
// pixels, draws the status text on top of the status pane, keeps the I-beam
// and resize cursors on the rectangles of editorCursorRegions(status_top), and
// forwards its input to the owning editor (keyDown, pointerEvent, wheelEvent,
// surfaceBlurred, surfaceChangedWindow). While it calls into the editor it
// keeps a reference to itself, because the editor may be removed meanwhile.
class EditorSurface {
 public:
  virtual ~EditorSurface() = default;
  // `pixels`: the whole editor, kEditorWidth x kEditorHeight RGBA bytes, rows
  // top to bottom. `status`: the status line's text (empty: none). `status_top`:
  // the top of the status pane. [main-thread]
  virtual void Present(std::span<const uint8_t> pixels, std::string_view status, int64_t status_top) = 0;
  // Makes the surface the target of the window's key events (the first
  // responder); called for a press in the text pane. [main-thread]
  virtual void TakeKeyFocus() = 0;
  // Stops forwarding input and removes the native view. [main-thread]
  virtual void Close() = 0;
};

// One toolbar button; it calls its activation callback when clicked.
class ToolbarButton {
 public:
  virtual ~ToolbarButton() = default;
  // [main-thread] A second call does nothing.
  virtual void Close() = 0;
};

struct ButtonOptions {
  std::string title;
  EditorRect rect;
  std::string font_name = "Tahoma";
  double font_size = 11;
  bool square = true;  // the kit's square tool-button style
};

struct FileDialogOptions {
  std::string title;
  std::vector<std::string> extensions;  // without dots; empty: any file
  std::string initial_path;             // directory and, for saving, the proposed name
  bool require_sheet = false;
  bool use_url_path = false;
};

// At most one open or save panel at a time.
class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // Shows an open (or save) panel for `anchor`; `done` receives the chosen
  // path, at most once, and never after close() or after another panel was
  // shown. Cancelling calls nothing. [main-thread]
  virtual base::Error Open(EditorSurface& anchor, const FileDialogOptions& options,
                           std::function<void(const std::string& path)> done) = 0;
  virtual base::Error Save(EditorSurface& anchor, const FileDialogOptions& options,
                           std::function<void(const std::string& path)> done) = 0;
  // Whether a panel is open. [main-thread]
  virtual bool Picking() const = 0;
  // Ends an open panel without a result; nothing when idle. [main-thread]
  virtual void Close() = 0;
};

// The window system. One frontend may serve many editors.
class EditorFrontend {
 public:
  virtual ~EditorFrontend() = default;
  // The host's window-system type name this frontend embeds in ("NSView").
  virtual std::string_view Platform() const = 0;
  // Opens a child view of `width` x `height` points in the host's `parent`
  // and calls `tick` every `interval` nanoseconds until it is closed.
  // [main-thread]
  virtual base::Result<std::unique_ptr<HostView>> OpenHostView(void* parent, int32_t width, int32_t height,
                                                               int64_t interval,
                                                               std::function<void()> tick) = 0;
  // Opens the drawing surface in `view`, forwarding input to `owner`.
  // [main-thread]
  virtual base::Result<std::shared_ptr<EditorSurface>> OpenSurface(HostView& view, ScriptEditor& owner) = 0;
  // Places a button on `parent`. [main-thread]
  virtual base::Result<std::unique_ptr<ToolbarButton>> OpenButton(EditorSurface& parent,
                                                                  const ButtonOptions& options,
                                                                  std::function<void()> activate) = 0;
  // A picker for one editor. [main-thread]
  virtual std::unique_ptr<FilePicker> MakeFilePicker() = 0;
  // The system clipboard. [main-thread]
  virtual Clipboard& SystemClipboard() = 0;
};

// The cursor rectangles of the surface: an I-beam over the text pane and an
// up-down resize cursor over the splitter; both follow the splitter.
struct CursorRegions {
  EditorRect text;
  EditorRect splitter;
};
CursorRegions EditorCursorRegions(int64_t status_top);

// Writes the fault line of a surface callback to the standard error stream.
void LogSurfaceFault(std::string_view fault);

// Runs a surface callback behind the fault guard: the log line "quirnel:
// panic in surface callback: %v" and `neutral` as the answer, so a fault
// never unwinds into the window system.
template <class T, class F>
T GuardSurfaceCallback(T neutral, F&& body) {
  try {
    return body();
  } catch (const std::exception& fault) {
    LogSurfaceFault(fault.what());
  } catch (...) {
    LogSurfaceFault("unknown fault");
  }
  return neutral;
}

template <class F>
void GuardSurfaceCallback(F&& body) {
  GuardSurfaceCallback(false, [&] {
    body();
    return true;
  });
}

}  // namespace quirnel::editor
