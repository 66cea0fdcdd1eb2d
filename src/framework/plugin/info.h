// How a plug-in class describes itself to hosts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/error.h"

namespace tavrok::plugin {

struct Info {
  std::string id;  // stable reverse-domain identifier; never empty
  std::string name;
  std::string version;
  std::string vendor;
  std::string category;  // VST3 sub-category, such as "Fx|Tools"

  // "plugin ID cannot be empty" when ID is empty.
  base::Error ValidateUid() const;
  // The class identifier: the MD5 digest of ID with the version-4 and
  // variant bits of a UUID set, so equal IDs give equal identifiers in
  // every build.
  std::array<uint8_t, 16> GenerateDeterministicUid() const;
};

}  // namespace tavrok::plugin
