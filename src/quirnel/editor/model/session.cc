#include "quirnel/editor/model/session.h"

#include <algorithm>
#include <optional>

#include "base/format.h"
#include "base/utf8.h"
#include "quirnel/processor.h"

namespace quirnel::editor {
namespace {

// A byte of a name: the underline covers the name an error points at.
bool IsWordByte(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The visual column reached after `text`, counted from a row start.
int64_t VisualWidth(std::string_view text) {
  int64_t column = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\t') {
      column = (column / kTabColumns + 1) * kTabColumns;
      ++i;
      continue;
    }
    ++column;
    i += base::DecodeUtf8(text, i).length;
  }
  return column;
}

int64_t NextColumn(char byte, int64_t column) {
  return byte == '\t' ? (column / kTabColumns + 1) * kTabColumns : column + 1;
}

}  // namespace

namespace {

// The message and column the status line shows for an error with a position.
struct ShownError {
  std::string message;
  int64_t column = 0;
};

ShownError ShowError(const CompileError& error, std::string_view text) {
  int64_t column = error.column;
  std::string shown = error.message;
  if (error.kind == CompileErrorKind::kUnknownVariable && !error.name.empty()) {
    // The compiler speaks lower case; find the name as the user wrote it,
    // at the error's column (where the compiler places it) or last before,
    // on plain lines of the text.
    EditorDocument plain;
    plain.draft = std::string(text);
    LineRange bounds = plain.LineBounds(error.line - 1);
    int64_t cut = std::min(
        plain.Offset(error.line - 1, error.column - 1) + static_cast<int64_t>(error.name.size()), bounds.end);
    std::string_view segment =
        std::string_view(plain.draft)
            .substr(static_cast<size_t>(bounds.start), static_cast<size_t>(cut - bounds.start));
    // ASCII lower-casing keeps byte positions, so an index into the
    // lowered copy is an index into the user's bytes.
    std::string lowered(segment);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerAscii);
    size_t found = lowered.rfind(error.name);
    if (found != std::string::npos) {
      shown = "Unknown identifier '" + std::string(segment.substr(found, error.name.size())) + "'";
      column = static_cast<int64_t>(found) + 1;
    }
  }
  return {std::move(shown), column};
}

}  // namespace

std::string EditorDiagnostic(const CompileError& error, std::string_view text) {
  if (error.line == 0) return error.message;
  ShownError shown = ShowError(error, text);
  return base::Sprintf("[Error] (%d:%d): %s", error.line, shown.column, shown.message);
}

ErrorPlace DiagnosticPlace(const CompileError& error, std::string_view text) {
  if (error.line == 0) return {};
  return {error.line, ShowError(error, text).column};
}

EditorLayout CodeLayoutFor(int64_t line_count, EditorLayout size) {
  int64_t digits = 1;
  for (int64_t n = std::max<int64_t>(line_count, 1); n >= 10; n /= 10) ++digits;
  const int64_t extra = std::max<int64_t>(0, digits - kGutterDigits) * kCellWidth;
  EditorLayout out = size;
  out.gutter_right = 30 + extra;
  out.pane_left = kTextPaneLeft + extra;
  out.text_left = kTextLeft + extra;
  return out;
}

EditorSession::EditorSession(quirnel::ScriptProcessor* owner) : processor(owner) { AttachSource(); }

void EditorSession::AttachSource() {
  status_top = kInitialStatusTop;
  row = column = 0;
  focused = false;
  status.clear();
  display_status = false;
  active = processor != nullptr ? processor->Active() : nullptr;
  state_version = processor != nullptr ? processor->StateVersion() : 0;
  const std::string_view source = active != nullptr ? std::string_view(active->source) : std::string_view();
  // A fresh session has nothing to go back to; a draft edited before the
  // editor was attached again comes back with an undo.
  if (history.empty()) {
    Attach(source);
  } else {
    RecordEdit(history, *this, kStepSingle, [&] {
      Attach(source);
      return true;
    });
  }
  if (processor == nullptr) return;
  if (std::shared_ptr<const std::string> diagnostic = processor->Diagnostic()) {
    status = *diagnostic;
    display_status = true;
  }
}

bool EditorSession::SyncSource() {
  if (processor == nullptr) return false;
  // Active first: a state load moves the version before it installs, so a
  // new script read here comes with its new version.
  std::shared_ptr<quirnel::Script> current = processor->Active();
  uint64_t version = processor->StateVersion();
  if (current == active && version == state_version) return false;
  active = std::move(current);
  state_version = version;
  display_status = false;
  ReplaceDraft(active != nullptr ? std::string_view(active->source) : kDefaultScript);
  return true;
}

bool EditorSession::CompileDraft() {
  if (processor == nullptr) return false;
  display_status = true;
  CompileError first;
  if (base::Error error = processor->SetScript(draft, &first)) {
    status = EditorDiagnostic(first, draft);
    // The caret goes to the error, which the gutter and an underline mark
    // until the draft changes.
    const ErrorPlace place = DiagnosticPlace(first, draft);
    error_offset = -1;
    error_draft.clear();
    if (place.line > 0) {
      const LineRange line = LineBounds(place.line - 1);
      error_offset = std::clamp<int64_t>(line.start + place.column - 1, line.start, line.end);
      error_draft = draft;
      // Moving the caret ends the step being typed, as any caret move does.
      if (caret != error_offset || anchor != error_offset) history.Close();
      caret = anchor = error_offset;
      ShowCaret();
    }
    return false;
  }
  active = processor->Active();
  status = std::string(kCompiledStatus);
  faults_shown = 0;
  error_offset = -1;
  error_draft.clear();
  cost = active != nullptr && cost_report ? cost_report(*active) : std::nullopt;
  return true;
}

bool EditorSession::ShowFaults() {
  if (!display_status || active == nullptr || (status != kCompiledStatus && status != fault_status))
    return false;
  const uint64_t samples = active->Faults().Samples();
  if (samples == faults_shown) return false;
  faults_shown = samples;
  fault_status = active->ReportFaults().Text();
  status = fault_status;
  return true;
}

bool EditorSession::ReadFaults() {
  if (processor == nullptr || !fault_report) return false;
  const ScriptFaults now = fault_report(*processor);
  if (now == faults) return false;
  faults = now;
  return true;
}

int64_t EditorSession::LineCount() const {
  return static_cast<int64_t>(std::count(draft.begin(), draft.end(), '\n')) + 1;
}

void EditorSession::GoToLine(int64_t line) {
  history.Close();
  caret = anchor = LineBounds(std::clamp<int64_t>(line, 1, LineCount()) - 1).start;
  ShowCaret();
}

int64_t EditorSession::VisibleRows() const {
  return std::max<int64_t>(1, (status_top - kRowsBase) / kCellHeight);
}

VisualPoint EditorSession::VisualPosition(int64_t at) const {
  RowPrefix prefix = LinePrefix(at);
  return {prefix.row, VisualWidth(prefix.prefix)};
}

int64_t EditorSession::VisualOffset(int64_t document_row, int64_t visual_column) const {
  LineRange bounds = LineBounds(document_row);
  int64_t at = bounds.start;
  int64_t reached = 0;
  while (reached < visual_column && at < bounds.end) {
    reached = NextColumn(draft[static_cast<size_t>(at)], reached);
    at = std::min(at + static_cast<int64_t>(base::DecodeUtf8(draft, static_cast<size_t>(at)).length),
                  bounds.end);
  }
  return at;
}

void EditorSession::SelectAt(int64_t x, int64_t y, bool extend) {
  // Cells start at x 33, so measuring from 28 puts each boundary in the
  // middle of a cell: a click lands on the nearest boundary.
  int64_t r = std::max<int64_t>(0, (y - kTextTop) / kCellHeight + row);
  int64_t c = std::max<int64_t>(0, (x - (Layout().text_left - 5)) / kCellWidth + column);
  caret = ClampOffset(VisualOffset(r, c));
  if (!extend) anchor = caret;
  ShowCaret();
}

ScrollRange EditorSession::ScrollLimits() const {
  auto breaks = static_cast<int64_t>(std::count(draft.begin(), draft.end(), '\n'));
  int64_t widest = 0;
  int64_t width = 0;
  for (size_t i = 0; i < draft.size();) {
    char c = draft[i];
    if (c == '\n') {
      widest = std::max(widest, width);
      width = 0;
      ++i;
      continue;
    }
    width = NextColumn(c, width);
    i += base::DecodeUtf8(draft, i).length;
  }
  widest = std::max(widest, width);
  return {std::max<int64_t>(0, breaks - VisibleRows() + 1),
          std::max<int64_t>(0, widest - (Layout().VisibleColumns() - 1))};
}

void EditorSession::ScrollBy(int64_t rows, int64_t columns) {
  ScrollRange limits = ScrollLimits();
  row = std::min(limits.max_row, std::max<int64_t>(0, row + rows));
  column = std::min(limits.max_column, std::max<int64_t>(0, column + columns));
}

void EditorSession::ShowCaret() {
  VisualPoint at = VisualPosition(caret);
  row = std::min(at.row, std::max(row, at.row - VisibleRows() + 1));
  column = std::min(at.column, std::max(column, at.column - (Layout().VisibleColumns() - 1)));
  ScrollBy(0, 0);
}

void EditorSession::TrackScroll(int64_t position, bool vertical) {
  ScrollRange limits = ScrollLimits();
  if (vertical) {
    // With the splitter at 101 or above the track has no length; the
    // thumb then cannot be dragged, rather than dividing by zero.
    int64_t track = status_top - kVerticalTrackReserve;
    if (track <= 0) return;
    row = std::clamp<int64_t>((position - kVerticalTrackBase) * limits.max_row / track, 0, limits.max_row);
    return;
  }
  column = std::clamp<int64_t>(
      (position - kHorizontalTrackBase) * limits.max_column / Layout().HorizontalTrackLength(), 0,
      limits.max_column);
}

EditorFrame EditorSession::Frame() {
  if (styled != draft) {
    spans = SourceSyntax(draft);
    styled = draft;
  }
  EditorFrame out;
  out.status_top = status_top;
  out.layout = Layout();
  int64_t lo = SelectionStart();
  int64_t hi = SelectionEnd();
  int64_t rows = VisibleRows();
  int64_t last = column + out.layout.VisibleColumns();  // first visual column right of the pane
  size_t span_index = 0;

  int64_t at = LineBounds(row).start;
  int64_t visible_row = 0;
  int64_t b = 0;
  int64_t length = size();
  while (at < length && visible_row <= rows) {
    char c = draft[static_cast<size_t>(at)];
    if (c == '\n') {
      ++visible_row;
      b = 0;
      ++at;
      continue;
    }
    auto bytes = static_cast<int64_t>(base::DecodeUtf8(draft, static_cast<size_t>(at)).length);
    int64_t g = NextColumn(c, b);
    if (b < last && g > column) {
      EditorInk ink = InkAt(spans, span_index, at);
      bool selected = (focused || selection_shown) && at >= lo && at < hi;
      if (c == '\t') {
        for (int64_t v = std::max(b, column); v < std::min(g, last); ++v) {
          out.glyphs.push_back({at, 1, visible_row, v - column, ink, selected});
        }
      } else {
        out.glyphs.push_back({at, bytes, visible_row, b - column, ink, selected});
      }
    }
    b = g;
    at += bytes;
  }

  if (focused && !HasSelection()) {
    VisualPoint caret_at = VisualPosition(caret);
    out.caret_row = caret_at.row - row;
    out.caret_column = caret_at.column - column;
  }
  ScrollRange limits = ScrollLimits();
  if (limits.max_row > 0) {
    out.vertical_thumb_top = row * (status_top - kVerticalTrackReserve) / limits.max_row + kVerticalThumbBase;
  }
  out.horizontal_thumb_left =
      limits.max_column > 0
          ? column * Layout().HorizontalTrackLength() / limits.max_column + kHorizontalThumbBase
          : kHorizontalThumbBase;
  if (display_status) out.status = status;
  MarkCode(out);
  return out;
}

void EditorSession::MarkCode(EditorFrame& out) const {
  const int64_t rows = VisibleRows();
  const int64_t lines = LineCount();
  // The error belongs to the text as compiled; a fault to the running
  // script's text.
  int64_t error_at = -1;
  if (error_offset >= 0 && error_draft == draft) error_at = error_offset;
  int64_t fault_at = -1;
  if (faults.count > 0 && faults.line > 0 && active != nullptr && active->source == draft) {
    const LineRange line = LineBounds(faults.line - 1);
    fault_at =
        std::clamp<int64_t>(line.start + std::max<int64_t>(faults.column, 1) - 1, line.start, line.end);
  }
  const int64_t error_row = error_at >= 0 ? LinePrefix(error_at).row : -1;
  const int64_t fault_row = fault_at >= 0 ? LinePrefix(fault_at).row : -1;
  for (int64_t r = 0; r <= rows && row + r < lines; ++r) {
    const int64_t line = row + r;
    const CodeMark mark = line == error_row ? kMarkError : line == fault_row ? kMarkFault : kMarkNone;
    out.gutter.push_back({r, line + 1, mark});
  }
  // The word at the position, or one cell where none starts there.
  auto underline = [&](int64_t at, CodeMark mark) {
    if (at < 0) return;
    const VisualPoint start = VisualPosition(at);
    int64_t end = at;
    const LineRange line = LineBounds(start.row);
    while (end < line.end && IsWordByte(draft[static_cast<size_t>(end)])) ++end;
    const int64_t cells = std::max<int64_t>(1, VisualPosition(end).column - start.column);
    if (start.row < row || start.row > row + rows) return;
    out.underlines.push_back({start.row - row, start.column - column, cells, mark});
  };
  underline(error_at, kMarkError);
  if (fault_at != error_at) underline(fault_at, kMarkFault);
  // The faults go under the status line only while it says something else:
  // once it shows the fault report, the count and place are there already.
  const bool status_shows_faults = display_status && !fault_status.empty() && status == fault_status;
  const bool compiled = display_status && (status == kCompiledStatus || status_shows_faults);
  out.details = StatusDetails(compiled ? cost : std::nullopt, status_shows_faults ? ScriptFaults{} : faults);
}

}  // namespace quirnel::editor
