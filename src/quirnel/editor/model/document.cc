/*
 * Edits a draft addressed by byte offsets, whose line ends become line feeds on the way in. Caret
 * and anchor bound the selection in either order and are clamped before they index the text. Erase
 * widens an empty selection by one character and leaves the removal to Replace, while IndentLines
 * rebuilds whole lines found through LinePrefix and LineBounds. Rows are counted afresh from the
 * start of the draft on each call, so an edit has no line table to update.
 */
#include "quirnel/editor/model/document.h"

#include <algorithm>

#include "base/utf8.h"
#include "quirnel/editor/model/word_chars.h"

namespace quirnel::editor {
namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The start of the character that ends at `offset`. Only a valid sequence
// whose length reaches exactly `offset` counts as one character; any other
// byte before `offset` is a character of its own, as forward stepping sees it.
int64_t PreviousBoundary(std::string_view text, int64_t offset) {
  if (offset <= 0) return 0;
  // A UTF-8 sequence has at most four bytes. For a two-byte character ending at 2, back = 1 meets
  // a continuation byte and back = 2 the lead byte with length 2, so the answer is 0.
  for (int64_t back = 1; back <= 4 && back <= offset; ++back) {
    auto byte = static_cast<uint8_t>(text[static_cast<size_t>(offset - back)]);
    if (IsContinuation(byte)) continue;
    base::DecodedRune rune = base::DecodeUtf8(text, static_cast<size_t>(offset - back));
    if (rune.valid && static_cast<int64_t>(rune.length) == back) return offset - back;
    break;
  }
  return offset - 1;
}

int64_t NextBoundary(std::string_view text, int64_t offset) {
  auto size = static_cast<int64_t>(text.size());
  if (offset >= size) return size;
  // The loops in AdjacentWord and Offset advance through this, so the decoded length must be at
  // least 1 even for an invalid byte.
  return offset + static_cast<int64_t>(base::DecodeUtf8(text, static_cast<size_t>(offset)).length);
}

// Whether the character starting at `offset` is a word character; an
// invalid byte is not.
bool WordAt(std::string_view text, int64_t offset) {
  base::DecodedRune rune = base::DecodeUtf8(text, static_cast<size_t>(offset));
  return rune.valid && IsWordCodePoint(rune.code_point);
}

// The offset just behind the next line feed at or after `from`, or -1.
int64_t BehindLineFeed(std::string_view text, int64_t from) {
  size_t found = text.find('\n', static_cast<size_t>(from));
  return found == std::string_view::npos ? -1 : static_cast<int64_t>(found) + 1;
}

}  // namespace

std::string NormalizeSource(std::string_view text) {
  std::string out;
  // The output is never longer than the input, so one reservation is enough.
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

std::string SourceOnAttach(std::string_view source) {
  return source.empty() ? std::string(kDefaultScript) : NormalizeSource(source);
}

// An empty source becomes the default script here, whereas Reset with empty text leaves the draft
// empty. Reset normalizes a second time, which changes nothing in normalized text.
void EditorDocument::Attach(std::string_view source) { Reset(SourceOnAttach(source)); }

void EditorDocument::Reset(std::string_view text) {
  draft = NormalizeSource(text);
  caret = anchor = 0;
}

int64_t EditorDocument::SelectionStart() const { return std::min(caret, anchor); }
int64_t EditorDocument::SelectionEnd() const { return std::max(caret, anchor); }

std::string EditorDocument::Selected() const {
  int64_t lo = ClampOffset(SelectionStart());
  int64_t hi = ClampOffset(SelectionEnd());
  return draft.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
}

int64_t EditorDocument::Adjacent(int64_t direction) const {
  int64_t at = ClampOffset(caret);
  return direction < 0 ? PreviousBoundary(draft, at) : NextBoundary(draft, at);
}

int64_t EditorDocument::AdjacentWord(int64_t direction) const {
  int64_t at = ClampOffset(caret);
  // Backward skips the gap and then the word, landing on a word's start; forward skips the word
  // and then the gap, landing on the next word's start or the end of the draft.
  if (direction < 0) {
    while (at > 0 && !WordAt(draft, PreviousBoundary(draft, at))) at = PreviousBoundary(draft, at);
    while (at > 0 && WordAt(draft, PreviousBoundary(draft, at))) at = PreviousBoundary(draft, at);
    return at;
  }
  int64_t end = size();
  while (at < end && WordAt(draft, at)) at = NextBoundary(draft, at);
  while (at < end && !WordAt(draft, at)) at = NextBoundary(draft, at);
  return at;
}

void EditorDocument::Horizontal(int64_t direction, bool extend) {
  // Without extending, a selection collapses to its edge on the side of travel, and the caret
  // takes no further step.
  if (!extend && HasSelection()) {
    caret = anchor = ClampOffset(direction < 0 ? SelectionStart() : SelectionEnd());
    return;
  }
  caret = ClampOffset(Adjacent(direction));
  if (!extend) anchor = caret;
}

bool EditorDocument::Erase(int64_t direction) {
  // The anchor stays put, so the character stepped over becomes the selection that Replace
  // removes. At either end of the draft the caret cannot move, the range stays empty and Replace
  // returns false.
  if (!HasSelection()) caret = ClampOffset(Adjacent(direction));
  return Replace({});
}

// Predicts the size refusal in Replace without changing the draft; both tests must stay the same.
bool EditorDocument::Outgrows(std::string_view input) const {
  const int64_t length = size();
  const int64_t grown = length - (ClampOffset(SelectionEnd()) - ClampOffset(SelectionStart())) +
                        static_cast<int64_t>(NormalizeSource(input).size());
  return grown > kMaxDraftBytes && grown >= length;
}

bool EditorDocument::Replace(std::string_view input) {
  std::string text = NormalizeSource(input);
  int64_t lo = ClampOffset(SelectionStart());
  int64_t hi = ClampOffset(SelectionEnd());
  int64_t length = size();
  if (lo == hi && text.empty()) return false;
  auto inserted = static_cast<int64_t>(text.size());
  int64_t grown = length - (hi - lo) + inserted;
  // Never grow past the limit; shrinking an over-long draft stays possible.
  if (grown > kMaxDraftBytes && grown >= length) return false;

  draft.replace(static_cast<size_t>(lo), static_cast<size_t>(hi - lo), text);
  // Clamped after the draft has changed, because ClampOffset measures against the new size.
  caret = anchor = ClampOffset(lo + inserted);
  return true;
}

EditorDocument::IndentOutcome EditorDocument::IndentLines(bool outdent) {
  const int64_t lo = ClampOffset(SelectionStart());
  const int64_t hi = ClampOffset(SelectionEnd());
  const int64_t first = LinePrefix(lo).row;
  // In "a\nb\n" with 0 to 2 selected, the end lies on row 1 with an empty prefix, so the last row
  // drops to 0 and just "a" moves.
  RowPrefix last = LinePrefix(hi);
  // A selection of whole lines usually ends at the start of the next one,
  // which the user does not mean to move.
  if (hi > lo && last.prefix.empty() && last.row > first) --last.row;
  const int64_t start = LineBounds(first).start;
  const int64_t end = LineBounds(last.row).end;
  std::string block;
  for (int64_t line = first; line <= last.row; ++line) {
    const LineRange r = LineBounds(line);
    std::string_view text =
        std::string_view(draft).substr(static_cast<size_t>(r.start), static_cast<size_t>(r.end - r.start));
    if (!outdent) {
      // An empty line stays empty: a tab there is invisible clutter.
      if (!text.empty()) block += '\t';
    } else if (!text.empty() && text[0] == '\t') {
      text.remove_prefix(1);
    } else {
      size_t spaces = 0;
      while (spaces < static_cast<size_t>(kTabSpaces) && spaces < text.size() && text[spaces] == ' ')
        ++spaces;
      text.remove_prefix(spaces);
    }
    block += text;
    // LineBounds leaves out the line feed, so it is put back between lines; the one behind the
    // last line lies outside the replaced range.
    if (line < last.row) block += '\n';
  }
  std::string_view old =
      std::string_view(draft).substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  // Nothing to indent or outdent, as on an empty line: returning here keeps the caret and
  // selection as they were.
  if (block == old) return kIndentUnchanged;
  const int64_t grown = size() - (end - start) + static_cast<int64_t>(block.size());
  if (grown > kMaxDraftBytes && grown >= size()) return kIndentTooLarge;
  draft.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), block);
  // The rebuilt lines end up selected, even if there was just a caret before.
  anchor = start;
  caret = start + static_cast<int64_t>(block.size());
  return kIndented;
}

bool EditorDocument::MatchesAt(std::string_view query, int64_t at) const {
  // The last test keeps the whole query inside the draft, so the loop below needs no bounds check
  // of its own.
  if (query.empty() || at < 0 || at > size() - static_cast<int64_t>(query.size())) return false;
  for (size_t i = 0; i < query.size(); ++i) {
    if (FoldAscii(draft[static_cast<size_t>(at) + i]) != FoldAscii(query[i])) return false;
  }
  return true;
}

int64_t EditorDocument::Find(std::string_view query, int64_t from, bool forward) const {
  // The last offset where the query still fits; negative when it is longer than the draft.
  const int64_t last = size() - static_cast<int64_t>(query.size());
  if (query.empty() || last < 0) return -1;
  from = ClampOffset(from);
  if (forward) {
    for (int64_t at = from; at <= last; ++at)
      if (MatchesAt(query, at)) return at;
    // Wraps to the offsets not yet tried. For "abc" in "abcabc" from 4, the last fit is 3, so the
    // first loop is skipped and this one finds 0.
    for (int64_t at = 0; at < std::min(from, last + 1); ++at)
      if (MatchesAt(query, at)) return at;
    return -1;
  }
  // Starts one before `from`, so a match at `from` itself is found last, after wrapping. From 0
  // the loop is skipped and the search begins at the end.
  for (int64_t at = std::min(from - 1, last); at >= 0; --at)
    if (MatchesAt(query, at)) return at;
  for (int64_t at = last; at >= from && at >= 0; --at)
    if (MatchesAt(query, at)) return at;
  return -1;
}

LineRange EditorDocument::LineBounds(int64_t line) const {
  int64_t length = size();
  int64_t start = 0;
  const int64_t skip = std::max<int64_t>(line, 0);
  for (int64_t i = 0; i < skip; ++i) {
    int64_t next = BehindLineFeed(draft, std::min(start, length));
    if (next < 0) return {length, length};
    start = next;
  }
  start = std::min(start, length);
  int64_t end = BehindLineFeed(draft, start);
  return {start, end < 0 ? length : end - 1};
}

int64_t EditorDocument::Offset(int64_t line, int64_t count) const {
  LineRange bounds = LineBounds(line);
  int64_t at = bounds.start;
  // Counts characters, not bytes, and stops at the line's end, so a count too large for a short
  // line never runs into the next.
  for (int64_t i = 0; i < count && at < bounds.end; ++i) at = std::min(NextBoundary(draft, at), bounds.end);
  return at;
}

// The row is the number of line feeds before the offset: in "ab\ncd", offset 4 gives row 1 and
// prefix "c".
RowPrefix EditorDocument::LinePrefix(int64_t at) const {
  at = ClampOffset(at);
  std::string_view part = std::string_view(draft).substr(0, static_cast<size_t>(at));
  auto row = static_cast<int64_t>(std::count(part.begin(), part.end(), '\n'));
  size_t last = part.rfind('\n');
  if (last != std::string_view::npos) part.remove_prefix(last + 1);
  return {row, std::string(part)};
}

int64_t EditorDocument::ClampOffset(int64_t value) const { return std::clamp<int64_t>(value, 0, size()); }

}  // namespace quirnel::editor
