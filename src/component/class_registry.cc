#include "component/class_registry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/format.h"

namespace tavrok::component {
namespace {

// Written only by registration; every reader copies the reference it needs.
struct ClassRegistry {
  std::mutex mu;
  std::shared_ptr<const std::vector<FactoryClass>> classes;
  FactoryInfo info{kDefaultVendor, kDefaultUrl, kDefaultEmail};
};

// Made at load by the first registration and freed when the library is
// unloaded. Not a static object: a host's exit handler may still ask the
// factory after the library's static destructors ran, while the unload hook
// below runs after every exit handler (or at dlclose, when nothing of the
// library can be reached any more).
std::atomic<ClassRegistry*> instance{nullptr};

ClassRegistry& TheClasses() {
  ClassRegistry* live = instance.load(std::memory_order_acquire);
  if (live != nullptr) return *live;
  auto* made = new ClassRegistry();
  if (instance.compare_exchange_strong(live, made, std::memory_order_acq_rel)) return *made;
  delete made;  // another thread made it first
  return *live;
}

[[gnu::destructor]] void FreeAtUnload() { delete instance.exchange(nullptr); }

}  // namespace

base::Error RegisterClasses(const std::vector<std::shared_ptr<plugin::Plugin>>& plugins) {
  if (plugins.empty()) return base::Error::New("register classes: at least one plugin is required");
  auto next = std::make_shared<std::vector<FactoryClass>>();
  for (size_t i = 0; i < plugins.size(); ++i) {
    const std::shared_ptr<plugin::Plugin>& p = plugins[i];
    if (p == nullptr) return base::Errorf("register class %d: plugin is nil", i);
    const plugin::Info info = p->GetInfo();
    if (base::Error err = info.ValidateUid()) return base::Errorf("register class %d: %w", i, err);
    const std::array<uint8_t, 16> cid = info.GenerateDeterministicUid();
    const bool taken =
        std::any_of(next->begin(), next->end(), [&cid](const FactoryClass& c) { return c.cid == cid; });
    if (taken) return base::Errorf("register class %d: duplicate class ID for %q", i, info.id);
    next->push_back(FactoryClass{p, cid, info.name, info.version, info.vendor, info.category});
  }
  ClassRegistry& r = TheClasses();
  std::lock_guard lock(r.mu);
  r.classes = std::move(next);
  return base::Error();
}

base::Error Product::Register() const {
  if (plugins.empty()) return base::Error();
  if (!info.Empty()) {
    ClassRegistry& r = TheClasses();
    std::lock_guard lock(r.mu);
    r.info = info;
  }
  if (base::Error err = RegisterClasses(plugins)) return base::Errorf("%s: %w", name, err);
  return base::Error();
}

void Product::RegisterOrAbort() const {
  if (base::Error err = Register()) {
    const std::string line = base::Sprintf("tavrok: %v\n", err);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::abort();
  }
}

std::shared_ptr<const std::vector<FactoryClass>> PublishedClasses() {
  ClassRegistry& r = TheClasses();
  std::lock_guard lock(r.mu);
  return r.classes;
}

FactoryInfo GlobalFactoryInfo() {
  ClassRegistry& r = TheClasses();
  std::lock_guard lock(r.mu);
  return r.info;
}

void CopyCutText(char* buffer, size_t size, const std::string& text) {
  if (buffer == nullptr || size == 0) return;
  size_t keep = text.size();
  if (keep > size - 1) {
    keep = size - 1;
    // Never end inside a character: back up over continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  }
  std::memcpy(buffer, text.data(), keep);
  std::memset(buffer + keep, 0, size - keep);
}

}  // namespace tavrok::component
