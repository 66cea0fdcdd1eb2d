#include "engine/executable_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace quirnel {

std::unique_ptr<executableMemory> executableMemory::copyOf(std::span<const uint8_t> code) {
  if (code.empty()) return nullptr;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return nullptr;
  const size_t pageSize = static_cast<size_t>(page);
  const size_t length = (code.size() + pageSize - 1) / pageSize * pageSize;
  void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  std::memcpy(start, code.data(), code.size());
  if (mprotect(start, length, PROT_READ | PROT_EXEC) != 0) {
    munmap(start, length);
    return nullptr;
  }
  return std::unique_ptr<executableMemory>(new executableMemory(start, length));
}

executableMemory::~executableMemory() { munmap(start_, length_); }

}  // namespace quirnel
