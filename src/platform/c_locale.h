// Number conversion that ignores the process locale (a host may have set one
// with a comma as decimal point).
//
// Thread safety: [thread-safe]
#pragma once

namespace quirnel::platform {

// strtod of the NUL-terminated `text` in the "C" locale: the nearest double,
// infinity on overflow, zero or a subnormal on underflow; `end` gets where
// the number stopped (`text` itself when nothing was read, or when the
// system cannot give the C locale).
double StrtodInCLocale(const char* text, char** end);

}  // namespace quirnel::platform
