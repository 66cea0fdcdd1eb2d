// The calling thread's stack, for the fault log.
//
// Thread safety: [thread-safe]
#pragma once

#include <string>

namespace quirnel::platform {

// One line per frame, innermost first, starting with the caller of
// CallStack; names demangled where the system knows them, else module and
// offset. Never throws: "(call stack unavailable)" when it cannot be read.
std::string CallStack() noexcept;

}  // namespace quirnel::platform
