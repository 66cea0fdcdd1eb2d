/*
 * Turns a caught exception into text and writes it with a call stack to standard error, falling
 * back to a fixed line when the formatting itself throws.
 */
#include "host/fault_guard.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>

#include "base/error.h"
#include "base/format.h"
#include "platform/call_stack.h"

namespace tavrok::host {

std::string callStack() noexcept { return quirnel::platform::CallStack(); }

std::string currentFaultText() noexcept {
  try {
    // Rethrows the exception being handled so that its type can be matched; with none in flight
    // this would end the process.
    throw;
  } catch (const std::exception& e) {
    try {
      return e.what();
    } catch (...) {
    }
  } catch (const base::Error& e) {
    try {
      return e.Message();
    } catch (...) {
    }
  } catch (...) {
  }
  return "non-standard exception";
}

void logPanic(std::string_view operation, std::string_view cause) noexcept {
  try {
    const std::string line = base::Sprintf("tavrok: panic in %s: %v\n%s\n", operation, cause, callStack());
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {
    std::fputs("tavrok: panic (no memory to describe it)\n", stderr);
  }
  std::fflush(stderr);
}

}  // namespace tavrok::host
