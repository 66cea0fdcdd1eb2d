// What a window system supplies to the script editor, as small abstract
// interfaces: a host view with a periodic tick, a drawing surface that shows
// the editor's pixels, a file picker and a clipboard, and, where the window
// system's own widgets show the toolbar, native buttons. All behaviour (the
// toolbar and its drawing, script files, keys, pointer, focus, the rules of
// the file panels) lives in ScriptEditor (view_editor.h); a frontend only
// translates native events into the editor's entry points, presents the
// pixels the editor hands it and opens native dialogs. Tests implement these
// interfaces with fakes.
//
// Threads: everything here runs on the window system's main thread.
#pragma once

#include <cstdint>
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
  // Sets the view's size in the window system's units (pixels where
  // EditorFrontend::SizesInPixels(), else points), flush with the parent's
  // top-left.
  // [main-thread]
  virtual base::Error Resize(int32_t width, int32_t height) = 0;
  // Stops the tick, then removes the view from its parent. A second call does
  // nothing. [main-thread]
  virtual void Close() = 0;
};

// The drawing surface inside the host view. It shows the last presented
// pixels (with native widgets, the status text drawn on top of the status
// pane), keeps the I-beam and resize cursors on the rectangles of
// EditorCursorRegions(status_top), and forwards its input to the owning
// editor (KeyDown, PointerEvent, WheelEvent, SurfaceBlurred, SurfaceFocused,
// SurfaceChangedWindow), every press and release included: presses on a
// drawn toolbar are the editor's to handle. While it calls into the editor
// it keeps a reference to itself, because the editor may be removed
// meanwhile.
class EditorSurface {
 public:
  virtual ~EditorSurface() = default;
  // `pixels`: the whole editor, `width` x `height` RGBA bytes, rows top to
  // bottom (the code editor's size, and below it the knob strip when the
  // script declares parameters), in pixels at the paint scale last given to
  // Rescale (1 unless given; `status_top` stays in points); without native widgets
  // the toolbar and the status line are already drawn into them. A picture
  // whose size does not match its bytes is not shown. `status`: the status
  // line's text (empty: none), for a frontend that draws it with native
  // widgets. `status_top`: the top of the status pane. [main-thread]
  virtual void Present(std::span<const uint8_t> pixels, int64_t width, int64_t height,
                       std::string_view status, int64_t status_top) = 0;
  // Makes the surface the target of the window's key events (the first
  // responder); called for a press in the text pane. [main-thread]
  virtual void TakeKeyFocus() = 0;
  // The pictures presented from now on have `scale` (1..3) pixels per
  // point; called before the first picture at another scale than 1. A
  // surface whose window system places things in pixels (cursor regions)
  // follows it. [main-thread]
  virtual void Rescale(int /*scale*/) {}
  // The window system's own scale of the surface (AppKit's backing scale
  // factor), which the editor paints at from its attachment on; 0 where
  // the window system leaves the scale to the host. [main-thread]
  virtual double NativeScale() const { return 0; }
  // Stops forwarding input and removes the native view. [main-thread]
  virtual void Close() = 0;
};

// One toolbar button made of a native widget; it calls its activation
// callback when clicked.
class NativeButton {
 public:
  virtual ~NativeButton() = default;
  // [main-thread] A second call does nothing.
  virtual void Close() = 0;
};

// A native button: its title and place, and the widget's style.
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

// The name a save panel proposes: the last component of the options'
// initial path (the editor's own, with no separator inside a name).
std::string ProposedFileName(const FileDialogOptions& options);

// The native open and save panels. The editor keeps their rules: it shows
// at most one panel at a time, takes an answer only while the attachment
// that asked lasts, and shows a failure to open a panel on the status line.
class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // Shows an open (or save) panel for `anchor`; `done` receives the chosen
  // path, at most once, and never after Close(). Cancelling calls nothing.
  // [main-thread]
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
  // Whether the window system sizes views and reports pointer positions in
  // pixels (X11, Win32), so that a view at paint scale 2 is twice as many of
  // them wide; otherwise in points (AppKit), whatever the screen's density.
  virtual bool SizesInPixels() const { return true; }
  // Opens a child view of `width` x `height` (SizesInPixels' units) in the host's `parent`
  // and calls `tick` every `interval` nanoseconds until it is closed.
  // [main-thread]
  virtual base::Result<std::unique_ptr<HostView>> OpenHostView(void* parent, int32_t width, int32_t height,
                                                               int64_t interval,
                                                               std::function<void()> tick) = 0;
  // Opens the drawing surface in `view`, forwarding input to `owner`.
  // [main-thread]
  virtual base::Result<std::shared_ptr<EditorSurface>> OpenSurface(HostView& view, ScriptEditor& owner) = 0;
  // Whether the window system's own widgets show the toolbar's buttons
  // (OpenButton) and the status line (from the text Present hands over).
  // Otherwise the editor draws both into the pixels it presents and handles
  // the presses on its buttons itself. [main-thread]
  virtual bool NativeWidgets() const { return false; }
  // Places a native button on `parent`; asked only where NativeWidgets().
  // [main-thread]
  virtual base::Result<std::unique_ptr<NativeButton>> OpenButton(EditorSurface& parent,
                                                                 const ButtonOptions& options,
                                                                 std::function<void()> activate);
  // A picker for one editor. [main-thread]
  virtual std::unique_ptr<FilePicker> MakeFilePicker() = 0;
  // The system clipboard. [main-thread]
  virtual Clipboard& SystemClipboard() = 0;
};

// The cursor rectangles of the surface: an I-beam over the text pane, an
// up-down resize cursor over the splitter and a diagonal one over the
// resize grip in the bottom-right corner; they follow the splitter and the
// code editor's size (`height`: the whole editor's, with the knob strip).
// In points; times `scale` for a window system that places them in pixels.
struct CursorRegions {
  EditorRect text;
  EditorRect splitter;
  EditorRect grip;
};
CursorRegions EditorCursorRegions(int64_t status_top, int64_t width = 568, int64_t height = 354,
                                  int scale = 1);

// The entry name of the fault guard (base::GuardEntry) around every call a
// window system makes into the editor: the log line reads "quirnel: panic in
// surface callback: ...".
inline constexpr std::string_view kSurfaceEntry = "surface callback";

}  // namespace quirnel::editor
