// The fault guard of the bridge operations: a fault (a C++ exception) that
// ends an operation early is caught at the boundary, written to standard
// error with the operation's name and a call stack, and turned into a
// neutral result, so that nothing unwinds into the host.
//
// A fault discards the rest of the operation; whatever the core changed
// before it stays changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace tavrok::host {

// Writes "tavrok: panic in %s: %v\n%s\n" (operation, cause, call stack) to
// standard error. Never throws. [thread-safe]
void logPanic(std::string_view operation, std::string_view cause) noexcept;

// The text of the exception being handled: its what() text, or a fixed text
// for an exception that is not a standard one. Only valid inside a catch
// block. [thread-safe]
std::string currentFaultText() noexcept;

// The readable call stack of the calling thread, one frame per line.
// [thread-safe]
std::string callStack() noexcept;

// Runs `body`; after a fault, logs it and answers the zero value of the
// body's result type (0, 0.0, null, or nothing). [thread-safe]
template <class Body>
auto recoverPanic(const char* operation, Body&& body) noexcept -> std::invoke_result_t<Body&> {
  using R = std::invoke_result_t<Body&>;
  try {
    return body();
  } catch (...) {
    logPanic(operation, currentFaultText());
    if constexpr (!std::is_void_v<R>) return R{};
  }
}

// Runs `body`, which answers a result code; after a fault, logs it and
// answers 1 (kResultFalse). [thread-safe]
template <class Body>
int32_t recoverPanicResult(const char* operation, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    logPanic(operation, currentFaultText());
    return 1;
  }
}

}  // namespace tavrok::host
