// Pages holding generated machine code. They are written while mapped
// read-write and only then made executable, so no page is ever writable and
// executable at once (on macOS arm64: a MAP_JIT mapping, writable only for
// the writing thread while it copies; see platform/executable_pages.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace quirnel {

class ExecutableMemory {
 public:
  // A copy of `code` that may be executed, or nullptr when the system refuses
  // executable mappings (hardened runtimes, SELinux execmem, seccomp).
  static std::unique_ptr<ExecutableMemory> CopyOf(std::span<const uint8_t> code);

  ExecutableMemory(const ExecutableMemory&) = delete;
  ExecutableMemory& operator=(const ExecutableMemory&) = delete;
  ~ExecutableMemory();

  const void* Start() const { return start_; }

 private:
  ExecutableMemory(void* start, size_t length) : start_(start), length_(length) {}

  void* start_;
  size_t length_;
};

}  // namespace quirnel
