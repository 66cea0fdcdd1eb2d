/*
 * Collects the calling thread's return addresses, has the system describe them, and demangles the
 * C++ name in each line; if no descriptions can be had, bare addresses are listed.
 */
#include "platform/call_stack.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quirnel::platform {
namespace {

constexpr int kMaxFrames = 64;

// backtrace_symbols gives "module(mangled+0x1f) [0x...]"; the mangled name
// is what a reader needs demangled.
std::string ReadableFrame(const char* symbol) {
  std::string line(symbol);
  const size_t open = line.find('(');
  const size_t plus = line.find('+', open == std::string::npos ? 0 : open);
  // Nothing to demangle: no parenthesis, or no name before the offset, as in "m(+0x1f)".
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
  // For "m(_Z1fv+0x1f)", open is 1 and plus is 7, so the five characters "_Z1fv" become "f()".
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  // A plain C name such as "main" fails to demangle and stays as it is.
  if (status != 0 || !demangled) return line;
  return line.substr(0, open + 1) + demangled.get() + line.substr(plus);
}

std::string Address(void* frame) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", frame);
  return text;
}

}  // namespace

std::string CallStack() noexcept {
  try {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // One malloc'd block holds the array and its strings, so a single free releases both.
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    std::string text;
    // Frame 0 is this function itself.
    for (int i = 1; i < count; ++i) {
      text += symbols ? ReadableFrame(symbols.get()[i]) : Address(frames[i]);
      if (i + 1 < count) text += '\n';
    }
    return text;
  } catch (...) {
    return "(call stack unavailable)";
  }
}

}  // namespace quirnel::platform
