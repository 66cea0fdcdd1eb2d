#include "platform/executable_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace quirnel::platform {

pages MapWritablePages(size_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  if (size == 0 || page <= 0) return {};
  const size_t pageSize = static_cast<size_t>(page);
  const size_t length = (size + pageSize - 1) / pageSize * pageSize;
  void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return {};
  return {start, length};
}

bool MakePagesExecutable(const pages& p) { return mprotect(p.start, p.length, PROT_READ | PROT_EXEC) == 0; }

void UnmapPages(const pages& p) {
  if (p.start != nullptr) munmap(p.start, p.length);
}

}  // namespace quirnel::platform
