#include "host/interface/factory_object.h"

#include <cstring>
#include <mutex>
#include <new>

#include "host/bridge.h"

namespace tavrok::host {
namespace {

namespace abi = vst3::abi;
using abi::tresult;

// The shared factory. The mutex covers only the moment of handing the
// factory out and the moment its last reference goes, so that a caller can
// never pick up a factory that another thread is freeing; reference counting
// itself stays lock-free.
std::mutex globalFactoryMu;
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
  BridgeGetFactoryInfo(info->vendor, info->url, info->email, &info->flags);
  return abi::kResultOk;
}

// [main-thread]
abi::int32 factory_countClasses(void*) noexcept { return BridgeCountClasses(); }

// [main-thread]
tresult factory_getClassInfo(void*, abi::int32 index, abi::PClassInfo* info) noexcept {
  if (info == nullptr) return abi::kInvalidArgument;
  std::memset(static_cast<void*>(info), 0, sizeof(*info));
  return BridgeGetClassInfo(index, info->cid.data(), &info->cardinality, info->category, info->name);
}

// [main-thread] The new object comes with one creation reference; the query
// adds the host's, and dropping the creation reference leaves the host with
// the only one. When the query fails, that release destroys the component.
tresult factory_createInstance(void*, abi::FIDString cid, abi::FIDString iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return abi::kInvalidArgument;
  auto* created = static_cast<abi::FUnknown*>(BridgeCreateInstance(cid));
  if (created == nullptr) return abi::kNoInterface;
  const tresult query = created->vtbl->queryInterface(created, iid, obj);
  created->vtbl->release(created);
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
