#include "platform/c_locale.h"

#include <locale.h>

#include <clocale>
#include <cstdlib>

namespace quirnel::platform {

double StrtodInCLocale(const char* text) {
  // Made once and never freed: parsing may run until the process ends.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text, nullptr, cLocale);
}

}  // namespace quirnel::platform
