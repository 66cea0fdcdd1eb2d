#include "platform/c_locale.h"

#include <locale.h>
#include <stdlib.h>

namespace quirnel::platform {

double StrtodInCLocale(const char* text, char** end) {
  // Made once and never freed: a late call from a host's exit handler still
  // finds it.
  static const _locale_t kCLocale = _create_locale(LC_ALL, "C");
  if (kCLocale == nullptr) {
    *end = const_cast<char*>(text);
    return 0;
  }
  return _strtod_l(text, end, kCLocale);
}

}  // namespace quirnel::platform
