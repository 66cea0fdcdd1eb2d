/*
 * Converts between the interface's fixed-size text fields and std::string, with the field size,
 * not a terminator, as the final bound.
 */
#include "vsthost/strings.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"

namespace vsthost {

std::string FromFixedChars(const char* field, std::size_t size) {
  const void* zero = std::memchr(field, 0, size);
  const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : size;
  return std::string(field, length);
}

std::string FromString128(const abi::char16* text) {
  std::size_t length = 0;
  while (length < 128 && text[length] != 0) ++length;
  return base::Utf16ToUtf8(std::u16string_view(text, length));
}

void ToString128(std::string_view text, abi::String128& field) {
  const std::u16string units = base::Utf8ToUtf16(text);
  std::size_t keep = std::min<std::size_t>(units.size(), 127);
  // A high surrogate at the cut has lost its partner: with a pair at units 126 and 127, keep drops
  // to 126.
  if (keep < units.size() && keep > 0 && units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;
  std::copy_n(units.begin(), keep, field);
  // Clears at least one unit, since keep never exceeds 127, and overwrites leftovers from longer
  // text.
  std::fill(field + keep, field + 128, u'\0');
}

}  // namespace vsthost
