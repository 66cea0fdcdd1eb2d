#include "component/interface/factory_object.h"

#include <cstring>
#include <mutex>
#include <new>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "component/class_registry.h"
#include "component/core.h"
#include "component/interface/component_object.h"
#include "component/utf16_text.h"

namespace tavrok::component {
namespace {

namespace abi = vst3::abi;
using abi::tresult;

constexpr size_t kVendorBytes = 64;
constexpr size_t kUrlBytes = 256;
constexpr size_t kEmailBytes = 128;
constexpr size_t kCategoryBytes = 32;
constexpr size_t kClassNameBytes = 64;
constexpr abi::int32 kUnicodeFlag = 16;
constexpr abi::int32 kManyInstances = 0x7FFFFFFF;
constexpr size_t kSubCategoryBytes = 128;
constexpr size_t kInfo2TextBytes = 64;  // vendor, version and SDK version
constexpr size_t kInfoWTextUnits = 64;
constexpr char kAudioModuleClass[] = "Audio Module Class";
// The interface version the declarations in vst3/abi follow.
constexpr char kSdkVersion[] = "VST 3.7.0";

// The shared factory. The mutex covers only the moment of handing the
// factory out and the moment its last reference goes, so that a caller can
// never pick up a factory that another thread is freeing; reference counting
// itself stays lock-free. The mutex is never destroyed: a host may release
// the factory from its exit handlers (libc++'s mutex has a destructor).
base::Immortal<std::mutex> global_factory_mu_storage;
std::mutex& global_factory_mu = *global_factory_mu_storage;
FactoryObject* global_factory = nullptr;

FactoryObject* FactoryOf(void* self) { return static_cast<FactoryObject*>(self); }

abi::uint32 FactoryAddRef(void* self) noexcept {
  return static_cast<abi::uint32>(FactoryOf(self)->count.fetch_add(1, std::memory_order_relaxed) + 1);
}

// [thread-safe] The last release frees the factory; a later GetPluginFactory
// makes a fresh one.
abi::uint32 FactoryRelease(void* self) noexcept {
  FactoryObject* factory = FactoryOf(self);
  const std::int32_t left = factory->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    {
      std::lock_guard lock(global_factory_mu);
      if (global_factory == factory) global_factory = nullptr;
    }
    delete factory;
  }
  return static_cast<abi::uint32>(left);
}

// [thread-safe]
tresult FactoryQueryInterface(void* self, const char* iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  // One table serves all three factory interfaces: each extends the one
  // before it.
  if (!abi::SameTUID(iid, abi::iid::FUnknown) && !abi::SameTUID(iid, abi::iid::IPluginFactory) &&
      !abi::SameTUID(iid, abi::iid::IPluginFactory2) && !abi::SameTUID(iid, abi::iid::IPluginFactory3)) {
    return abi::kNoInterface;
  }
  FactoryAddRef(self);
  *obj = self;
  return abi::kResultOk;
}

// [main-thread]
tresult FactoryGetFactoryInfo(void*, abi::PFactoryInfo* info) noexcept {
  if (info == nullptr) return abi::kInvalidArgument;
  return base::GuardEntry("tavrok", "IPluginFactory.getFactoryInfo", abi::kResultOk, [&] {
    const FactoryInfo vendor = GlobalFactoryInfo();
    CopyCutText(info->vendor, kVendorBytes, vendor.vendor);
    CopyCutText(info->url, kUrlBytes, vendor.url);
    CopyCutText(info->email, kEmailBytes, vendor.email);
    info->flags = kUnicodeFlag;
    return abi::kResultOk;
  });
}

// [main-thread]
abi::int32 FactoryCountClasses(void*) noexcept {
  return base::GuardEntry("tavrok", "IPluginFactory.countClasses", abi::int32{0}, [] {
    const auto classes = PublishedClasses();
    return classes != nullptr ? static_cast<abi::int32>(classes->size()) : abi::int32{0};
  });
}

// [main-thread]
tresult FactoryGetClassInfo(void*, abi::int32 index, abi::PClassInfo* info) noexcept {
  if (info == nullptr) return abi::kInvalidArgument;
  std::memset(static_cast<void*>(info), 0, sizeof(*info));
  return base::GuardEntry("tavrok", "IPluginFactory.getClassInfo", abi::kResultFalse, [&]() -> tresult {
    const auto classes = PublishedClasses();
    if (classes == nullptr || index < 0 || static_cast<size_t>(index) >= classes->size())
      return abi::kResultFalse;
    const FactoryClass& c = (*classes)[static_cast<size_t>(index)];
    std::memcpy(info->cid.data(), c.cid.data(), c.cid.size());
    info->cardinality = kManyInstances;
    CopyCutText(info->category, kCategoryBytes, kAudioModuleClass);
    CopyCutText(info->name, kClassNameBytes, c.name);
    return abi::kResultOk;
  });
}

// The class at `index`, or null.
const FactoryClass* ClassAt(const std::vector<FactoryClass>* classes, abi::int32 index) {
  if (classes == nullptr || index < 0 || static_cast<size_t>(index) >= classes->size()) return nullptr;
  return &(*classes)[static_cast<size_t>(index)];
}

// The vendor a class names, else the factory's.
std::string VendorOf(const FactoryClass& c) {
  return c.vendor.empty() ? GlobalFactoryInfo().vendor : c.vendor;
}

// Fills the class record at `index` of either extended kind. The two differ
// only in how they hold the name, vendor and version texts (bytes in the
// second interface's record, UTF-16 in the third's): `put_text(field, text)`
// writes one of those; category and sub-categories are bytes in both.
template <typename Info, typename PutText>
tresult FillClassInfo(abi::int32 index, Info* info, PutText put_text) {
  const auto classes = PublishedClasses();
  const FactoryClass* c = ClassAt(classes.get(), index);
  if (c == nullptr) return abi::kResultFalse;
  std::memcpy(info->cid.data(), c->cid.data(), c->cid.size());
  info->cardinality = kManyInstances;
  CopyCutText(info->category, kCategoryBytes, kAudioModuleClass);
  CopyCutText(info->subCategories, kSubCategoryBytes, c->sub_categories);
  put_text(info->name, c->name);
  put_text(info->vendor, VendorOf(*c));
  put_text(info->version, c->version);
  put_text(info->sdkVersion, kSdkVersion);
  return abi::kResultOk;
}

// [main-thread]
tresult FactoryGetClassInfo2(void*, abi::int32 index, abi::PClassInfo2* info) noexcept {
  if (info == nullptr) return abi::kInvalidArgument;
  std::memset(static_cast<void*>(info), 0, sizeof(*info));
  return base::GuardEntry("tavrok", "IPluginFactory2.getClassInfo2", abi::kResultFalse, [&] {
    return FillClassInfo(index, info, [](char(&field)[kInfo2TextBytes], const std::string& text) {
      CopyCutText(field, kInfo2TextBytes, text);
    });
  });
}

// [main-thread]
tresult FactoryGetClassInfoUnicode(void*, abi::int32 index, abi::PClassInfoW* info) noexcept {
  if (info == nullptr) return abi::kInvalidArgument;
  std::memset(static_cast<void*>(info), 0, sizeof(*info));
  return base::GuardEntry("tavrok", "IPluginFactory3.getClassInfoUnicode", abi::kResultFalse, [&] {
    return FillClassInfo(index, info, [](abi::char16(&field)[kInfoWTextUnits], const std::string& text) {
      PutUtf16(field, kInfoWTextUnits, text);
    });
  });
}

// [main-thread] The factory needs nothing of the host: the context is
// accepted and not kept.
tresult FactorySetHostContext(void*, abi::FUnknown*) noexcept { return abi::kResultOk; }

// A component of the class `cid` (16 bytes) with a reference count of 1, or
// null. Creating one waits for nothing other instances do.
ComponentObject* CreateComponent(abi::FIDString cid) {
  const auto classes = PublishedClasses();
  if (classes == nullptr) return nullptr;
  std::array<uint8_t, 16> wanted{};
  std::memcpy(wanted.data(), cid, wanted.size());
  const FactoryClass* found = nullptr;
  for (const FactoryClass& c : *classes) {
    if (c.cid == wanted) {
      found = &c;
      break;
    }
  }
  if (found == nullptr) return nullptr;
  std::unique_ptr<plugin::Processor> processor = found->plugin->CreateProcessor();
  if (processor == nullptr) return nullptr;
  auto core = Core::New(std::move(processor));
  if (!core.Ok()) {
    const std::string line = base::Sprintf("tavrok: %v\n", core.error());
    std::fwrite(line.data(), 1, line.size(), stderr);
    return nullptr;
  }
  return NewComponentObject(std::move(core.value()));
}

// [main-thread] The new object comes with one creation reference; the query
// adds the host's, and dropping the creation reference leaves the host with
// the only one. When the query fails, that release destroys the component.
tresult FactoryCreateInstance(void*, abi::FIDString cid, abi::FIDString iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return abi::kInvalidArgument;
  ComponentObject* created =
      base::GuardEntry("tavrok", "IPluginFactory.createInstance", static_cast<ComponentObject*>(nullptr),
                       [&] { return CreateComponent(cid); });
  if (created == nullptr) return abi::kNoInterface;
  const tresult query = ComponentQueryInterface(created, iid, obj);
  ComponentRelease(created);
  if (query != abi::kResultOk) {
    *obj = nullptr;
    return abi::kNoInterface;
  }
  return abi::kResultOk;
}

}  // namespace

const abi::IPluginFactory3Vtbl kFactoryVtbl = {
    {{FactoryQueryInterface, FactoryAddRef, FactoryRelease, FactoryGetFactoryInfo, FactoryCountClasses,
      FactoryGetClassInfo, FactoryCreateInstance},
     FactoryGetClassInfo2},
    FactoryGetClassInfoUnicode,
    FactorySetHostContext,
};

abi::IPluginFactory* TavrokGetPluginFactory() noexcept {
  std::lock_guard lock(global_factory_mu);
  if (global_factory != nullptr) {
    // A factory whose count already reached 0 is on its way out (its
    // releaser waits for this lock before freeing it): make a new one.
    std::int32_t count = global_factory->count.load(std::memory_order_relaxed);
    while (count > 0) {
      if (global_factory->count.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
        return &global_factory->factory;
      }
    }
  }
  auto* factory = new (std::nothrow) FactoryObject{{&kFactoryVtbl.base.base}, {1}};
  if (factory == nullptr) return nullptr;
  global_factory = factory;
  return &factory->factory;
}

}  // namespace tavrok::component
