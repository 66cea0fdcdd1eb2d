/*
 * Runs the script editor inside a host's window: it opens the view, surface and buttons, sizes the
 * code area with the knob strip below it, and composes both into the picture that Refresh
 * presents. Toolbar actions, ticks and host calls change the state first and repaint afterwards.
 * Calls into the host or the window system can remove the editor before they return, so
 * generation_ counts every attachment and removal, and callbacks compare it with the number they
 * captured. Sizes are kept in points and become native units only on their way to the view.
 */
#include "quirnel/editor/view/view_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/format.h"
#include "quirnel/editor/paint/glyph_atlas.h"
#include "quirnel/editor/paint/paint_snapshot.h"
#include "quirnel/editor/view/script_files.h"
#include "quirnel/script_file.h"

namespace quirnel::editor {

// Keeps the order of kToolbarButtons, because Attach hands each position to Toolbar as the
// action's index, the same number the drawn toolbar's hit test yields.
std::vector<ButtonOptions> ToolbarButtons() {
  std::vector<ButtonOptions> options;
  for (const ToolbarButton& button : kToolbarButtons) {
    const PaintRect& r = button.rect;
    options.push_back({.title = std::string(button.title), .rect = {r.left, r.top, r.right, r.bottom}});
  }
  return options;
}

FileDialogOptions LoadPanelOptions() {
  return {.title = "Load VST Quirnel",
          .extensions = {"qnl"},
          .initial_path = "",
          .require_sheet = false,
          .use_url_path = true};
}

FileDialogOptions SavePanelOptions() {
  return {.title = "Save VST Quirnel",
          .extensions = {"qnl"},
          .initial_path = std::string(kDefaultScriptFileName),
          .require_sheet = false,
          .use_url_path = true};
}

// Cuts after the last slash or backslash, so "a/b.qnl" gives "b.qnl"; a path without a separator
// comes back whole, and one ending in a separator gives an empty name.
std::string ProposedFileName(const FileDialogOptions& options) {
  const std::string_view path = options.initial_path;
  const size_t separator = path.find_last_of("/\\");
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

// The fallback for frontends that draw their toolbar. Attach asks for buttons only when
// NativeWidgets() is true, so a frontend that answers true must override this or its attachment
// fails.
base::Result<std::unique_ptr<NativeButton>> EditorFrontend::OpenButton(EditorSurface&, const ButtonOptions&,
                                                                       std::function<void()>) {
  return base::Error::New("this window system shows no native buttons");
}

// Takes points and returns pixels. The splitter's band is the three points above status_top, the
// same band a press must hit to drag it: with status_top 300 and scale 2 it spans pixels 594 to
// 600.
CursorRegions EditorCursorRegions(int64_t status_top, int64_t width, int64_t height, int scale) {
  const EditorLayout layout{.width = width};
  const PaintRect grip = ResizeGripRect(width, height);
  auto pixels = [scale](EditorRect r) {
    return EditorRect{r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
  };
  return {.text = pixels({2, kTextPaneTop, layout.TextPaneRight(), status_top - kTextPaneBottomGap}),
          .splitter = pixels({0, status_top - 3, width, status_top}),
          .grip = pixels({grip.left, grip.top, grip.right, grip.bottom})};
}

// Rounds halves up and then clamps: 1.25 becomes 1 and 1.5 becomes 2 before the limits apply.
// Clamping while still a double keeps a huge factor from overflowing the cast to int.
int PaintScaleFor(double factor) {
  if (!std::isfinite(factor) || factor <= 0) return kMinPaintScale;
  return static_cast<int>(std::clamp<double>(std::floor(factor + 0.5), kMinPaintScale, kMaxPaintScale));
}

// The picker is made through the frontend_ member, since the argument has been moved from by then;
// frontend_ must therefore stay declared before picker_.
ScriptEditor::ScriptEditor(quirnel::ScriptProcessor* owner, std::shared_ptr<EditorFrontend> frontend,
                           std::function<base::Error()> mark_dirty, tavrok::plugin::EditorParameters edits,
                           std::function<base::Error(EditorSize)> request_resize)
    : EditorSession(owner),
      frontend_(std::move(frontend)),
      mark_dirty_(std::move(mark_dirty)),
      picker_(frontend_->MakeFilePicker()),
      request_resize_(std::move(request_resize)),
      knobs_(owner, std::move(edits)) {}

// Gives the whole editor's present size, not just the first one: layout.height covers the code
// area alone, and the strip's height is added after the knobs are synced and laid out for the
// width.
EditorSize ScriptEditor::InitialSize() {
  knobs_.Sync();
  knobs_.SetWidth(layout.width);
  return {static_cast<int32_t>(layout.width), static_cast<int32_t>(layout.height + knobs_.Height())};
}

// The width is clamped first because it decides the number of knob columns and so the strip's
// height; the smallest height then includes that strip, leaving the code area at least
// kMinEditorHeight.
EditorSize ScriptEditor::ConstrainSize(EditorSize size) {
  knobs_.Sync();
  const int64_t width = std::clamp<int64_t>(size.width, kMinEditorWidth, kMaxEditorSide);
  const int64_t strip = knobs_.HeightAt(width);
  const int64_t height = std::clamp<int64_t>(size.height, kMinEditorHeight + strip, kMaxEditorSide);
  return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

// Returns true only when the number of parameters changed. The code area keeps its height, so the
// whole editor grows or shrinks by the strip's difference.
bool ScriptEditor::SyncKnobs() {
  if (!knobs_.Sync()) return false;
  const EditorSize size = InitialSize();
  if (view_) {
    // The host confirms through Resize; the view follows at once so the
    // strip is not cut off by a host that never answers.
    if (request_resize_) (void)request_resize_(size);
    const EditorSize native = NativeSize(size);
    (void)view_->Resize(native.width, native.height);
  }
  return true;
}

ScriptEditor::~ScriptEditor() { Remove(); }

bool ScriptEditor::SupportsPlatform(std::string_view platform) const {
  return platform == frontend_->Platform();
}

// Opens the host view, then the surface in it, then any native buttons. The members are set only
// once view and surface both exist, so until then a failure has just the view to close.
base::Error ScriptEditor::Attach(std::string_view platform, void* parent) {
  if (!SupportsPlatform(platform) || parent == nullptr || Attached()) {
    return base::Error::New("invalid Quirnel Cocoa attachment");
  }
  const EditorSize size = NativeSize(InitialSize());
  auto view =
      frontend_->OpenHostView(parent, size.width, size.height, kEditorTickInterval, [this] { Tick(); });
  if (!view) return view.error();
  auto surface = frontend_->OpenSurface(**view, *this);
  if (!surface) {
    (*view)->Close();
    return surface.error();
  }
  view_ = std::move(*view);
  surface_ = std::move(*surface);
  // Each button's callback carries this number, so a click delivered after a removal, or during a
  // later attachment, does nothing.
  const uint64_t generation = ++generation_;
  // Where the window system tells the scale, it holds; the host's factor
  // holds elsewhere.
  if (const double native = surface_->NativeScale(); native > 0) scale_ = PaintScaleFor(native);
  if (scale_ != 1) surface_->Rescale(scale_);

  const std::vector<ButtonOptions> options =
      frontend_->NativeWidgets() ? ToolbarButtons() : std::vector<ButtonOptions>();
  for (size_t index = 0; index < options.size(); ++index) {
    auto button = frontend_->OpenButton(*surface_, options[index], [this, generation, index] {
      if (generation_ == generation) Toolbar(static_cast<int>(index));
    });
    // A button's creation may run the window system's event loop, and the
    // host may remove the editor meanwhile.
    if (generation_ != generation) {
      // Remove has already emptied buttons_ and never saw this button, so it has to be closed
      // here.
      if (button) (*button)->Close();
      return base::Error::New("Quirnel editor removed during attachment");
    }
    if (!button) {
      // Undoes the whole attachment, including the buttons opened before the one that failed.
      Remove();
      return button.error();
    }
    buttons_.push_back(std::move(*button));
  }

  AttachSource();
  Refresh();
  return {};
}

// Can be called repeatedly; without an attachment it does nothing. The draft is left alone, only
// focus, gesture and button state are reset.
void ScriptEditor::Remove() {
  if (!Attached()) return;
  // Clear first, so that callbacks arriving while things close find nothing.
  std::unique_ptr<HostView> view = std::move(view_);
  std::shared_ptr<EditorSurface> surface = std::move(surface_);
  std::vector<std::unique_ptr<NativeButton>> buttons = std::move(buttons_);
  view_.reset();
  surface_.reset();
  buttons_.clear();
  // Makes pending button clicks and file panel answers stale before anything below is closed.
  ++generation_;
  focused = false;
  find_.focused = false;
  gesture = kGestureNone;
  pressed_button_ = -1;
  button_held_ = false;
  knobs_.Blur();

  // Closes in the reverse order of Attach, the contents before the view that holds them; the
  // locals keep the objects alive until all are closed.
  for (auto& button : buttons) button->Close();
  picker_->Close();
  surface->Close();
  view->Close();
}

// Accepts only a size that ConstrainSize leaves unchanged and refuses others instead of adjusting
// them. Without a view only the layout changes, and the next Attach opens at that size.
base::Error ScriptEditor::Resize(EditorSize size) {
  if (size != ConstrainSize(size)) {
    return base::Errorf("Quirnel's editor takes no size of %d x %d points", size.width, size.height);
  }
  // Must come before the layout: the width sets the columns, and knobs_.Height() below depends on
  // them.
  knobs_.SetWidth(size.width);
  layout = {.width = size.width, .height = size.height - knobs_.Height()};
  // The status pane keeps its height where it can, and its top stays in
  // the new range.
  status_top = std::clamp(status_top, kMinStatusTop, layout.MaxStatusTop());
  ScrollBy(0, 0);
  if (!view_) return {};
  const EditorSize native = NativeSize(size);
  base::Error error = view_->Resize(native.width, native.height);
  Refresh();
  return error;
}

// Multiplies in 64 bits and caps before narrowing, so a large size cannot overflow; at a unit of
// 2, 600 x 400 points become 1200 x 800.
EditorSize ScriptEditor::NativeSize(EditorSize points) const {
  const int unit = SizeUnit();
  return {
      static_cast<int32_t>(std::min<int64_t>(int64_t{points.width} * unit, kMaxEditorSide * kMaxPaintScale)),
      static_cast<int32_t>(
          std::min<int64_t>(int64_t{points.height} * unit, kMaxEditorSide * kMaxPaintScale))};
}

base::Error ScriptEditor::SetScaleFactor(double factor) {
  if (!std::isfinite(factor) || factor <= 0) {
    return base::Errorf("Quirnel's editor takes no scale factor of %g", factor);
  }
  const int scale = PaintScaleFor(factor);
  // Different factors can round to one scale, as 1.5 and 2 do, and then nothing is rebuilt.
  if (scale == scale_) return {};
  scale_ = scale;
  if (!view_) return {};
  surface_->Rescale(scale_);
  const EditorSize size = InitialSize();
  if (frontend_->SizesInPixels()) {
    // The view's pixels change with the scale: the host learns the new size,
    // and the view takes it at once for a host that does not answer.
    if (request_resize_) (void)request_resize_(size);
    // The host may have removed the editor while answering the request.
    if (!view_) return {};
    const EditorSize native = NativeSize(size);
    (void)view_->Resize(native.width, native.height);
  }
  Refresh();
  return {};
}

void ScriptEditor::OnFocus(bool gained) {
  if (!Attached() || gained) return;
  Blur();
}

// Uses only the direction: a positive distance scrolls three lines up, a negative one three down.
// NaN must be refused, since it fails the comparison and would scroll down.
bool ScriptEditor::OnWheel(float distance) {
  if (!Attached() || distance == 0 || std::isnan(distance)) return false;
  ScrollBy(distance > 0 ? -3 : 3, 0);
  Refresh();
  return true;
}

void ScriptEditor::Blur() {
  focused = false;
  knobs_.Blur();
  find_.focused = false;
  gesture = kGestureNone;
  Refresh();
}

// Paints in layers, each over the last: the code frame, the watch pane, the find field, the knob
// strip and finally the resize grip.
void ScriptEditor::Refresh() {
  if (!Attached()) return;
  selection_shown = find_.focused;
  EditorFrame shown = Frame();
  if (buffer_.scale != scale_) {
    buffer_ = RgbaImage();
    buffer_.scale = scale_;
  }
  const std::string_view atlas = CodeGlyphs(scale_);
  if (frontend_->NativeWidgets()) {
    PaintScriptFrame(buffer_, draft, shown);
  } else {
    PaintEditorSnapshot(buffer_, draft, shown, HeldButton());
  }
  if (watch_shown_) {
    // Kept so that Tick can compare the current values with those last painted.
    watched_ = processor->WatchValues();
    std::vector<WatchLine> lines;
    for (const quirnel::WatchValue& value : watched_) {
      lines.push_back({value.name, value.value, value.array, value.integer});
    }
    const EditorLayout code = Layout();
    PaintWatchPane(buffer_, atlas,
                   {code.pane_left, kTextPaneTop, code.TextPaneRight(), status_top - kTextPaneBottomGap},
                   lines);
  }
  PaintFindField(buffer_, atlas, find_);
  RgbaImage* presented = &buffer_;
  if (knobs_.Count() > 0) {
    const int64_t strip = knobs_.Height();
    // The combined picture is reused until the scale, the width or either height changes.
    if (picture_.scale != scale_ || picture_.PointWidth() != buffer_.PointWidth() ||
        picture_.PointHeight() != buffer_.PointHeight() + strip) {
      picture_ = RgbaImage(buffer_.PointWidth(), buffer_.PointHeight() + strip, scale_);
    }
    // Both images have the same width, so copying the code's pixels in one run fills the top rows
    // exactly and leaves the strip's rows below for the knobs.
    std::copy(buffer_.pixels.begin(), buffer_.pixels.end(), picture_.pixels.begin());
    knobs_.Paint(picture_, buffer_.PointHeight(), atlas);
    (void)knobs_.ValuesMoved();
    presented = &picture_;
  }
  PaintResizeGrip(*presented);
  surface_->Present(presented->pixels, presented->width, presented->height, shown.status, shown.status_top);
}

void ScriptEditor::Tick() {
  // Host automation and the host's own controls move the knobs; new faults
  // of the running script show in the gutter and status pane.
  const bool faulted = ReadFaults();
  if (!SyncSource()) {
    const bool status_faulted = ShowFaults();
    // When the knob count changed, ValuesMoved is skipped without loss, because the repaint that
    // follows records the new values.
    const bool knobs_moved = SyncKnobs() || knobs_.ValuesMoved();
    const bool watch_moved = watch_shown_ && processor->WatchValues() != watched_;
    // Attached() is asked last because SyncKnobs may call the host, which can remove the editor.
    if ((status_faulted || knobs_moved || watch_moved || faulted) && Attached()) Refresh();
    return;
  }
  SyncKnobs();
  // A pending load or save would apply to the script that was just replaced.
  const uint64_t generation = generation_;
  picker_->Close();
  if (generation_ == generation) Refresh();
}

// A failed compile still repaints, but only a successful one tells the host that its saved state
// is out of date.
void ScriptEditor::Compile() {
  const bool compiled = CompileDraft();
  SyncKnobs();
  Refresh();
  // The host's answer does not matter: the script is installed either way.
  if (compiled && mark_dirty_) (void)mark_dirty_();
}

void ScriptEditor::Toolbar(int index) {
  if (!Attached() || picker_->Picking()) return;
  focused = false;
  if (index == kToolbarCompile) {
    Compile();
    return;
  }
  // The editor may be destroyed once ShowPanel returns; what follows reads only the parameter
  // unless the index is the watch button's, in which case no panel was shown.
  if (index == kToolbarLoad || index == kToolbarSave) ShowPanel(index == kToolbarSave);
  if (index == kToolbarWatch) {
    watch_shown_ = !watch_shown_;
    Refresh();
  }
}

void ScriptEditor::ShowPanel(bool saving) {
  // The panel may run the window system's event loop, and answer (or the
  // host remove or even destroy the editor) before it returns; an answer
  // counts only for the attachment that asked.
  const uint64_t generation = generation_;
  const std::weak_ptr<char> alive = lifetime_;
  auto done = [this, generation, saving](const std::string& path) {
    if (generation_ != generation) return;
    if (saving) {
      SaveDraft(path);
    } else {
      LoadDraft(path);
    }
  };
  const base::Error error = saving ? picker_->Save(*surface_, SavePanelOptions(), std::move(done))
                                   : picker_->Open(*surface_, LoadPanelOptions(), std::move(done));
  // The order matters: generation_ is a member and may be read only once the weak pointer shows
  // that the editor still exists.
  if (alive.expired() || generation_ != generation) return;
  // The status line tells the user why no panel came up.
  if (error) {
    FinishFileAction(error);
  } else {
    Refresh();
  }
}

// The draft is replaced only after the whole file was read, so a failed load leaves the text being
// edited as it was.
void ScriptEditor::LoadDraft(const std::string& path) {
  base::Result<std::string> text = ReadScriptFile(path);
  if (text) ReplaceDraft(*text);
  FinishFileAction(text ? base::Error() : text.error());
}

// Writes the draft as it stands, whether or not it compiles.
void ScriptEditor::SaveDraft(const std::string& path) { FinishFileAction(ReplaceScriptFile(path, draft)); }

void ScriptEditor::FinishFileAction(const base::Error& error) {
  if (error) {
    ShowStatus(error.Message());
  }
  Refresh();
}

}  // namespace quirnel::editor
