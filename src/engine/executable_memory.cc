#include "engine/executable_memory.h"

#include <cstring>

#include "platform/executable_pages.h"

namespace quirnel {

std::unique_ptr<ExecutableMemory> ExecutableMemory::CopyOf(std::span<const uint8_t> code) {
  if (code.empty()) return nullptr;
  const platform::Pages pages = platform::MapWritablePages(code.size());
  if (pages.start == nullptr) return nullptr;
  std::memcpy(pages.start, code.data(), code.size());
  if (!platform::MakePagesExecutable(pages)) {
    platform::UnmapPages(pages);
    return nullptr;
  }
  return std::unique_ptr<ExecutableMemory>(new ExecutableMemory(pages.start, pages.length));
}

ExecutableMemory::~ExecutableMemory() { platform::UnmapPages({start_, length_}); }

}  // namespace quirnel
