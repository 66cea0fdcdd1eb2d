// Decimal numbers read the same way whatever locale the process runs in (a
// host may have set one with a comma as decimal point).
//
// [thread-safe] Allocates; not for the audio thread.
#pragma once

#include <string_view>

namespace base {

// Reads the whole of `text` as the C library's strtod does in the "C" locale:
// correctly rounded, underflow to a subnormal or zero, overflow to an
// infinity. False, with `value` unspecified, when strtod would stop before
// the end. Callers check the form they accept first: strtod also takes
// leading blanks, a plus sign, hexadecimal digits, "inf" and "nan".
bool ReadCLocaleDouble(std::string_view text, double& value);

}  // namespace base
