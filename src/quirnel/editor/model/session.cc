#include "quirnel/editor/model/session.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/format.h"
#include "base/utf8.h"
#include "quirnel/processor.h"

namespace quirnel::editor {
namespace {

// A decimal integer with an optional sign, nothing else.
std::optional<int64_t> parseDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The content of a double-quoted literal with the escapes that %q writes
// (\a \b \f \n \r \t \v \\ \" \xHH \uHHHH \UHHHHHHHH and octal \ooo), or
// nothing when `text` is not exactly one such literal.
std::optional<std::string> unquote(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"' || c == '\n') return std::nullopt;
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'a': out += '\a'; continue;
      case 'b': out += '\b'; continue;
      case 'f': out += '\f'; continue;
      case 'n': out += '\n'; continue;
      case 'r': out += '\r'; continue;
      case 't': out += '\t'; continue;
      case 'v': out += '\v'; continue;
      case '\\': out += '\\'; continue;
      case '"': out += '"'; continue;
      default: break;
    }
    size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    if (digits > 0) {
      if (i + digits > text.size()) return std::nullopt;
      uint32_t value = 0;
      for (size_t k = 0; k < digits; ++k) {
        int h = hexValue(text[i + k]);
        if (h < 0) return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(h);
      }
      i += digits;
      if (e == 'x') {
        out += static_cast<char>(value);
      } else {
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        base::AppendUtf8(out, value);
      }
      continue;
    }
    if (e >= '0' && e <= '7') {
      if (i + 2 > text.size()) return std::nullopt;
      uint32_t value = static_cast<uint32_t>(e - '0');
      for (size_t k = 0; k < 2; ++k) {
        char o = text[i + k];
        if (o < '0' || o > '7') return std::nullopt;
        value = value * 8 + static_cast<uint32_t>(o - '0');
      }
      if (value > 255) return std::nullopt;
      i += 2;
      out += static_cast<char>(value);
      continue;
    }
    return std::nullopt;
  }
  return out;
}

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

constexpr std::string_view kUnknownVariable = "unknown variable ";

}  // namespace

std::string editorDiagnostic(const base::Error& error, std::string_view text) {
  const std::string& message = error.Message();
  std::string_view whole = message;
  size_t first = whole.find(':');
  if (first == std::string_view::npos) return message;
  size_t second = whole.find(':', first + 1);
  if (second == std::string_view::npos) return message;
  std::optional<int64_t> line = parseDecimal(whole.substr(0, first));
  std::optional<int64_t> column = parseDecimal(whole.substr(first + 1, second - first - 1));
  if (!line || !column) return message;
  std::string shown(trimSpace(whole.substr(second + 1)));

  std::string_view said = shown;
  if (said.starts_with(kUnknownVariable)) {
    std::optional<std::string> name = unquote(said.substr(kUnknownVariable.size()));
    if (name && !name->empty()) {
      // The compiler speaks lower case; find the name as the user wrote it,
      // last before the error's column, on plain lines of the text.
      editorDocument plain;
      plain.draft = std::string(text);
      lineRange bounds = plain.lineBounds(*line - 1);
      int64_t cut = std::min(plain.offset(*line - 1, *column - 1), bounds.end);
      std::string_view segment =
          std::string_view(plain.draft)
              .substr(static_cast<size_t>(bounds.start), static_cast<size_t>(cut - bounds.start));
      // ASCII lower-casing keeps byte positions, so an index into the
      // lowered copy is an index into the user's bytes.
      std::string lowered(segment);
      std::transform(lowered.begin(), lowered.end(), lowered.begin(), lowerAscii);
      size_t found = lowered.rfind(*name);
      if (found != std::string::npos) {
        shown = "Unknown identifier '" + std::string(segment.substr(found, name->size())) + "'";
        column = static_cast<int64_t>(found) + 1;
      }
    }
  }
  return base::Sprintf("[Error] (%d:%d): %s", *line, *column, shown);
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
  attach(active != nullptr ? std::string_view(active->source) : std::string_view());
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
  reset(active != nullptr ? std::string_view(active->source) : kDefaultScript);
  row = column = 0;
  return true;
}

bool editorSession::compileDraft() {
  if (script == nullptr) return false;
  displayStatus = true;
  if (base::Error error = script->setScript(draft)) {
    status = editorDiagnostic(error, draft);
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
