#include "platform/executable_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#if defined(__APPLE__) && defined(__aarch64__)
#include <dlfcn.h>

#include <bit>
#endif

namespace quirnel::platform {
namespace {

size_t pageRounded(size_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  if (size == 0 || page <= 0) return 0;
  const auto pageSize = static_cast<size_t>(page);
  return (size + pageSize - 1) / pageSize * pageSize;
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

using writeProtect = void (*)(int enabled);
using invalidate = void (*)(void* start, size_t length);

struct jitFunctions {
  writeProtect protect = nullptr;
  invalidate flush = nullptr;
};

// Function pointers only: nothing to destroy at exit.
const jitFunctions& jit() {
  static const jitFunctions f{
      std::bit_cast<writeProtect>(dlsym(RTLD_DEFAULT, "pthread_jit_write_protect_np")),
      std::bit_cast<invalidate>(dlsym(RTLD_DEFAULT, "sys_icache_invalidate"))};
  return f;
}

}  // namespace

pages MapWritablePages(size_t size) {
  const size_t length = pageRounded(size);
  const jitFunctions& f = jit();
  if (length == 0 || f.protect == nullptr || f.flush == nullptr) return {};
  void* start =
      mmap(nullptr, length, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | kMapJit, -1, 0);
  if (start == MAP_FAILED) return {};
  f.protect(0);
  return {start, length};
}

bool MakePagesExecutable(const pages& p) {
  const jitFunctions& f = jit();
  f.protect(1);
  f.flush(p.start, p.length);
  return true;
}

#else

pages MapWritablePages(size_t size) {
  const size_t length = pageRounded(size);
  if (length == 0) return {};
  void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return {};
  return {start, length};
}

// Processors whose instruction cache does not follow data writes (arm64)
// must drop what they may hold for these addresses; elsewhere the flush is
// nothing.
bool MakePagesExecutable(const pages& p) {
  char* const first = static_cast<char*>(p.start);
  __builtin___clear_cache(first, first + p.length);
  return mprotect(p.start, p.length, PROT_READ | PROT_EXEC) == 0;
}

#endif

void UnmapPages(const pages& p) {
  if (p.start != nullptr) munmap(p.start, p.length);
}

}  // namespace quirnel::platform
