// The MD5 message digest (RFC 1321). Used only to derive stable class
// identifiers from names, never for anything that needs secrecy.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavrok::plugin {

std::array<uint8_t, 16> Md5Digest(std::string_view bytes);

}  // namespace tavrok::plugin
