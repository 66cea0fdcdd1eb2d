#include "quirnel/editor/model/document.h"

#include <algorithm>

#include "base/utf8.h"
#include "quirnel/editor/model/word_chars.h"

namespace quirnel::editor {
namespace {

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The start of the character that ends at `offset`. Only a valid sequence
// whose length reaches exactly `offset` counts as one character; any other
// byte before `offset` is a character of its own, as forward stepping sees it.
int64_t previousBoundary(std::string_view text, int64_t offset) {
  if (offset <= 0) return 0;
  for (int64_t back = 1; back <= 4 && back <= offset; ++back) {
    auto byte = static_cast<uint8_t>(text[static_cast<size_t>(offset - back)]);
    if (isContinuation(byte)) continue;
    base::DecodedRune rune = base::DecodeUtf8(text, static_cast<size_t>(offset - back));
    if (rune.valid && static_cast<int64_t>(rune.length) == back) return offset - back;
    break;
  }
  return offset - 1;
}

int64_t nextBoundary(std::string_view text, int64_t offset) {
  auto size = static_cast<int64_t>(text.size());
  if (offset >= size) return size;
  return offset + static_cast<int64_t>(base::DecodeUtf8(text, static_cast<size_t>(offset)).length);
}

// Whether the character starting at `offset` is a word character; an
// invalid byte is not.
bool wordAt(std::string_view text, int64_t offset) {
  base::DecodedRune rune = base::DecodeUtf8(text, static_cast<size_t>(offset));
  return rune.valid && isWordCodePoint(rune.codePoint);
}

// The offset just behind the next line feed at or after `from`, or -1.
int64_t behindLineFeed(std::string_view text, int64_t from) {
  size_t found = text.find('\n', static_cast<size_t>(from));
  return found == std::string_view::npos ? -1 : static_cast<int64_t>(found) + 1;
}

std::string_view trimTrailingLineFeeds(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string normalizeSource(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // A pair becomes one line feed, a lone carriage return too.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += '\n';
      continue;
    }
    out += c;
  }
  return out;
}

std::string sourceOnAttach(std::string_view source) {
  if (source.empty()) return std::string(kDefaultScript);
  std::string normalized = normalizeSource(source);
  std::string out(trimTrailingLineFeeds(normalized));
  out += "\n\n";
  out += kDefaultScriptTail;
  return out;
}

void editorDocument::attach(std::string_view source) {
  draft = normalizeSource(sourceOnAttach(source));
  caret = anchor = 0;
  if (source.empty()) {
    firstLineEnd = 0;
    return;
  }
  std::string normalized = normalizeSource(source);
  firstLineEnd = static_cast<int64_t>(trimTrailingLineFeeds(normalized).size()) + 1;
}

void editorDocument::reset(std::string_view text) {
  draft = normalizeSource(text);
  caret = anchor = 0;
  firstLineEnd = 0;
}

int64_t editorDocument::selectionStart() const { return std::min(caret, anchor); }
int64_t editorDocument::selectionEnd() const { return std::max(caret, anchor); }

std::string editorDocument::selected() const {
  int64_t lo = clampOffset(selectionStart());
  int64_t hi = clampOffset(selectionEnd());
  return draft.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
}

int64_t editorDocument::adjacent(int64_t direction) const {
  int64_t at = clampOffset(caret);
  return direction < 0 ? previousBoundary(draft, at) : nextBoundary(draft, at);
}

int64_t editorDocument::adjacentWord(int64_t direction) const {
  int64_t at = clampOffset(caret);
  if (direction < 0) {
    while (at > 0 && !wordAt(draft, previousBoundary(draft, at))) at = previousBoundary(draft, at);
    while (at > 0 && wordAt(draft, previousBoundary(draft, at))) at = previousBoundary(draft, at);
    return at;
  }
  int64_t end = size();
  while (at < end && wordAt(draft, at)) at = nextBoundary(draft, at);
  while (at < end && !wordAt(draft, at)) at = nextBoundary(draft, at);
  return at;
}

void editorDocument::horizontal(int64_t direction, bool extend) {
  if (!extend && hasSelection()) {
    caret = anchor = clampOffset(direction < 0 ? selectionStart() : selectionEnd());
    return;
  }
  caret = clampOffset(adjacent(direction));
  if (!extend) anchor = caret;
}

bool editorDocument::erase(int64_t direction) {
  if (!hasSelection()) caret = clampOffset(adjacent(direction));
  return replace({});
}

bool editorDocument::replace(std::string_view input) {
  std::string text = normalizeSource(input);
  int64_t lo = clampOffset(selectionStart());
  int64_t hi = clampOffset(selectionEnd());
  int64_t length = size();
  if (lo == hi && text.empty()) return false;
  auto inserted = static_cast<int64_t>(text.size());
  int64_t grown = length - (hi - lo) + inserted;
  // Never grow past the limit; shrinking an over-long draft stays possible.
  if (grown > kMaxDraftBytes && grown >= length) return false;

  draft.replace(static_cast<size_t>(lo), static_cast<size_t>(hi - lo), text);

  if (firstLineEnd > 0 && firstLineEnd >= lo) {
    if (firstLineEnd < hi || text.find('\n') != std::string::npos) {
      firstLineEnd = 0;
    } else {
      firstLineEnd += inserted - (hi - lo);
    }
  }
  caret = anchor = clampOffset(lo + inserted);
  return true;
}

lineRange editorDocument::lineBounds(int64_t line) const {
  int64_t length = size();
  if (firstLineEnd > 0 && line < 1) return {0, std::min(firstLineEnd, length)};
  int64_t start = 0;
  int64_t skip = std::max<int64_t>(line, 0);
  if (firstLineEnd > 0) {
    start = firstLineEnd + 1;
    skip = line - 1;
  }
  for (int64_t i = 0; i < skip; ++i) {
    int64_t next = behindLineFeed(draft, std::min(start, length));
    if (next < 0) return {length, length};
    start = next;
  }
  start = std::min(start, length);
  int64_t end = behindLineFeed(draft, start);
  return {start, end < 0 ? length : end - 1};
}

int64_t editorDocument::offset(int64_t line, int64_t count) const {
  lineRange bounds = lineBounds(line);
  int64_t at = bounds.start;
  for (int64_t i = 0; i < count && at < bounds.end; ++i) at = std::min(nextBoundary(draft, at), bounds.end);
  return at;
}

rowPrefix editorDocument::linePrefix(int64_t at) const {
  at = clampOffset(at);
  if (firstLineEnd > 0 && at <= firstLineEnd) return {0, draft.substr(0, static_cast<size_t>(at))};
  int64_t base = firstLineEnd > 0 ? firstLineEnd + 1 : 0;
  base = std::min(base, at);
  std::string_view part =
      std::string_view(draft).substr(static_cast<size_t>(base), static_cast<size_t>(at - base));
  auto row = static_cast<int64_t>(std::count(part.begin(), part.end(), '\n'));
  if (firstLineEnd > 0) ++row;
  size_t last = part.rfind('\n');
  if (last != std::string_view::npos) part.remove_prefix(last + 1);
  return {row, std::string(part)};
}

int64_t editorDocument::clampOffset(int64_t value) const { return std::clamp<int64_t>(value, 0, size()); }

}  // namespace quirnel::editor
