// The editor document: the draft being edited, the caret and the selection
// anchor, and the editing and navigation steps that keys, pointer and file
// actions are built from. Offsets are bytes into the UTF-8 draft; movement
// steps whole UTF-8 sequences (an invalid byte is one character). Line
// endings inside the draft are always single line feeds, and every line feed
// ends a row: the editor opens on a compiled script exactly as it was
// compiled, line by line.
//
// Thread safety: a document belongs to the main thread. [main-thread]
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quirnel/default_script.h"

namespace quirnel::editor {

// The largest draft an edit may produce, the same limit as script files and
// the state chunk.
inline constexpr int64_t kMaxDraftBytes = 131072;

// The most leading spaces one outdent takes, a tab's width.
inline constexpr int64_t kTabSpaces = 8;

// The text a new editor shows when no script is compiled.
using quirnel::kDefaultScript;

// Carriage return + line feed pairs, then lone carriage returns, become line
// feeds. Nothing else changes.
std::string NormalizeSource(std::string_view text);

// The text shown when the editor opens on `source`: the default script for
// an empty source, else the normalised source, every line as it was.
std::string SourceOnAttach(std::string_view source);

// A byte range [start, end) of the draft.
struct LineRange {
  int64_t start = 0;
  int64_t end = 0;

  friend bool operator==(const LineRange&, const LineRange&) = default;
};

// The row that holds an offset and the row's text up to that offset.
struct RowPrefix {
  int64_t row = 0;
  std::string prefix;

  friend bool operator==(const RowPrefix&, const RowPrefix&) = default;
};

// Every operation that sets `caret` or `anchor` clamps into 0..draft size.
struct EditorDocument {
  std::string draft;
  int64_t caret = 0;
  int64_t anchor = 0;

  // Opens the document on a processor's source (empty: the default script).
  // Caret at 0.
  void Attach(std::string_view source);
  // Replaces the draft by the normalised text, caret at 0.
  void Reset(std::string_view text);

  // Selection bounds: lo = min(caret, anchor), hi = max(caret, anchor).
  int64_t SelectionStart() const;
  int64_t SelectionEnd() const;
  bool HasSelection() const { return caret != anchor; }
  // The selected bytes; empty without a selection.
  std::string Selected() const;

  // The offset one character before (direction < 0) or after (>= 0) the
  // caret; the caret itself at the start or end.
  int64_t Adjacent(int64_t direction) const;
  // The start of the previous word (direction < 0), or the start of the
  // next word / the end (>= 0). Word characters: underscore, Unicode
  // letters and decimal digits.
  int64_t AdjacentWord(int64_t direction) const;
  // Left/Right arrow: without `extend` a selection collapses to its start
  // (left) or end (right); otherwise one character, the anchor following
  // unless `extend`.
  void Horizontal(int64_t direction, bool extend);

  // Backspace (direction < 0) or Delete: the selection, else one character.
  // Returns whether the text changed.
  bool Erase(int64_t direction);
  // Replaces the selection by the normalised `text`. Refuses (false) an
  // empty no-op and any edit that would grow the draft beyond
  // kMaxDraftBytes; an edit that shortens an over-long draft is allowed.
  bool Replace(std::string_view text);
  // Whether Replace(text) would refuse it for growing the draft beyond
  // kMaxDraftBytes.
  bool Outgrows(std::string_view text) const;

  // Tab on a selection, Shift+Tab anywhere: puts a tab before (or, with
  // `outdent`, takes one tab or up to eight leading spaces from) every line
  // the selection touches; a selection ending at the start of a line leaves
  // that line alone. Without a selection Shift+Tab outdents the caret's line.
  // The touched lines end up selected whole. Refuses an edit that changes
  // nothing or would grow the draft beyond kMaxDraftBytes.
  enum IndentOutcome : uint8_t { kIndented, kIndentUnchanged, kIndentTooLarge };
  IndentOutcome IndentLines(bool outdent);

  // Whether `query` (not empty) matches at `at`; ASCII letters match either
  // case, as the language's names do.
  bool MatchesAt(std::string_view query, int64_t at) const;
  // The start of the first match of `query` at or after `from` (forward),
  // else of the last match starting before `from`, wrapping around the
  // draft's end; -1 without any match.
  int64_t Find(std::string_view query, int64_t from, bool forward) const;

  // The bytes of a line without its line feed; [size, size] beyond the last.
  LineRange LineBounds(int64_t line) const;
  // The offset `count` characters into `line`, never past its end; a
  // negative count counts as 0.
  int64_t Offset(int64_t line, int64_t count) const;
  // The row holding `offset` and the text from the row's start to it.
  RowPrefix LinePrefix(int64_t offset) const;

  // `value` clamped into 0..draft size.
  int64_t ClampOffset(int64_t value) const;
  int64_t size() const { return static_cast<int64_t>(draft.size()); }
};

}  // namespace quirnel::editor
