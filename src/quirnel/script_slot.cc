#include "quirnel/script_slot.h"

#include <algorithm>
#include <utility>

namespace quirnel {

script* scriptSlot::pin() noexcept {
  // Announce the script, then make sure it is still the active one: a writer
  // that replaced it before seeing the announcement may already have freed it.
  // Both sides write with an exchange rather than a store: each write must be
  // visible before the load after it. Sequential consistency promises that
  // for stores too, but qemu-user on an x86-64 machine lets an arm64 release
  // store pass a later acquire load; a read-modify-write is ordered
  // everywhere, and on x86-64 a sequentially consistent store is one anyway.
  script* candidate = active_.load(std::memory_order_seq_cst);
  for (;;) {
    pinned_.exchange(candidate, std::memory_order_seq_cst);
    script* now = active_.load(std::memory_order_seq_cst);
    if (now == candidate) return candidate;
    candidate = now;
  }
}

void scriptSlot::unpin() noexcept { pinned_.store(nullptr, std::memory_order_seq_cst); }

void scriptSlot::publish(std::shared_ptr<script> next) {
  std::lock_guard lock(writers_);
  active_.exchange(next.get(), std::memory_order_seq_cst);
  if (current_) retired_.push_back(std::move(current_));
  current_ = std::move(next);
  reclaim();
}

std::shared_ptr<script> scriptSlot::current() const {
  std::lock_guard lock(writers_);
  return current_;
}

size_t scriptSlot::retiredCount() const {
  std::lock_guard lock(writers_);
  return retired_.size();
}

void scriptSlot::reclaim() {
  script* inUse = pinned_.load(std::memory_order_seq_cst);
  std::erase_if(retired_, [inUse](const std::shared_ptr<script>& s) { return s.get() != inUse; });
}

}  // namespace quirnel
