// What the C++ runtime linked into the DLL takes at load and never gives
// back by itself.
//
// The Windows DLL carries its own copy of the C++ runtime (it may need only
// the system's DLLs). That runtime's start-up reserves an emergency pool
// from which exceptions are still thrown when the heap is exhausted: 73 KiB
// of heap that nothing frees, since the runtime expects to live as long as
// the process. A copy inside a DLL lives only as long as the DLL, so every
// load of the DLL after an unload would leave another pool behind (a host
// that scans plug-ins, or opens and closes projects, loads it many times).
//
// The thread library linked in beside it keeps less, out of reach: about a
// kilobyte of bookkeeping for the loading thread and its locks, and one
// thread-local storage index, per load.
//
// On Linux and macOS the runtime is the system's shared one, whose pool
// belongs to the whole process: this file is for the Windows build only.
#include <cstddef>  // the runtime's configuration, which names it (__GLIBCXX__)

#if !defined(_WIN32) || !defined(__GLIBCXX__)
#error "only for a Windows DLL with GCC's C++ runtime linked in"
#endif

namespace __gnu_cxx {
// The runtime's own release of that pool (kept for leak checkers; no header
// declares it). Exceptions thrown after it still work while the heap lasts.
void __freeres();  // NOLINT(readability-identifier-naming)
}  // namespace __gnu_cxx

namespace {

// Runs when the DLL is unloaded (and at process exit), when no entry point
// can be called any more.
[[gnu::destructor]] void ReleaseRuntimeAtUnload() { __gnu_cxx::__freeres(); }

}  // namespace
