// Texts toward and from the host: zero-terminated UTF-16 buffers of a fixed
// number of units (String128 everywhere in the host's interfaces).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrok::component {

inline constexpr size_t kString128Units = 128;

// Writes `text` (UTF-8) as UTF-16 into `buffer` of `units` units: at most
// units-1 units and a terminating zero, one unit fewer when cutting would
// split a surrogate pair. Nothing is written when `buffer` is null or
// `units` is 0. [thread-safe] Allocates.
void PutUtf16(char16_t* buffer, size_t units, std::string_view text);
inline void PutUtf16(char16_t* buffer, std::string_view text) { PutUtf16(buffer, kString128Units, text); }

// Reads the units up to the first zero unit or the end of the buffer and
// decodes them; unpaired surrogates become U+FFFD. A null buffer reads as
// empty. [thread-safe] Allocates.
std::string TakeUtf16(const char16_t* buffer, size_t units = kString128Units);

}  // namespace tavrok::component
