#include "host/interface/factory_object.h"

#include <cstring>
#include <mutex>
#include <new>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "host/class_registry.h"
#include "host/component_wrapper.h"
#include "host/interface/component_object.h"

namespace tavrok::host {
namespace {

namespace abi = vst3::abi;
using abi::tresult;

constexpr size_t kVendorBytes = 64;
constexpr size_t kURLBytes = 256;
constexpr size_t kEmailBytes = 128;
constexpr size_t kCategoryBytes = 32;
constexpr size_t kClassNameBytes = 64;
constexpr abi::int32 kUnicodeFlag = 16;
constexpr abi::int32 kManyInstances = 0x7FFFFFFF;
constexpr char kAudioModuleClass[] = "Audio Module Class";

// The shared factory. The mutex covers only the moment of handing the
// factory out and the moment its last reference goes, so that a caller can
// never pick up a factory that another thread is freeing; reference counting
// itself stays lock-free. The mutex is never destroyed: a host may release
// the factory from its exit handlers (libc++'s mutex has a destructor).
base::Immortal<std::mutex> globalFactoryMuStorage;
std::mutex& globalFactoryMu = *globalFactoryMuStorage;
FactoryObject* globalFactory = nullptr;

FactoryObject* factory_of(void* self) { return static_cast<FactoryObject*>(self); }

abi::uint32 factory_addRef(void* self) noexcept {
  return static_cast<abi::uint32>(factory_of(self)->count.fetch_add(1, std::memory_order_relaxed) + 1);
}

// [thread-safe] The last release frees the factory; a later GetPluginFactory
// makes a fresh one.
abi::uint32 factory_release(void* self) noexcept {
  FactoryObject* factory = factory_of(self);
  const std::int32_t left = factory->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    {
      std::lock_guard lock(globalFactoryMu);
      if (globalFactory == factory) globalFactory = nullptr;
    }
    delete factory;
  }
  return static_cast<abi::uint32>(left);
}

// [thread-safe]
tresult factory_queryInterface(void* self, const char* iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  if (!abi::SameTUID(iid, abi::iid::FUnknown) && !abi::SameTUID(iid, abi::iid::IPluginFactory)) {
    return abi::kNoInterface;
  }
  factory_addRef(self);
  *obj = self;
  return abi::kResultOk;
}

// [main-thread]
tresult factory_getFactoryInfo(void*, abi::PFactoryInfo* info) noexcept {
  if (info == nullptr) return abi::kInvalidArgument;
  return base::GuardEntry("tavrok", "IPluginFactory.getFactoryInfo", abi::kResultOk, [&] {
    const FactoryInfo vendor = globalFactoryInfo();
    copyCutText(info->vendor, kVendorBytes, vendor.Vendor);
    copyCutText(info->url, kURLBytes, vendor.URL);
    copyCutText(info->email, kEmailBytes, vendor.Email);
    info->flags = kUnicodeFlag;
    return abi::kResultOk;
  });
}

// [main-thread]
abi::int32 factory_countClasses(void*) noexcept {
  return base::GuardEntry("tavrok", "IPluginFactory.countClasses", abi::int32{0}, [] {
    const auto classes = publishedClasses();
    return classes != nullptr ? static_cast<abi::int32>(classes->size()) : abi::int32{0};
  });
}

// [main-thread]
tresult factory_getClassInfo(void*, abi::int32 index, abi::PClassInfo* info) noexcept {
  if (info == nullptr) return abi::kInvalidArgument;
  std::memset(static_cast<void*>(info), 0, sizeof(*info));
  return base::GuardEntry("tavrok", "IPluginFactory.getClassInfo", abi::kResultFalse, [&]() -> tresult {
    const auto classes = publishedClasses();
    if (classes == nullptr || index < 0 || static_cast<size_t>(index) >= classes->size())
      return abi::kResultFalse;
    const factoryClass& c = (*classes)[static_cast<size_t>(index)];
    std::memcpy(info->cid.data(), c.cid.data(), c.cid.size());
    info->cardinality = kManyInstances;
    copyCutText(info->category, kCategoryBytes, kAudioModuleClass);
    copyCutText(info->name, kClassNameBytes, c.name);
    return abi::kResultOk;
  });
}

// A component of the class `cid` (16 bytes) with a reference count of 1, or
// null. Creating one waits for nothing other instances do.
ComponentObject* createComponent(abi::FIDString cid) {
  const auto classes = publishedClasses();
  if (classes == nullptr) return nullptr;
  std::array<uint8_t, 16> wanted{};
  std::memcpy(wanted.data(), cid, wanted.size());
  const factoryClass* found = nullptr;
  for (const factoryClass& c : *classes) {
    if (c.cid == wanted) {
      found = &c;
      break;
    }
  }
  if (found == nullptr) return nullptr;
  std::unique_ptr<plugin::Processor> processor = found->plugin->CreateProcessor();
  if (processor == nullptr) return nullptr;
  auto wrapper = newComponentWrapper(std::move(processor));
  if (!wrapper.Ok()) {
    const std::string line = base::Sprintf("tavrok: %v\n", wrapper.error());
    std::fwrite(line.data(), 1, line.size(), stderr);
    return nullptr;
  }
  return newComponentObject(std::move(wrapper.value()));
}

// [main-thread] The new object comes with one creation reference; the query
// adds the host's, and dropping the creation reference leaves the host with
// the only one. When the query fails, that release destroys the component.
tresult factory_createInstance(void*, abi::FIDString cid, abi::FIDString iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return abi::kInvalidArgument;
  ComponentObject* created =
      base::GuardEntry("tavrok", "IPluginFactory.createInstance", static_cast<ComponentObject*>(nullptr),
                       [&] { return createComponent(cid); });
  if (created == nullptr) return abi::kNoInterface;
  const tresult query = component_queryInterface(created, iid, obj);
  component_release(created);
  if (query != abi::kResultOk) {
    *obj = nullptr;
    return abi::kNoInterface;
  }
  return abi::kResultOk;
}

}  // namespace

const abi::IPluginFactoryVtbl factoryVtbl = {
    factory_queryInterface, factory_addRef,       factory_release,        factory_getFactoryInfo,
    factory_countClasses,   factory_getClassInfo, factory_createInstance,
};

abi::IPluginFactory* tavrokGetPluginFactory() noexcept {
  std::lock_guard lock(globalFactoryMu);
  if (globalFactory != nullptr) {
    // A factory whose count already reached 0 is on its way out (its
    // releaser waits for this lock before freeing it): make a new one.
    std::int32_t count = globalFactory->count.load(std::memory_order_relaxed);
    while (count > 0) {
      if (globalFactory->count.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
        return &globalFactory->factory;
      }
    }
  }
  auto* factory = new (std::nothrow) FactoryObject{{&factoryVtbl}, {1}};
  if (factory == nullptr) return nullptr;
  globalFactory = factory;
  return &factory->factory;
}

}  // namespace tavrok::host
