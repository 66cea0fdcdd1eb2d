#include "engine/executable_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#if defined(__APPLE__) && defined(__aarch64__)
#include <dlfcn.h>

#include <bit>
#endif

namespace quirnel {
namespace {

size_t pageRounded(size_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return 0;
  const auto pageSize = static_cast<size_t>(page);
  return (size + pageSize - 1) / pageSize * pageSize;
}

#if defined(__APPLE__) && defined(__aarch64__)

// Apple silicon lets no page that was writable become executable: code goes
// into a MAP_JIT mapping, writable for this thread only while the write
// protection is lifted. The two functions are bound by name, so the build
// needs no header of the platform's; a host process without the JIT
// entitlement refuses the mapping, and the interpreter runs its scripts.
constexpr int kMapJit = 0x0800;

using writeProtect = void (*)(int enabled);
using invalidate = void (*)(void* start, size_t length);

void* copyIntoJitMapping(std::span<const uint8_t> code, size_t length) {
  static const auto protect =
      std::bit_cast<writeProtect>(dlsym(RTLD_DEFAULT, "pthread_jit_write_protect_np"));
  static const auto flush = std::bit_cast<invalidate>(dlsym(RTLD_DEFAULT, "sys_icache_invalidate"));
  if (protect == nullptr || flush == nullptr) return nullptr;
  void* start =
      mmap(nullptr, length, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | kMapJit, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  protect(0);
  std::memcpy(start, code.data(), code.size());
  protect(1);
  flush(start, code.size());
  return start;
}

#else

// Written while read-write, then read-execute; on processors whose
// instruction cache does not follow data writes (arm64), flushed between.
void* copyIntoJitMapping(std::span<const uint8_t> code, size_t length) {
  void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  std::memcpy(start, code.data(), code.size());
  char* const first = static_cast<char*>(start);
  __builtin___clear_cache(first, first + code.size());
  if (mprotect(start, length, PROT_READ | PROT_EXEC) != 0) {
    munmap(start, length);
    return nullptr;
  }
  return start;
}

#endif

}  // namespace

std::unique_ptr<executableMemory> executableMemory::copyOf(std::span<const uint8_t> code) {
  if (code.empty()) return nullptr;
  const size_t length = pageRounded(code.size());
  if (length == 0) return nullptr;
  void* start = copyIntoJitMapping(code, length);
  if (start == nullptr) return nullptr;
  return std::unique_ptr<executableMemory>(new executableMemory(start, length));
}

executableMemory::~executableMemory() { munmap(start_, length_); }

}  // namespace quirnel
