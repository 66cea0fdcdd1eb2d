#include "platform/executable_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#if defined(__APPLE__) && defined(__aarch64__)
#include <dlfcn.h>

#include <bit>
#endif

namespace quirnel::platform {
namespace {

size_t PageRounded(size_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  if (size == 0 || page <= 0) return 0;
  const auto page_size = static_cast<size_t>(page);
  return (size + page_size - 1) / page_size * page_size;
}

}  // namespace

#if defined(__APPLE__) && defined(__aarch64__)

// Apple silicon lets no page that was writable become executable: code goes
// into a MAP_JIT mapping, writable for the calling thread only while its
// write protection is lifted. The two functions are bound by name, so the
// build needs no header of the platform's; a host process without the JIT
// entitlement refuses the mapping, and the interpreter runs its scripts.
namespace {

constexpr int kMapJit = 0x0800;

using WriteProtect = void (*)(int enabled);
using Invalidate = void (*)(void* start, size_t length);

struct JitFunctions {
  WriteProtect protect = nullptr;
  Invalidate flush = nullptr;
};

// Function pointers only: nothing to destroy at exit.
const JitFunctions& Jit() {
  static const JitFunctions kFunctions{
      std::bit_cast<WriteProtect>(dlsym(RTLD_DEFAULT, "pthread_jit_write_protect_np")),
      std::bit_cast<Invalidate>(dlsym(RTLD_DEFAULT, "sys_icache_invalidate"))};
  return kFunctions;
}

}  // namespace

Pages MapWritablePages(size_t size) {
  const size_t length = PageRounded(size);
  const JitFunctions& f = Jit();
  if (length == 0 || f.protect == nullptr || f.flush == nullptr) return {};
  void* start =
      mmap(nullptr, length, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | kMapJit, -1, 0);
  if (start == MAP_FAILED) return {};
  f.protect(0);
  return {start, length};
}

bool MakePagesExecutable(const Pages& p) {
  const JitFunctions& f = Jit();
  f.protect(1);
  f.flush(p.start, p.length);
  return true;
}

#else

Pages MapWritablePages(size_t size) {
  const size_t length = PageRounded(size);
  if (length == 0) return {};
  void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return {};
  return {start, length};
}

// Processors whose instruction cache does not follow data writes (arm64)
// must drop what they may hold for these addresses; elsewhere the flush is
// nothing.
bool MakePagesExecutable(const Pages& p) {
  char* const first = static_cast<char*>(p.start);
  __builtin___clear_cache(first, first + p.length);
  return mprotect(p.start, p.length, PROT_READ | PROT_EXEC) == 0;
}

#endif

void UnmapPages(const Pages& p) {
  if (p.start != nullptr) munmap(p.start, p.length);
}

}  // namespace quirnel::platform
