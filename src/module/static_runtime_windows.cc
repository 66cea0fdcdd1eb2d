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
// The thread library linked in beside it takes one thread-local storage
// index the first time a thread of the DLL needs its bookkeeping (every load
// does) and never frees it either. A process has about a thousand indexes:
// after some 1,080 loads the library found none left and ended the host
// process. The DLL records the indexes its own code takes and frees them
// when it is unloaded. What stays is out of reach: about a kilobyte of that
// bookkeeping per load, for the loading thread and the library's locks.
//
// On Linux and macOS the runtime is the system's shared one, whose pool
// belongs to the whole process: this file is for the Windows build only.
#include <windows.h>

#include <atomic>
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

using TlsAllocFn = DWORD(WINAPI*)();

// The indexes taken through TlsAlloc by code linked into the DLL; the
// thread library takes one.
constexpr int kMaxTakenIndexes = 8;
std::atomic<DWORD> taken_indexes[kMaxTakenIndexes];
std::atomic<int> taken_count{0};

// [any-thread] TlsAlloc for the DLL's own code, which records the index. It
// may run under the loader lock, at load, where kernel32 is already there.
// No function-local static: the thread library's first call comes from its
// start-up, before such a guard could be taken.
DWORD WINAPI TlsAllocRecorded() {
  const auto system_alloc = reinterpret_cast<TlsAllocFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "TlsAlloc")));
  if (system_alloc == nullptr) return TLS_OUT_OF_INDEXES;
  const DWORD index = system_alloc();
  if (index != TLS_OUT_OF_INDEXES) {
    const int at = taken_count.fetch_add(1);
    if (at < kMaxTakenIndexes) taken_indexes[at].store(index);
  }
  return index;
}

// Runs when the DLL is unloaded (and at process exit), when no entry point
// can be called any more, after the static destructors. Should the thread
// library's own detach callback run after this, a freed index reads as
// empty on this thread, and it finds nothing to clean up.
[[gnu::destructor]] void ReleaseRuntimeAtUnload() {
  __gnu_cxx::__freeres();
  const int count = taken_count.load();
  for (int i = 0; i < count && i < kMaxTakenIndexes; ++i) TlsFree(taken_indexes[i].load());
}

}  // namespace

// Code linked into the DLL calls TlsAlloc through this import slot; the
// linker takes this definition instead of the system import's, so the
// recording function above answers those calls.
extern "C" {
TlsAllocFn __imp_TlsAlloc = &TlsAllocRecorded;  // NOLINT(readability-identifier-naming)
}
