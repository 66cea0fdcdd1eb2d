/*
 * Hands out whole pages that are writable or executable but not both: a caller maps them, fills
 * them, makes them executable and at last unmaps them.
 */
#include "platform/executable_pages.h"

#include <windows.h>

namespace quirnel::platform {

Pages MapWritablePages(size_t size) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const size_t page_size = info.dwPageSize;
  if (size == 0 || page_size == 0) return {};
  // Rounds up to whole pages: with 4096-byte pages, 5000 becomes (5000 + 4095) / 4096 * 4096 =
  // 8192.
  const size_t length = (size + page_size - 1) / page_size * page_size;
  void* start = VirtualAlloc(nullptr, length, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (start == nullptr) return {};
  return {start, length};
}

bool MakePagesExecutable(const Pages& p) {
  DWORD previous = 0;
  if (!VirtualProtect(p.start, p.length, PAGE_EXECUTE_READ, &previous)) return false;
  // The processor may hold stale instructions for these addresses.
  return FlushInstructionCache(GetCurrentProcess(), p.start, p.length) != 0;
}

void UnmapPages(const Pages& p) {
  if (p.start != nullptr) VirtualFree(p.start, 0, MEM_RELEASE);
}

}  // namespace quirnel::platform
