/*
 * Turns a plug-in ID into a class identifier, leaving the empty-ID check to a separate call.
 */
#include "framework/plugin/info.h"

#include "framework/plugin/md5.h"

namespace tavrok::plugin {

base::Error Info::ValidateUid() const {
  if (id.empty()) return base::Error::New("plugin ID cannot be empty");
  return {};
}

std::array<uint8_t, 16> Info::GenerateDeterministicUid() const {
  std::array<uint8_t, 16> uid = Md5Digest(id);
  // Keeps the low nibble: 0xAB becomes 0x4B.
  uid[6] = static_cast<uint8_t>((uid[6] & 0x0F) | 0x40);
  uid[8] = static_cast<uint8_t>((uid[8] & 0x3F) | 0x80);
  return uid;
}

}  // namespace tavrok::plugin
