// The script lexer: cuts script text into lower-cased tokens, one byte per
// step, with positions in bytes (1-based lines and columns).
//
// Thread safety: a lexer belongs to one thread; it borrows the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quirnel {

// One token: its lower-cased text and the position of its first byte.
// The end of the text is the token "<end>".
struct Token {
  std::string text;
  int64_t line = 0;
  int64_t column = 0;
};

// A token or the lexer error that stopped scanning (the text is then empty).
struct TokenResult {
  Token tok;
  base::Error err;
};

inline constexpr std::string_view kEndToken = "<end>";

struct Lexer {
  std::string_view text;
  int64_t position = 0;
  int64_t line = 1;
  int64_t column = 1;
  // Whether a quote opens a text ('Hz', with '' for a quote inside), as in a
  // parameter declaration; elsewhere a quote is an unsupported character.
  bool texts = false;

  explicit Lexer(std::string_view source) : text(source) {}

  // The next token after blanks and comments; "<end>" (repeatedly) at the end.
  TokenResult Next();
  // The bytes of the token that ends at the current position, as written
  // (not lower-cased): the declared spelling of the token just read.
  std::string_view Spelling(const Token& tok) const;
  // Exactly one token starting at the current position, without skipping.
  // The caller guarantees a byte is left that is not blank and opens no comment.
  TokenResult Word();

 private:
  bool AtEnd() const { return position >= static_cast<int64_t>(text.size()); }
  uint8_t Peek(int64_t ahead = 0) const;
  bool StartsWith(std::string_view prefix) const;
  void Consume();
};

}  // namespace quirnel
