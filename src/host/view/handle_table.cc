/*
 * Maps integers to shared pointers in one mutex-guarded map that holds bridges and timer callbacks
 * side by side. Entering takes the next number, a lookup copies the pointer out under the lock,
 * and deleting removes the entry but lets go of the object only after unlocking.
 */
#include "host/view/handle_table.h"

#include <mutex>
#include <unordered_map>
#include <variant>

namespace tavrok::host {
namespace {

using entry = std::variant<std::shared_ptr<editorViewBridge>, std::shared_ptr<timerCallback>>;

struct table {
  std::mutex mu;
  std::unordered_map<uintptr_t, entry> entries;
  uintptr_t last = 0;
};

// Never destroyed: a host may release a view while the module's statics go.
table& handles() {
  static table* t = new table;
  return *t;
}

uintptr_t enter(entry e) {
  table& t = handles();
  std::lock_guard lock(t.mu);
  // Incremented before use, so the first handle is 1 and 0 stays free to mean none.
  const uintptr_t handle = ++t.last;
  t.entries.emplace(handle, std::move(e));
  return handle;
}

template <class T>
std::shared_ptr<T> lookup(uintptr_t handle) {
  if (handle == 0) return nullptr;
  table& t = handles();
  std::lock_guard lock(t.mu);
  const auto it = t.entries.find(handle);
  if (it == t.entries.end()) return nullptr;
  // A handle of the other kind yields null here, not a wrongly typed pointer.
  const auto* found = std::get_if<std::shared_ptr<T>>(&it->second);
  return found != nullptr ? *found : nullptr;
}

}  // namespace

uintptr_t enterBridgeHandle(std::shared_ptr<editorViewBridge> bridge) { return enter(std::move(bridge)); }

uintptr_t enterTimerHandle(std::shared_ptr<timerCallback> callback) { return enter(std::move(callback)); }

std::shared_ptr<editorViewBridge> lookupBridgeHandle(uintptr_t handle) {
  return lookup<editorViewBridge>(handle);
}

std::shared_ptr<timerCallback> lookupTimerHandle(uintptr_t handle) { return lookup<timerCallback>(handle); }

void deleteHandle(uintptr_t handle) {
  if (handle == 0) return;
  // Declared ahead of the lock's scope so that it is destroyed after the mutex is released.
  entry gone;
  table& t = handles();
  {
    std::lock_guard lock(t.mu);
    const auto it = t.entries.find(handle);
    if (it == t.entries.end()) return;
    gone = std::move(it->second);
    t.entries.erase(it);
  }
  // `gone` may hold the last reference to a bridge, whose destruction calls
  // into the editor: outside the lock.
}

size_t liveHandleCount() {
  table& t = handles();
  std::lock_guard lock(t.mu);
  return t.entries.size();
}

}  // namespace tavrok::host
