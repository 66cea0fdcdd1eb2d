// The fault guard around every entry from a host or a window system: a fault
// (a C++ exception) that ends a call early is caught at the boundary, written
// to standard error as one line naming who caught it and where, followed by
// the call stack, and turned into a neutral answer, so that nothing unwinds
// into the caller.
//
// A fault discards the rest of the operation; whatever the core changed
// before it stays changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Writes "%s: panic in %s: %v\n%s\n" (source, entry, cause, call stack) to
// standard error; `source` names the library that caught the fault
// ("tavrok", "x11", ...). Never throws. [thread-safe]
void LogFault(std::string_view source, std::string_view entry, std::string_view cause) noexcept;

// The text of the exception being handled: its what() text, or a fixed text
// for an exception that is not a standard one. Only valid inside a catch
// block. [thread-safe]
std::string CurrentFaultText() noexcept;

// Runs `body`, the program's side of the caller's call `entry` (such as
// "IAudioProcessor.process"); after a fault, logs it and answers
// `fault_answer`. [thread-safe]
template <class R, class Body>
R GuardEntry(std::string_view source, std::string_view entry, R fault_answer, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    LogFault(source, entry, CurrentFaultText());
    return fault_answer;
  }
}

// The same for a call that answers nothing. [thread-safe]
template <class Body>
void GuardEntry(std::string_view source, std::string_view entry, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    LogFault(source, entry, CurrentFaultText());
  }
}

}  // namespace base
