#include "platform/c_locale.h"

#include <locale.h>
#include <stdlib.h>

// macOS declares the locale-taking functions in their own header.
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace quirnel::platform {

double StrtodInCLocale(const char* text, char** end) {
  // Made once and never freed: a late call from a host's exit handler still
  // finds it.
  static const locale_t kCLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (kCLocale == static_cast<locale_t>(nullptr)) {
    *end = const_cast<char*>(text);
    return 0;
  }
  return strtod_l(text, end, kCLocale);
}

}  // namespace quirnel::platform
