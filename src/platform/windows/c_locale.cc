#include "platform/c_locale.h"

#include <locale.h>
#include <stdlib.h>

namespace quirnel::platform {

double StrtodInCLocale(const char* text) {
  // Made once and never freed: parsing may run until the process ends.
  static const _locale_t cLocale = _create_locale(LC_ALL, "C");
  return _strtod_l(text, nullptr, cLocale);
}

}  // namespace quirnel::platform
