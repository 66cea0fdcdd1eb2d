#include "base/c_number.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

// macOS declares the locale-taking functions in their own header.
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace base {

bool ReadCLocaleDouble(std::string_view text, double& value) {
  // Made once and never freed: a late call from a host's exit handler still
  // finds it.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (cLocale == static_cast<locale_t>(nullptr)) return false;
  const std::string terminated(text);
  char* end = nullptr;
  value = strtod_l(terminated.c_str(), &end, cLocale);
  return !terminated.empty() && end == terminated.c_str() + terminated.size();
}

}  // namespace base
