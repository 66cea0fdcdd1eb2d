/*
 * Replaces the global allocation operators for the test program and tallies calls on threads where
 * a counter is alive. The tally is never reset: a counter remembers its starting value and reports
 * the difference, so counters can nest. Both variables are per thread, so create, read and destroy
 * a counter on one thread.
 */
#include "framework/support/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local int64_t allocations = 0;
thread_local int counting = 0;

void* Allocate(std::size_t size) {
  if (counting > 0) ++allocations;
  // malloc(0) may return null, which would be mistaken for exhausted memory.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting > 0) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (counting > 0) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace testing_alloc {

AllocationCounter::AllocationCounter() : start_(allocations) { ++counting; }
AllocationCounter::~AllocationCounter() { --counting; }
int64_t AllocationCounter::Count() const { return allocations - start_; }

}  // namespace testing_alloc
