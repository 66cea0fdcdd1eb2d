// Where the macOS system libraries live. The user-interface code binds the
// Objective-C runtime, AppKit, Core Foundation and Core Graphics by name at
// run time (through platform/dynamic_library.h), so it compiles and links on every platform and
// needs no Apple header; on a machine without these libraries every binding
// fails with the dynamic loader's error.
//
// Test binaries on ELF platforms may link a stand-in of their own that
// defines the hook below; nothing in a release build defines it, and because
// it is hidden it cannot be supplied from outside the linked image either.
// Mach-O has no unresolved weak references, so macOS builds have no hook at
// all.
//
// Thread safety: pure functions. [thread-safe]
#pragma once

#include <cstring>
#include <string>

#if defined(__ELF__)
extern "C" {
// Answers the path to open instead of the system library `which` (a
// tavrok::ui::PlatformLibrary value), or null for the system path.
__attribute__((weak, visibility("hidden"))) const char* TavrokStandinLibraryPath(int which);
}
#endif

namespace tavrok::ui {

enum class PlatformLibrary : int {
  kObjcRuntime = 0,
  kAppKit = 1,
  kCoreFoundation = 2,
  kCoreGraphics = 3,
};

// The path to open for `which`.
const char* PlatformLibraryPath(PlatformLibrary which);

// The dynamic loader's last error text, or `fallback` when it has none.
std::string LoaderError(const char* fallback);

// Converts a found symbol into a function pointer of type F.
template <class F>
F SymbolAs(void* symbol) {
  static_assert(sizeof(F) == sizeof(void*));
  F function;
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

}  // namespace tavrok::ui
