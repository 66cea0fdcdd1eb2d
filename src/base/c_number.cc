/*
 * Converts a view to a double through a terminated copy, then checks that the conversion consumed
 * every byte.
 */
#include "base/c_number.h"

#include <string>

#include "platform/c_locale.h"

namespace base {

bool ReadCLocaleDouble(std::string_view text, double& value) {
  const std::string terminated(text);
  char* end = nullptr;
  value = quirnel::platform::StrtodInCLocale(terminated.c_str(), &end);
  return !terminated.empty() && end == terminated.c_str() + terminated.size();
}

}  // namespace base
