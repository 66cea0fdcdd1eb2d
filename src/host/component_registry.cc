#include "host/component_registry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrok::host {
namespace {

using componentTable = std::vector<std::shared_ptr<componentWrapper>>;

// Lookups announce themselves in `readers` before they load the table and
// leave after copying their entry. A writer that has published a new table
// waits until no reader is inside before it frees the old one, so a lookup
// never reads a freed table. Readers never wait; the writer only waits out
// lookups already under way.
struct registry {
  std::mutex componentsMu;
  uintptr_t nextID = 1;  // under componentsMu
  std::atomic<const componentTable*> published{nullptr};
  std::atomic<int64_t> readers{0};

  // componentsMu held.
  void storeComponent(uintptr_t index, std::shared_ptr<componentWrapper> wrapper) {
    const componentTable* current = published.load();
    auto* next = new componentTable(std::max<size_t>(current != nullptr ? current->size() : 0, index + 1));
    if (current != nullptr) std::copy(current->begin(), current->end(), next->begin());
    (*next)[index] = std::move(wrapper);
    const componentTable* old = published.exchange(next);
    while (readers.load() != 0) std::this_thread::yield();
    delete old;
  }
};

// Never destroyed: hosts may still call in while the process exits.
registry& theRegistry() {
  static registry* instance = new registry();
  return *instance;
}

}  // namespace

uintptr_t registerComponent(std::shared_ptr<componentWrapper> wrapper) {
  registry& r = theRegistry();
  std::lock_guard lock(r.componentsMu);
  const uintptr_t handle = r.nextID++;
  wrapper->id = handle;
  r.storeComponent(handle, std::move(wrapper));
  return handle;
}

std::shared_ptr<componentWrapper> unregisterComponent(uintptr_t handle) {
  registry& r = theRegistry();
  std::lock_guard lock(r.componentsMu);
  const componentTable* table = r.published.load();
  if (table == nullptr || handle == 0 || handle >= table->size()) return nullptr;
  std::shared_ptr<componentWrapper> former = (*table)[handle];
  if (!former) return nullptr;
  r.storeComponent(handle, nullptr);
  return former;
}

std::shared_ptr<componentWrapper> lookupComponent(uintptr_t handle) {
  if (handle == 0) return nullptr;
  registry& r = theRegistry();
  r.readers.fetch_add(1);
  const componentTable* table = r.published.load();
  std::shared_ptr<componentWrapper> found;
  if (table != nullptr && handle < table->size()) found = (*table)[handle];
  r.readers.fetch_sub(1);
  return found;
}

}  // namespace tavrok::host
