// The fault guard around every entry from the host: a fault (a C++
// exception) that ends a call early is caught at the boundary, written to
// standard error with the entry's name and a call stack, and turned into a
// neutral answer, so that nothing unwinds into the host.
//
// A fault discards the rest of the operation; whatever the core changed
// before it stays changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrok::host {

// Writes "tavrok: panic in %s: %v\n%s\n" (entry, cause, call stack) to
// standard error. Never throws. [thread-safe]
void logFault(std::string_view entry, std::string_view cause) noexcept;

// The text of the exception being handled: its what() text, or a fixed text
// for an exception that is not a standard one. Only valid inside a catch
// block. [thread-safe]
std::string currentFaultText() noexcept;

// The readable call stack of the calling thread, one frame per line.
// [thread-safe]
std::string callStack() noexcept;

// Runs `body`, the plug-in's side of the host's call `entry` (static text,
// such as "IAudioProcessor.process"); after a fault, logs it and answers
// `faultAnswer`. [thread-safe]
template <class R, class Body>
R guardEntry(const char* entry, R faultAnswer, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    logFault(entry, currentFaultText());
    return faultAnswer;
  }
}

// The same for a call that answers nothing. [thread-safe]
template <class Body>
void guardEntry(const char* entry, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    logFault(entry, currentFaultText());
  }
}

}  // namespace tavrok::host
