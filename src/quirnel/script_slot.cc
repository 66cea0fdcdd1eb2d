#include "quirnel/script_slot.h"

#include <algorithm>
#include <utility>

namespace quirnel {

Installation* ScriptSlot::Pin() noexcept {
  // Announce the installation, then make sure it is still the active one: a writer
  // that replaced it before seeing the announcement may already have freed it.
  // Both sides write with an exchange rather than a store: each write must be
  // visible before the load after it. Sequential consistency promises that
  // for stores too, but qemu-user on an x86-64 machine lets an arm64 release
  // store pass a later acquire load; a read-modify-write is ordered
  // everywhere, and on x86-64 a sequentially consistent store is one anyway.
  Installation* candidate = active_.load(std::memory_order_seq_cst);
  for (;;) {
    pinned_.exchange(candidate, std::memory_order_seq_cst);
    Installation* now = active_.load(std::memory_order_seq_cst);
    if (now == candidate) return candidate;
    candidate = now;
  }
}

void ScriptSlot::Unpin() noexcept { pinned_.store(nullptr, std::memory_order_seq_cst); }

bool ScriptSlot::IsActive(const Installation* installation) const noexcept {
  return active_.load(std::memory_order_seq_cst) == installation;
}

void ScriptSlot::Publish(std::shared_ptr<Installation> next) {
  std::lock_guard lock(writers_);
  active_.exchange(next.get(), std::memory_order_seq_cst);
  if (current_) retired_.push_back(std::move(current_));
  current_ = std::move(next);
  Reclaim();
}

std::shared_ptr<Script> ScriptSlot::Current() const {
  std::lock_guard lock(writers_);
  return current_ ? current_->script : nullptr;
}

size_t ScriptSlot::RetiredCount() const {
  std::lock_guard lock(writers_);
  return retired_.size();
}

void ScriptSlot::Reclaim() {
  Installation* in_use = pinned_.load(std::memory_order_seq_cst);
  std::erase_if(retired_, [in_use](const std::shared_ptr<Installation>& s) { return s.get() != in_use; });
}

}  // namespace quirnel
