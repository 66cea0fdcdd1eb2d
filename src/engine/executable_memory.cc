#include "engine/executable_memory.h"

#include <cstring>

#include "platform/executable_pages.h"

namespace quirnel {

std::unique_ptr<executableMemory> executableMemory::copyOf(std::span<const uint8_t> code) {
  if (code.empty()) return nullptr;
  const platform::pages pages = platform::MapWritablePages(code.size());
  if (pages.start == nullptr) return nullptr;
  std::memcpy(pages.start, code.data(), code.size());
  if (!platform::MakePagesExecutable(pages)) {
    platform::UnmapPages(pages);
    return nullptr;
  }
  return std::unique_ptr<executableMemory>(new executableMemory(pages.start, pages.length));
}

executableMemory::~executableMemory() { platform::UnmapPages({start_, length_}); }

}  // namespace quirnel
