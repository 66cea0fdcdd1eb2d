// The script editor view: the session (and through it the document) plus
// everything the editor does apart from a window system. It opens its host
// view and surface through an EditorFrontend, drives the 33 ms tick that
// notices scripts installed elsewhere, shows the toolbar (drawn into its
// picture and pressed through the surface's pointer input, or as the
// frontend's native buttons), carries out the toolbar's actions (compile,
// load and save script files), and turns keys, pointer gestures and
// clipboard use into edits. Every input path ends in a repaint (Refresh):
// the session's frame is painted into one pixel buffer that the surface
// presents.
//
// The class keeps the name it has on its first window system; it holds no
// platform code and serves every frontend.
//
// Thread safety: every operation runs on the main thread; the only state
// shared with the audio thread is the processor's (see session.h).
// [main-thread]
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "framework/plugin/editor.h"
#include "quirnel/editor/model/session.h"
#include "quirnel/editor/paint/paint_script.h"
#include "quirnel/editor/paint/paint_snapshot.h"
#include "quirnel/editor/view/clipboard.h"
#include "quirnel/editor/view/keys_table.h"
#include "quirnel/editor/view/knob_strip.h"
#include "quirnel/editor/view/view_frontend.h"

namespace quirnel::editor {

// The status line after a paste that would make the draft longer than a
// script may be (the paste is not made).
inline constexpr std::string_view kPasteTooLongStatus =
    "Paste refused: the script would be longer than 131072 bytes";
// The same for typing (a key, a line break, a tab).
inline constexpr std::string_view kEditTooLongStatus =
    "Edit refused: the script would be longer than 131072 bytes";
// The status line when the clipboard holds a text the window system could
// not hand over whole (too large a transfer, or one that stopped).
inline constexpr std::string_view kPasteUnreadStatus =
    "Paste refused: the clipboard's text could not be read";

// What a pointer drag does.
enum EditorGesture : uint8_t {
  kGestureNone = 0,
  kGestureSelect = 1,      // text selection
  kGestureSplitter = 2,    // moving the top of the status pane
  kGestureVertical = 3,    // dragging the vertical thumb
  kGestureHorizontal = 4,  // dragging the horizontal thumb
  kGestureGrip = 5,        // dragging the resize grip: the editor's size
};

// The kinds of pointer input; a blur comes from the focus rules, not from the
// pointer.
enum ScriptPointerKind : uint8_t {
  kPointerPress = 1,
  kPointerDrag = 2,
  kPointerRelease = 3,
  kPointerBlur = 4,
};

struct EditorSize {
  int32_t width = 0;
  int32_t height = 0;

  friend bool operator==(const EditorSize&, const EditorSize&) = default;
};

// The host's own key record; the editor takes its keys from its surface.
struct EditorKey {
  uint16_t character = 0;
  int16_t code = 0;
  int16_t modifiers = 0;
};

// The paint scale for a host's content-scale factor: the nearest scale with
// an atlas of its own (1, 2 or 3; 1.5 paints at 2, 2.5 at 3), 1 for a factor
// that is not a positive finite number.
int PaintScaleFor(double factor);

// The toolbar's actions, by the index of their button in kToolbarButtons.
inline constexpr int kToolbarCompile = 0;
inline constexpr int kToolbarLoad = 1;
inline constexpr int kToolbarSave = 2;
inline constexpr int kToolbarWatch = 3;
inline constexpr int64_t kEditorTickInterval = 33'000'000;  // nanoseconds
inline constexpr std::string_view kDefaultScriptFileName = "Script.qnl";

// The toolbar buttons as native widgets, in creation order: Compile, Load,
// Save, Watch.
std::vector<ButtonOptions> ToolbarButtons();
// Options of the load and save panels.
FileDialogOptions LoadPanelOptions();
FileDialogOptions SavePanelOptions();

class ScriptEditor : public EditorSession {
 public:
  // `owner`: the processor whose script is edited (outlives the editor).
  // `mark_dirty`: the editor context's dirty hook, called after a successful
  // compile; may be empty. `edits`: the context's parameter edits, which the
  // knob strip's gestures go through. `request_resize`: the context's
  // resize request, made when the knob strip grows or shrinks the editor;
  // may be empty.
  ScriptEditor(quirnel::ScriptProcessor* owner, std::shared_ptr<EditorFrontend> frontend,
               std::function<base::Error()> mark_dirty, tavrok::plugin::EditorParameters edits = {},
               std::function<base::Error(EditorSize)> request_resize = {});
  ~ScriptEditor();
  ScriptEditor(const ScriptEditor&) = delete;
  ScriptEditor& operator=(const ScriptEditor&) = delete;

  // The editor view toward the host. [main-thread]
  // Opens the host view in `parent`, the surface and the toolbar, and binds
  // the session afresh to the processor's current script.
  base::Error Attach(std::string_view platform, void* parent);
  // The editor's size: the code editor's (the layout), taller by the knob
  // strip when the active script declares parameters.
  EditorSize InitialSize();
  // The nearest size the editor takes: each side within its range, the
  // height at least the smallest code editor plus the strip at that width.
  EditorSize ConstrainSize(EditorSize size);
  // Closes the buttons, the file panel, the surface and the host view.
  void Remove();
  // The host's new size (as ConstrainSize gives it; any other is refused):
  // the code pane, the knob strip and the status pane reflow into it.
  base::Error Resize(EditorSize size);
  // The host's content-scale factor: the editor paints at PaintScaleFor(it)
  // from the next picture on, its view takes the size in pixels of the new
  // scale where the window system sizes views in pixels, and the host is
  // asked for that size. Sizes above stay in points.
  base::Error SetScaleFactor(double factor);
  int PaintScale() const { return scale_; }
  // Pixels per point of the sizes and pointer positions the frontend's views
  // use: the paint scale where the window system sizes them in pixels, else 1.
  int SizeUnit() const { return frontend_->SizesInPixels() ? scale_ : 1; }
  bool SupportsPlatform(std::string_view platform) const;

  // The host's input calls. [main-thread]
  // Losing the host's focus blurs the text pane; gaining it changes nothing.
  void OnFocus(bool gained);
  // Always false: the editor's keys come from its own surface (KeyDown).
  bool OnKey(EditorKey /*key*/, bool /*down*/) { return false; }
  // Scrolls three rows per wheel step; false when detached or for 0 or NaN.
  bool OnWheel(float distance);

  // Surface input, forwarded by the frontend. Each ignores a surface that is
  // not the editor's current one, and each runs behind the fault guard
  // (kSurfaceEntry), so a fault never reaches the window system.
  // [main-thread]
  //
  // A key: the single UTF-16 unit of the characters without modifiers (0
  // when there is not exactly one), the modifier bits, and the typed
  // characters as UTF-8. False: the frontend passes the event on to the
  // system (also while a file panel is open).
  bool KeyDown(EditorSurface& from, uint16_t key_unit, uint64_t modifiers, std::string_view characters);
  // A press, drag or release at (x, y) in points from the editor's top-left.
  // On a drawn toolbar a press holds the button under it, which stays held
  // while the pointer is on it and acts when released there (the toolbar's
  // own rule then ignores it while a file panel is open). Anything else is
  // ignored while a file panel is open; a press in the text pane first gives
  // the surface the window's key focus.
  void PointerEvent(EditorSurface& from, ScriptPointerKind kind, double x, double y, uint64_t modifiers);
  // A scroll-wheel event's vertical delta; ignored while a file panel is open.
  // The knob that has the keys turns; otherwise the code scrolls.
  void WheelEvent(EditorSurface& from, double delta_y);
  // The same with the pointer's place (as for PointerEvent): over a knob,
  // that knob turns, whether or not it has the keys.
  void WheelEvent(EditorSurface& from, double delta_y, double x, double y, uint64_t modifiers);
  // The surface lost the window's key focus, or its window stopped being the
  // key window.
  void SurfaceBlurred(EditorSurface& from);
  // The window system gave the surface the keyboard without a press (an
  // embedder's focus): the text pane takes the keys, as after a click.
  void SurfaceFocused(EditorSurface& from);
  // The surface moved from one window to another: a pending panel would
  // belong to the old window.
  void SurfaceChangedWindow(EditorSurface& from);
  // The window system's own scale of the surface changed (a window moved to
  // a screen of another density, where the window system reports it
  // rather than the host): as SetScaleFactor.
  void SurfaceScaleChanged(EditorSurface& from, double factor);

  // The editor-side handlers of keys and pointer, behind the entry points
  // above; public so that tests can drive them directly. [main-thread]
  bool Key(EditorAction action, std::string_view text, bool shift, bool command, bool option);
  void Pointer(ScriptPointerKind kind, int64_t x, int64_t y, bool shift);
  // Puts the selection on the clipboard; false without focus or selection,
  // or when the clipboard refuses.
  bool CopySelection();

  // The find field (find_input.cc). [main-thread]
  // Opens it in `mode` with the keys going to it; a selection within one
  // line becomes the query of a search.
  void OpenFind(FindMode mode);
  // Closes it; the text pane takes the keys again.
  void CloseFind();
  // Selects the next (or previous) match of the query, wrapping around, and
  // scrolls it into view; false (the field shows it) without one.
  bool FindStep(bool forward);
  // Replaces the selected match (if the selection is one) and selects the
  // next; one undo step.
  void ReplaceMatch();
  // Replaces every match as one undo step and says how many on the status
  // line; returns the count.
  int64_t ReplaceAll();
  const FindFieldView& FindField() const { return find_; }

  // The toolbar and file actions. [main-thread]
  void Refresh();
  void Tick();
  void Compile();
  void Toolbar(int index);
  void LoadDraft(const std::string& path);
  void SaveDraft(const std::string& path);
  void FinishFileAction(const base::Error& error);

  bool Attached() const { return surface_ != nullptr; }
  bool Picking() const { return picker_->Picking(); }
  // The last painted picture (empty before the first repaint): with the
  // toolbar and the status line unless the frontend shows them natively.
  const RgbaImage& Pixels() const { return knobs_.Count() > 0 ? picture_ : buffer_; }
  // The strip of the script's parameters below the code.
  const KnobStrip& Knobs() const { return knobs_; }
  KnobStrip& Knobs() { return knobs_; }
  // Whether the watch list is shown (the toolbar's Watch toggles it), and
  // what it showed last.
  bool WatchShown() const { return watch_shown_; }
  const std::vector<quirnel::WatchValue>& Watched() const { return watched_; }
  // The drawn toolbar's button held under the pointer, else -1.
  int HeldButton() const { return pressed_button_ >= 0 && button_held_ ? pressed_button_ : -1; }

  EditorGesture gesture = kGestureNone;
  // Distance from the pointer to the splitter when a splitter drag began.
  int64_t split_offset = 0;

 private:
  bool Current(const EditorSurface& from) const { return surface_ && surface_.get() == &from; }
  void Blur();
  // The drawn toolbar's part of a pointer event: true when it took it.
  bool ToolbarPointer(ScriptPointerKind kind, double x, double y);
  // Shows a panel; a failure to show one goes to the status line.
  void ShowPanel(bool saving);
  // The knob strip's part of a pointer event: true when it took it.
  bool KnobPointer(EditorSurface& from, ScriptPointerKind kind, double x, double y, uint64_t modifiers);
  // Follows the active script's parameters: a strip of another height
  // resizes the view (and asks the host to). True when the strip changed.
  bool SyncKnobs();
  // Command+F, Command+H, Command+G and F3 wherever the keys go; a key typed
  // into the open field. Both true when they took the key.
  bool FindShortcut(uint16_t key_unit, uint64_t modifiers);
  bool FindKey(uint16_t key_unit, uint64_t modifiers, std::string_view characters);
  // The query changed: select its first match from the selection's start.
  void QueryChanged();
  // Selects [at, at + length) and scrolls it into view.
  void SelectMatch(int64_t at, int64_t length);
  // A press on the field's boxes focuses the one under it.
  bool FindPointer(double x, double y);
  // The resize grip's part of a pointer event: true when it took it.
  bool GripPointer(ScriptPointerKind kind, double x, double y);
  // The editor's size in the frontend's units (SizeUnit()).
  EditorSize NativeSize(EditorSize points) const;

  FindFieldView find_;

  std::shared_ptr<EditorFrontend> frontend_;
  std::function<base::Error()> mark_dirty_;
  std::unique_ptr<HostView> view_;
  std::shared_ptr<EditorSurface> surface_;
  std::vector<std::unique_ptr<NativeButton>> buttons_;
  std::unique_ptr<FilePicker> picker_;
  std::function<base::Error(EditorSize)> request_resize_;
  KnobStrip knobs_;
  RgbaImage buffer_;
  // The code editor's picture with the knob strip below it.
  RgbaImage picture_;
  bool watch_shown_ = false;
  std::vector<quirnel::WatchValue> watched_;
  // The drawn toolbar's button a press went down on (-1: none), and whether
  // the pointer is still on it.
  int pressed_button_ = -1;
  bool button_held_ = false;
  // Pixels per point of the pictures.
  int scale_ = 1;
  // A grip drag: the size and the pointer where it began, and the size
  // asked for last.
  EditorSize grip_from_;
  double grip_x_ = 0;
  double grip_y_ = 0;
  EditorSize grip_asked_;
  // Counts attachments and removals, so that callbacks made for one
  // attachment (buttons, panels) find out when it has ended.
  uint64_t generation_ = 0;
  // Expires with the editor: a call into the window system that runs its
  // event loop (a modal panel) finds out whether the host destroyed the
  // editor meanwhile.
  std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

}  // namespace quirnel::editor
