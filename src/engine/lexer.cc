#include "engine/lexer.h"

#include <algorithm>

#include "base/format.h"
#include "base/utf8.h"

namespace quirnel {
namespace {

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }
bool isLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_'; }
bool isBlank(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// The one-byte symbols that stand alone whatever follows them.
bool isSingleSymbol(uint8_t b) {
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

std::string lowerCopy(std::string_view bytes) {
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
base::Error unsupportedCharacter(std::string_view text, int64_t at, int64_t line, int64_t column) {
  const auto b = static_cast<uint8_t>(text[static_cast<size_t>(at)]);
  if (b >= 0x80) {
    const base::DecodedRune rune = base::DecodeUtf8(text, static_cast<size_t>(at));
    if (rune.valid && rune.length > 1) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string hex;
      for (uint32_t rest = rune.codePoint; rest != 0 || hex.size() < 4; rest >>= 4)
        hex.insert(hex.begin(), kHex[rest & 0xF]);
      return base::Errorf("%d:%d: unsupported character %q (U+%s)", line, column, rune.codePoint, hex);
    }
  }
  return base::Errorf("%d:%d: unsupported character %q", line, column, static_cast<uint32_t>(b));
}

}  // namespace

uint8_t lexer::peek(int64_t ahead) const {
  int64_t at = position + ahead;
  return at < static_cast<int64_t>(text.size()) ? static_cast<uint8_t>(text[static_cast<size_t>(at)]) : 0;
}

bool lexer::startsWith(std::string_view prefix) const {
  return text.substr(static_cast<size_t>(position)).starts_with(prefix);
}

void lexer::consume() {
  if (text[static_cast<size_t>(position)] == '\n') {
    ++line;
    column = 1;
  } else {
    ++column;
  }
  ++position;
}

std::string_view lexer::spelling(const token& tok) const {
  const size_t size = std::min(tok.text.size(), static_cast<size_t>(position));
  return text.substr(static_cast<size_t>(position) - size, size);
}

tokenResult lexer::next() {
  for (;;) {
    if (atEnd()) return {token{std::string(kEndToken), line, column}, {}};
    uint8_t b = peek();
    if (isBlank(b)) {
      consume();
      continue;
    }
    if (startsWith("//")) {
      while (!atEnd() && peek() != '\n') consume();
      continue;
    }
    if (b == '{' || startsWith("(*")) {
      std::string_view closing = b == '{' ? "}" : "*)";
      int64_t startLine = line;
      int64_t startColumn = column;
      for (size_t i = b == '{' ? 1 : 2; i > 0; --i) consume();
      while (!atEnd() && !startsWith(closing)) consume();
      if (atEnd())
        return {token{{}, startLine, startColumn},
                base::Errorf("%d:%d: unfinished comment", startLine, startColumn)};
      for (size_t i = closing.size(); i > 0; --i) consume();
      continue;
    }
    return word();
  }
}

tokenResult lexer::word() {
  int64_t startLine = line;
  int64_t startColumn = column;
  int64_t start = position;
  uint8_t b = peek();
  consume();
  if (isDigit(b)) {
    while (!atEnd() && isDigit(peek())) consume();
    if (!atEnd() && peek() == '.' && !startsWith("..")) {
      consume();
      while (!atEnd() && isDigit(peek())) consume();
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
      consume();
      if (!atEnd() && (peek() == '+' || peek() == '-')) consume();
      while (!atEnd() && isDigit(peek())) consume();
    }
  } else if (isLetter(b)) {
    while (!atEnd() && (isLetter(peek()) || isDigit(peek()))) consume();
  } else if (b == ':' || b == '<' || b == '>' || b == '.') {
    if (!atEnd()) {
      uint8_t n = peek();
      bool pair = (b == '.' && n == '.') || (b != '.' && n == '=') || (b == '<' && n == '>');
      if (pair) consume();
    }
  } else if (b == '\'' && texts) {
    for (;;) {
      if (atEnd() || peek() == '\n') {
        return {token{{}, startLine, startColumn},
                base::Errorf("%d:%d: unfinished text", startLine, startColumn)};
      }
      consume();
      if (text[static_cast<size_t>(position - 1)] != '\'') continue;
      if (atEnd() || peek() != '\'') break;
      consume();
    }
  } else if (!isSingleSymbol(b)) {
    return {token{{}, startLine, startColumn}, unsupportedCharacter(text, start, startLine, startColumn)};
  }
  std::string_view bytes = text.substr(static_cast<size_t>(start), static_cast<size_t>(position - start));
  return {token{lowerCopy(bytes), startLine, startColumn}, {}};
}

}  // namespace quirnel
