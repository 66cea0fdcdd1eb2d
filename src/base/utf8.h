// UTF-8 decoding and encoding, and UTF-16 conversion toward hosts.
//
// Thread safety: pure functions. The UTF-16 helpers allocate; the decoders do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

struct DecodedRune {
  uint32_t code_point = 0;
  size_t length = 1;   // bytes consumed; 1 for an invalid byte
  bool valid = false;  // false for a malformed or truncated sequence
};

// Decodes the UTF-8 sequence starting at `offset` (which must be inside `text`).
// Overlong forms, surrogates and values above U+10FFFF are invalid.
DecodedRune DecodeUtf8(std::string_view text, size_t offset);
void AppendUtf8(std::string& out, uint32_t code_point);

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace base
