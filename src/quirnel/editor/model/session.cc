#include "quirnel/editor/model/session.h"

#include <algorithm>
#include <optional>

#include "base/format.h"
#include "base/utf8.h"
#include "quirnel/processor.h"

namespace quirnel::editor {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The visual column reached after `text`, counted from a row start.
int64_t visualWidth(std::string_view text) {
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

int64_t nextColumn(char byte, int64_t column) {
  return byte == '\t' ? (column / kTabColumns + 1) * kTabColumns : column + 1;
}

}  // namespace

std::string editorDiagnostic(const compileError& error, std::string_view text) {
  if (error.line == 0) return error.message;
  int64_t column = error.column;
  std::string shown = error.message;
  if (error.kind == compileErrorKind::unknownVariable && !error.name.empty()) {
    // The compiler speaks lower case; find the name as the user wrote it,
    // last before the error's column, on plain lines of the text.
    editorDocument plain;
    plain.draft = std::string(text);
    lineRange bounds = plain.lineBounds(error.line - 1);
    int64_t cut = std::min(plain.offset(error.line - 1, error.column - 1), bounds.end);
    std::string_view segment =
        std::string_view(plain.draft)
            .substr(static_cast<size_t>(bounds.start), static_cast<size_t>(cut - bounds.start));
    // ASCII lower-casing keeps byte positions, so an index into the
    // lowered copy is an index into the user's bytes.
    std::string lowered(segment);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lowerAscii);
    size_t found = lowered.rfind(error.name);
    if (found != std::string::npos) {
      shown = "Unknown identifier '" + std::string(segment.substr(found, error.name.size())) + "'";
      column = static_cast<int64_t>(found) + 1;
    }
  }
  return base::Sprintf("[Error] (%d:%d): %s", error.line, column, shown);
}

editorSession::editorSession(quirnel::processor* owner) : script(owner) { attachSource(); }

void editorSession::attachSource() {
  debugTop = kInitialDebugTop;
  row = column = 0;
  focused = false;
  status.clear();
  displayStatus = false;
  active = script != nullptr ? script->active() : nullptr;
  stateVersion = script != nullptr ? script->stateVersion() : 0;
  const std::string_view source = active != nullptr ? std::string_view(active->source) : std::string_view();
  // A fresh session has nothing to go back to; a draft edited before the
  // editor was attached again comes back with an undo.
  if (history.empty()) {
    attach(source);
  } else {
    recordEdit(history, *this, stepSingle, [&] {
      attach(source);
      return true;
    });
  }
  if (script == nullptr) return;
  if (std::shared_ptr<const std::string> diagnostic = script->diagnostic()) {
    status = *diagnostic;
    displayStatus = true;
  }
}

bool editorSession::syncSource() {
  if (script == nullptr) return false;
  // Active first: a state load moves the version before it installs, so a
  // new script read here comes with its new version.
  std::shared_ptr<quirnel::script> current = script->active();
  uint64_t version = script->stateVersion();
  if (current == active && version == stateVersion) return false;
  active = std::move(current);
  stateVersion = version;
  displayStatus = false;
  replaceDraft(active != nullptr ? std::string_view(active->source) : kDefaultScript);
  return true;
}

bool editorSession::compileDraft() {
  if (script == nullptr) return false;
  displayStatus = true;
  compileError first;
  if (base::Error error = script->setScript(draft, &first)) {
    status = editorDiagnostic(first, draft);
    return false;
  }
  active = script->active();
  status = std::string(kCompiledStatus);
  return true;
}

int64_t editorSession::visibleRows() const {
  return std::max<int64_t>(1, (debugTop - kRowsBase) / kCellHeight);
}

visualPoint editorSession::visualPosition(int64_t at) const {
  rowPrefix prefix = linePrefix(at);
  return {prefix.row, visualWidth(prefix.prefix)};
}

int64_t editorSession::visualOffset(int64_t documentRow, int64_t visualColumn) const {
  lineRange bounds = lineBounds(documentRow);
  int64_t at = bounds.start;
  int64_t reached = 0;
  while (reached < visualColumn && at < bounds.end) {
    reached = nextColumn(draft[static_cast<size_t>(at)], reached);
    at = std::min(at + static_cast<int64_t>(base::DecodeUtf8(draft, static_cast<size_t>(at)).length),
                  bounds.end);
  }
  return at;
}

void editorSession::selectAt(int64_t x, int64_t y, bool extend) {
  // Cells start at x 33, so measuring from 28 puts each boundary in the
  // middle of a cell: a click lands on the nearest boundary.
  int64_t r = std::max<int64_t>(0, (y - kTextTop) / kCellHeight + row);
  int64_t c = std::max<int64_t>(0, (x - (kTextLeft - 5)) / kCellWidth + column);
  caret = clampOffset(visualOffset(r, c));
  if (!extend) anchor = caret;
  showCaret();
}

scrollRange editorSession::scrollLimits() const {
  auto from = static_cast<size_t>(std::clamp<int64_t>(firstLineEnd, 0, size()));
  auto breaks =
      static_cast<int64_t>(std::count(draft.begin() + static_cast<std::ptrdiff_t>(from), draft.end(), '\n'));
  int64_t widest = 0;
  int64_t width = 0;
  for (size_t i = 0; i < draft.size();) {
    char c = draft[i];
    if (c == '\n' && static_cast<int64_t>(i) >= firstLineEnd) {
      widest = std::max(widest, width);
      width = 0;
      ++i;
      continue;
    }
    width = nextColumn(c, width);
    i += base::DecodeUtf8(draft, i).length;
  }
  widest = std::max(widest, width);
  return {std::max<int64_t>(0, breaks - visibleRows() + 1),
          std::max<int64_t>(0, widest - (kVisibleColumns - 1))};
}

void editorSession::scrollBy(int64_t rows, int64_t columns) {
  scrollRange limits = scrollLimits();
  row = std::min(limits.maxRow, std::max<int64_t>(0, row + rows));
  column = std::min(limits.maxColumn, std::max<int64_t>(0, column + columns));
}

void editorSession::showCaret() {
  visualPoint at = visualPosition(caret);
  row = std::min(at.row, std::max(row, at.row - visibleRows() + 1));
  column = std::min(at.column, std::max(column, at.column - (kVisibleColumns - 1)));
  scrollBy(0, 0);
}

void editorSession::trackScroll(int64_t position, bool vertical) {
  scrollRange limits = scrollLimits();
  if (vertical) {
    // With the splitter at 101 or above the track has no length; the
    // thumb then cannot be dragged, rather than dividing by zero.
    int64_t track = debugTop - kVerticalTrackReserve;
    if (track <= 0) return;
    row = std::clamp<int64_t>((position - kVerticalTrackBase) * limits.maxRow / track, 0, limits.maxRow);
    return;
  }
  column = std::clamp<int64_t>((position - kHorizontalTrackBase) * limits.maxColumn / kHorizontalTrackLength,
                               0, limits.maxColumn);
}

editorFrame editorSession::frame() {
  if (styled != draft) {
    spans = sourceSyntax(draft);
    styled = draft;
  }
  editorFrame out;
  out.debugTop = debugTop;
  int64_t lo = selectionStart();
  int64_t hi = selectionEnd();
  int64_t rows = visibleRows();
  int64_t last = column + kVisibleColumns;  // first visual column right of the pane
  size_t spanIndex = 0;

  int64_t at = lineBounds(row).start;
  int64_t visibleRow = 0;
  int64_t b = 0;
  int64_t length = size();
  while (at < length && visibleRow <= rows) {
    char c = draft[static_cast<size_t>(at)];
    if (c == '\n' && at >= firstLineEnd) {
      ++visibleRow;
      b = 0;
      ++at;
      continue;
    }
    auto bytes = static_cast<int64_t>(base::DecodeUtf8(draft, static_cast<size_t>(at)).length);
    int64_t g = nextColumn(c, b);
    if (b < last && g > column) {
      editorInk ink = inkAt(spans, spanIndex, at);
      bool selected = focused && at >= lo && at < hi;
      if (c == '\t') {
        for (int64_t v = std::max(b, column); v < std::min(g, last); ++v) {
          out.glyphs.push_back({at, 1, visibleRow, v - column, ink, selected});
        }
      } else {
        out.glyphs.push_back({at, bytes, visibleRow, b - column, ink, selected});
      }
    }
    b = g;
    at += bytes;
  }

  if (focused && !hasSelection()) {
    visualPoint caretAt = visualPosition(caret);
    out.caretRow = caretAt.row - row;
    out.caretColumn = caretAt.column - column;
  }
  scrollRange limits = scrollLimits();
  if (limits.maxRow > 0) {
    out.verticalThumbTop = row * (debugTop - kVerticalTrackReserve) / limits.maxRow + kVerticalThumbBase;
  }
  out.horizontalThumbLeft = limits.maxColumn > 0
                                ? column * kHorizontalTrackLength / limits.maxColumn + kHorizontalThumbBase
                                : kHorizontalThumbBase;
  if (displayStatus) out.status = status;
  return out;
}

}  // namespace quirnel::editor
