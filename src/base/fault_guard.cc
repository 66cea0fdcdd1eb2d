/*
 * Turns the exception in flight into text and prints a fault record with the call stack. Both
 * steps fall back to a plainer text when building the full one throws.
 */
#include "base/fault_guard.h"

#include <cstdio>
#include <exception>
#include <new>

#include "base/error.h"
#include "base/format.h"
#include "platform/call_stack.h"

namespace base {

std::string CurrentFaultText() noexcept {
  try {
    // Rethrows the exception being handled so the clauses below can sort it by type; with none in
    // flight this ends the process.
    throw;
  } catch (const std::exception& e) {
    try {
      return e.what();
    } catch (...) {
    }
  } catch (const Error& e) {
    try {
      return e.Message();
    } catch (...) {
    }
  } catch (...) {
  }
  return "non-standard exception";
}

void LogFault(std::string_view source, std::string_view entry, std::string_view cause) noexcept {
  try {
    const std::string line =
        Sprintf("%s: panic in %s: %v\n%s\n", source, entry, cause, quirnel::platform::CallStack());
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {
    // Written piece by piece, since formatting the line may be what threw.
    std::fwrite(source.data(), 1, source.size(), stderr);
    std::fputs(": panic (no memory to describe it)\n", stderr);
  }
  std::fflush(stderr);
}

}  // namespace base
