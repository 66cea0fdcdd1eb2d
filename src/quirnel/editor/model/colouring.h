// Syntax colouring: splits a draft into keyword, comment, number and string
// spans; the predeclared functions and values take the string ink, unless
// the text declares a name of the same spelling. Words and numbers are measured by the script lexer's own
// `word`, so the colouring and the compiler agree on where a token ends. Colouring never fails: text the
// compiler would reject simply stays plain.
//
// Thread safety: pure functions. [thread-safe]
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quirnel::editor {

// The colour class of a character; the painter keeps one glyph set per ink.
enum EditorInk : uint8_t {
  kInkPlain = 0,
  kInkKeyword = 1,
  kInkComment = 2,
  kInkNumber = 3,
  kInkString = 4,  // also the predeclared names, since there are no strings
};

// One coloured byte range [first, last); never kInkPlain.
struct InkSpan {
  int64_t first = 0;
  int64_t last = 0;
  EditorInk ink = kInkPlain;

  friend bool operator==(const InkSpan&, const InkSpan&) = default;
};

// The spans of `text` in increasing, non-overlapping order; gaps are plain.
std::vector<InkSpan> SourceSyntax(std::string_view text);

// The offset just behind the first `delimiter` found in `text` from `start`
// on, or the size of `text` when there is none.
int64_t ThroughDelimiter(std::string_view text, int64_t start, std::string_view delimiter);

// Whether a lower-cased word is one of the 61 coloured keywords.
bool IsKeyword(std::string_view lowered);

// Ink lookup while walking characters in increasing offset order: `index`
// starts at 0 for each walk and only moves forward.
EditorInk InkAt(const std::vector<InkSpan>& spans, size_t& index, int64_t offset);

}  // namespace quirnel::editor
