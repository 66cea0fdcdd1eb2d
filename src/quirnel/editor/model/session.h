// The editor session: the editor's state apart from drawing. It holds the
// document, the link to the processor that runs the script, the status line,
// the scroll position, the splitter between text and status pane and the
// keyboard focus, and turns them into a frame for the painter.
//
// The draft is compiled only on request (CompileDraft); a script installed
// elsewhere (a host state load, another change of the processor's active
// script) replaces the draft on the next SyncSource.
//
// Thread safety: every operation runs on the main thread. The processor's
// active script, diagnostic and state version are read with atomic loads;
// the session writes the processor only through SetScript. [main-thread]
//
// Every change of the draft made through the session is a step of its undo
// history (edit_history.h): edits, a loaded script file and a draft replaced
// by a script from elsewhere. A compile changes nothing there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/script.h"
#include "quirnel/editor/model/colouring.h"
#include "quirnel/editor/model/document.h"
#include "quirnel/editor/model/edit_history.h"
#include "quirnel/editor/model/frame.h"
#include "quirnel/editor/model/runtime_report.h"

namespace quirnel {
class ScriptProcessor;
}

namespace quirnel::editor {

// The status text after a successful compile (spelt so).
inline constexpr std::string_view kCompiledStatus = "Succesfully compiled";
// The status text when an undo or redo is refused by the draft limit.
inline constexpr std::string_view kUndoTooLargeStatus = "undo: script would be larger than 131072 bytes";
inline constexpr std::string_view kRedoTooLargeStatus = "redo: script would be larger than 131072 bytes";

// A document row and a visual column (tabs to multiples of 8).
struct VisualPoint {
  int64_t row = 0;
  int64_t column = 0;

  friend bool operator==(const VisualPoint&, const VisualPoint&) = default;
};

// The largest first visible row and first visible column.
struct ScrollRange {
  int64_t max_row = 0;
  int64_t max_column = 0;

  friend bool operator==(const ScrollRange&, const ScrollRange&) = default;
};

// Formats a compile error for the status line as
// "[Error] (line:column): message". An unknown variable is reported as
// "Unknown identifier '...'" in the spelling and at the column found in
// `text`. An error without a position comes back as its message.
std::string EditorDiagnostic(const CompileError& error, std::string_view text);

// The 1-based line and column the status line names for `error` (see
// EditorDiagnostic); 0:0 for an error without a position.
struct ErrorPlace {
  int64_t line = 0;
  int64_t column = 0;

  friend bool operator==(const ErrorPlace&, const ErrorPlace&) = default;
};
ErrorPlace DiagnosticPlace(const CompileError& error, std::string_view text);

struct EditorSession : EditorDocument {
  // Zeroed and unbound: no processor, the default script is not loaded.
  EditorSession() = default;
  // Bound to `owner` (which must outlive the session), AttachSource applied.
  explicit EditorSession(quirnel::ScriptProcessor* owner);

  // The processor whose script is edited; shared with the audio thread,
  // never owned. May be null (then the session sees no script).
  quirnel::ScriptProcessor* processor = nullptr;
  // The processor's active script and state version as last seen here.
  std::shared_ptr<quirnel::Script> active;
  uint64_t state_version = 0;
  std::string status;
  bool display_status = false;
  // Puts `text` on the status line and shows it: a refusal nobody sees
  // looks like a broken editor. [main-thread]
  void ShowStatus(std::string_view text);
  // Top edge of the status pane in points; moved by the splitter within
  // kMinStatusTop..kMaxStatusTop.
  int64_t status_top = kInitialStatusTop;
  // The code editor's size; the view keeps status_top inside its range.
  EditorLayout layout;
  int64_t row = 0;     // first visible row
  int64_t column = 0;  // first visible visual column
  bool focused = false;
  // The selection shows without the focus too (while the find field has the
  // keys and its match is selected); the caret never does.
  bool selection_shown = false;
  // The draft as last coloured, and its spans.
  std::string styled;
  std::vector<InkSpan> spans;
  // The steps that changed the draft.
  EditHistory history;
  // The fault report ShowFaults() last put on the status line, and its count.
  std::string fault_status;
  uint64_t faults_shown = 0;

  // Where the running script's faults and a compiled script's cost come
  // from (runtime_report.h); tests put in their own.
  std::function<ScriptFaults(const quirnel::ScriptProcessor&)> fault_report = ReadScriptFaults;
  std::function<std::optional<ScriptCost>(const quirnel::Script&)> cost_report = ReadScriptCost;
  // The faults as last read (ReadFaults) and the cost of the script this
  // session compiled last.
  ScriptFaults faults;
  std::optional<ScriptCost> cost;
  // The failed compile's position: a byte offset into `error_draft`, the
  // draft as it was compiled; marked only while the draft is still that.
  int64_t error_offset = -1;
  std::string error_draft;

  // Binds to the processor's current state: draft, status and scroll start
  // afresh; a start-up diagnostic shows on the status line. [main-thread]
  void AttachSource();
  // Reloads the draft when the processor's active script or state version
  // changed since last seen; returns whether it did. [main-thread]
  bool SyncSource();
  // Compiles the draft into the processor and sets the status line; returns
  // whether the compile succeeded. [main-thread] Compiles on the calling
  // thread; never waits for the audio thread.
  bool CompileDraft();
  // While the status line shows the last compile's success (or what this
  // said before) and the script's runs fault, shows how many samples
  // faulted and where the first fault was; returns whether the status
  // changed. For the editor's tick. [main-thread] Reads the script's fault
  // tally without a lock.
  bool ShowFaults();
  // Reads the processor's fault report; returns whether it changed.
  // [main-thread]
  bool ReadFaults();

  // Replaces the whole draft by the normalised `text` as one step of the
  // history; caret and view at the start. [main-thread]
  void ReplaceDraft(std::string_view text);
  // Takes back the newest step of the history, or puts back the newest one
  // taken back, and scrolls the caret into view; returns whether the draft
  // changed. A step that would grow the draft beyond kMaxDraftBytes stays
  // where it is and the status line says so. [main-thread]
  bool UndoEdit();
  bool RedoEdit();

  // Rows of the text pane: max(1, (status_top - 50) / 15).
  int64_t VisibleRows() const;
  // Lines of the draft (line feeds + 1) and the code pane's layout for them.
  int64_t LineCount() const;
  EditorLayout Layout() const { return CodeLayoutFor(LineCount(), layout); }
  // Caret and anchor to the start of the 1-based `line` (clamped into the
  // draft), scrolled into view.
  void GoToLine(int64_t line);
  // Document row and visual column of an offset.
  VisualPoint VisualPosition(int64_t offset) const;
  // The offset reached from the start of `document_row` stepping characters
  // while the visual column is below `visual_column` and the row goes on; a
  // column inside a tab lands behind the tab.
  int64_t VisualOffset(int64_t document_row, int64_t visual_column) const;
  // Caret (and, unless `extend`, anchor) to the character boundary nearest
  // to a point of the text pane, in points from the editor's top-left.
  void SelectAt(int64_t x, int64_t y, bool extend);

  ScrollRange ScrollLimits() const;
  // Scrolls by rows and columns, clamped into the limits.
  void ScrollBy(int64_t rows, int64_t columns);
  // Scrolls just enough to show the caret.
  void ShowCaret();
  // A scroll thumb dragged to `position` (y for the vertical thumb, else x).
  void TrackScroll(int64_t position, bool vertical);

  // Lays out what is visible; recolours only when the draft changed.
  // [main-thread]
  EditorFrame Frame();

 private:
  // The frame's gutter rows, underlines and status details.
  void MarkCode(EditorFrame& out) const;
};

}  // namespace quirnel::editor
