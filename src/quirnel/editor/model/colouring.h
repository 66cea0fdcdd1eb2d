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
enum editorInk : uint8_t {
  inkPlain = 0,
  inkKeyword = 1,
  inkComment = 2,
  inkNumber = 3,
  inkString = 4,  // also the predeclared names, since there are no strings
};

// One coloured byte range [first, last); never inkPlain.
struct inkSpan {
  int64_t first = 0;
  int64_t last = 0;
  editorInk ink = inkPlain;

  friend bool operator==(const inkSpan&, const inkSpan&) = default;
};

// The spans of `text` in increasing, non-overlapping order; gaps are plain.
std::vector<inkSpan> sourceSyntax(std::string_view text);

// The offset just behind the first `delimiter` found in `text` from `start`
// on, or the size of `text` when there is none.
int64_t throughDelimiter(std::string_view text, int64_t start, std::string_view delimiter);

// Whether a lower-cased word is one of the 61 coloured keywords.
bool isKeyword(std::string_view lowered);

// Ink lookup while walking characters in increasing offset order: `index`
// starts at 0 for each walk and only moves forward.
editorInk inkAt(const std::vector<inkSpan>& spans, size_t& index, int64_t offset);

}  // namespace quirnel::editor
