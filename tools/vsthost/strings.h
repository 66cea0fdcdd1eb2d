// Texts of the binary interface: fixed byte fields and 128-unit UTF-16 fields.
//
// [thread-safe] Pure functions; they allocate.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vst3/abi/types.h"

namespace vsthost {

namespace abi = tavrok::vst3::abi;

// The bytes of a fixed field up to its first zero byte, or the whole field
// when the plug-in filled it without one.
std::string FromFixedChars(const char* field, std::size_t size);

template <std::size_t kN>
std::string FromFixedChars(const char (&field)[kN]) {
  return FromFixedChars(field, kN);
}

// A UTF-16 field up to its first zero unit (at most 128 units) as UTF-8;
// unpaired surrogates become U+FFFD.
std::string FromString128(const abi::char16* text);

// Writes `text` as UTF-16 into the field, cut to 127 units without splitting
// a surrogate pair, and terminated by a zero unit.
void ToString128(std::string_view text, abi::String128& field);

}  // namespace vsthost
