/*
 * Converts text between UTF-8 strings and zero-terminated UTF-16 buffers of a given size, cutting
 * on the way out whatever does not fit.
 */
#include "component/utf16_text.h"

#include <algorithm>

#include "base/utf8.h"

namespace tavrok::component {
namespace {

bool IsLeadingSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

void PutUtf16(char16_t* buffer, size_t units, std::string_view text) {
  if (buffer == nullptr || units == 0) return;
  const std::u16string encoded = base::Utf8ToUtf16(text);
  size_t keep = encoded.size();
  // Here units is at least 1, so units - 1 cannot wrap. With units 4, "ab" plus one surrogate pair
  // (4 units) is cut to 3, then to 2.
  if (keep > units - 1) {
    keep = units - 1;
    // The last kept unit would be a pair's first half without its second.
    if (keep > 0 && IsLeadingSurrogate(encoded[keep - 1])) --keep;
  }
  std::copy_n(encoded.begin(), keep, buffer);
  buffer[keep] = 0;
}

std::string TakeUtf16(const char16_t* buffer, size_t units) {
  if (buffer == nullptr) return {};
  const char16_t* end = std::find(buffer, buffer + units, char16_t{0});
  return base::Utf16ToUtf8(std::u16string_view(buffer, static_cast<size_t>(end - buffer)));
}

}  // namespace tavrok::component
