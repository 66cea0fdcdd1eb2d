#include "base/fault_guard.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>

#include "base/error.h"
#include "base/format.h"

namespace base {
namespace {

constexpr int kMaxFrames = 64;

// backtrace_symbols gives "module(mangled+0x1f) [0x...]"; the mangled name
// is what a reader needs demangled.
std::string readableFrame(const char* symbol) {
  std::string line(symbol);
  const size_t open = line.find('(');
  const size_t plus = line.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !demangled) return line;
  return line.substr(0, open + 1) + demangled.get() + line.substr(plus);
}

}  // namespace

std::string CallStack() noexcept {
  try {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    std::string text;
    // Frame 0 is this function itself.
    for (int i = 1; i < count; ++i) {
      text += symbols ? readableFrame(symbols.get()[i]) : Sprintf("%p", frames[i]);
      if (i + 1 < count) text += '\n';
    }
    return text;
  } catch (...) {
    return "(call stack unavailable)";
  }
}

std::string CurrentFaultText() noexcept {
  try {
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
    const std::string line = Sprintf("%s: panic in %s: %v\n%s\n", source, entry, cause, CallStack());
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {
    std::fwrite(source.data(), 1, source.size(), stderr);
    std::fputs(": panic (no memory to describe it)\n", stderr);
  }
  std::fflush(stderr);
}

}  // namespace base
