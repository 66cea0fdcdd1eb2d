// Counts heap allocations made by the current thread while a counter is
// alive, so tests can prove that audio-thread paths never allocate.
#pragma once

#include <cstdint>

namespace testing_alloc {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  int64_t Count() const;

 private:
  int64_t start_;
};

}  // namespace testing_alloc
