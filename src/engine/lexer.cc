#include "engine/lexer.h"

#include <algorithm>

#include "base/format.h"
#include "base/utf8.h"

namespace quirnel {
namespace {

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
bool IsLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_'; }
bool IsBlank(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// The one-byte symbols that stand alone whatever follows them.
bool IsSingleSymbol(uint8_t b) {
  switch (b) {
    case ';':
    case ',':
    case '(':
    case ')':
    case '[':
    case ']':
    case '+':
    case '-':
    case '*':
    case '/':
    case '=':
    case ' ': return true;
    default: return false;
  }
}

std::string LowerCopy(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The error for a byte that starts no token. A byte below 0x80, or one that
// begins no valid UTF-8 sequence, is shown as the character whose code point
// equals the byte, as always. A byte that begins a UTF-8 sequence (é, €, a
// typographic quote pasted from elsewhere) is shown as the whole character
// with its code point: the character for a terminal, the code point for a
// display that cannot draw it (the editor's glyphs are ASCII), and not as
// the character of its first byte alone, which named a character the script
// does not contain.
base::Error UnsupportedCharacter(std::string_view text, int64_t at, int64_t line, int64_t column) {
  const auto b = static_cast<uint8_t>(text[static_cast<size_t>(at)]);
  if (b >= 0x80) {
    const base::DecodedRune rune = base::DecodeUtf8(text, static_cast<size_t>(at));
    if (rune.valid && rune.length > 1) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string hex;
      for (uint32_t rest = rune.code_point; rest != 0 || hex.size() < 4; rest >>= 4)
        hex.insert(hex.begin(), kHex[rest & 0xF]);
      return base::Errorf("%d:%d: unsupported character %q (U+%s)", line, column, rune.code_point, hex);
    }
  }
  return base::Errorf("%d:%d: unsupported character %q", line, column, static_cast<uint32_t>(b));
}

}  // namespace

uint8_t Lexer::Peek(int64_t ahead) const {
  int64_t at = position + ahead;
  return at < static_cast<int64_t>(text.size()) ? static_cast<uint8_t>(text[static_cast<size_t>(at)]) : 0;
}

bool Lexer::StartsWith(std::string_view prefix) const {
  return text.substr(static_cast<size_t>(position)).starts_with(prefix);
}

void Lexer::Consume() {
  if (text[static_cast<size_t>(position)] == '\n') {
    ++line;
    column = 1;
  } else {
    ++column;
  }
  ++position;
}

std::string_view Lexer::Spelling(const Token& tok) const {
  const size_t size = std::min(tok.text.size(), static_cast<size_t>(position));
  return text.substr(static_cast<size_t>(position) - size, size);
}

TokenResult Lexer::Next() {
  for (;;) {
    if (AtEnd()) return {Token{std::string(kEndToken), line, column}, {}};
    uint8_t b = Peek();
    if (IsBlank(b)) {
      Consume();
      continue;
    }
    if (StartsWith("//")) {
      while (!AtEnd() && Peek() != '\n') Consume();
      continue;
    }
    if (b == '{' || StartsWith("(*")) {
      std::string_view closing = b == '{' ? "}" : "*)";
      int64_t start_line = line;
      int64_t start_column = column;
      for (size_t i = b == '{' ? 1 : 2; i > 0; --i) Consume();
      while (!AtEnd() && !StartsWith(closing)) Consume();
      if (AtEnd())
        return {Token{{}, start_line, start_column},
                base::Errorf("%d:%d: unfinished comment", start_line, start_column)};
      for (size_t i = closing.size(); i > 0; --i) Consume();
      continue;
    }
    return Word();
  }
}

TokenResult Lexer::Word() {
  int64_t start_line = line;
  int64_t start_column = column;
  int64_t start = position;
  uint8_t b = Peek();
  Consume();
  if (IsDigit(b)) {
    while (!AtEnd() && IsDigit(Peek())) Consume();
    if (!AtEnd() && Peek() == '.' && !StartsWith("..")) {
      Consume();
      while (!AtEnd() && IsDigit(Peek())) Consume();
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      Consume();
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) Consume();
      while (!AtEnd() && IsDigit(Peek())) Consume();
    }
  } else if (IsLetter(b)) {
    while (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek()))) Consume();
  } else if (b == ':' || b == '<' || b == '>' || b == '.') {
    if (!AtEnd()) {
      uint8_t n = Peek();
      bool pair = (b == '.' && n == '.') || (b != '.' && n == '=') || (b == '<' && n == '>');
      if (pair) Consume();
    }
  } else if (b == '\'' && texts) {
    for (;;) {
      if (AtEnd() || Peek() == '\n') {
        return {Token{{}, start_line, start_column},
                base::Errorf("%d:%d: unfinished text", start_line, start_column)};
      }
      Consume();
      if (text[static_cast<size_t>(position - 1)] != '\'') continue;
      if (AtEnd() || Peek() != '\'') break;
      Consume();
    }
  } else if (!IsSingleSymbol(b)) {
    return {Token{{}, start_line, start_column}, UnsupportedCharacter(text, start, start_line, start_column)};
  }
  std::string_view bytes = text.substr(static_cast<size_t>(start), static_cast<size_t>(position - start));
  return {Token{LowerCopy(bytes), start_line, start_column}, {}};
}

}  // namespace quirnel
