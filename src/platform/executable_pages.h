// Pages for generated machine code. They are mapped read-write, filled, and
// only then made read-execute, so no page is ever writable and executable at
// once (on macOS arm64 a MAP_JIT mapping, writable only for the thread that
// maps it until it makes the pages executable).
//
// Thread safety: free functions on pages the caller owns. [thread-safe]
#pragma once

#include <cstddef>

namespace quirnel::platform {

struct Pages {
  void* start = nullptr;
  size_t length = 0;  // a whole number of pages
};

// Fresh read-write pages holding at least `size` bytes (size > 0), or empty
// pages (start null) when the system refuses (on macOS arm64 also a host
// without the JIT entitlement). The same thread fills them and then calls
// MakePagesExecutable.
Pages MapWritablePages(size_t size);

// Makes `p` read-execute and no longer writable, with the instruction cache
// flushed for it. False when the system refuses executable pages (hardened
// runtimes, SELinux execmem, seccomp); the pages stay mapped and must still
// be unmapped.
bool MakePagesExecutable(const Pages& p);

void UnmapPages(const Pages& p);

}  // namespace quirnel::platform
