// The factory's bridge operations and the birth and death of components.
#include <cstdio>
#include <cstring>

#include "base/format.h"
#include "host/bridge.h"
#include "host/class_registry.h"
#include "host/component_registry.h"
#include "host/component_wrapper.h"
#include "host/fault_guard.h"

namespace abi = tavrok::vst3::abi;
using tavrok::host::recoverPanic;
using tavrok::host::recoverPanicResult;

namespace {

// These sizes are passed to copyCutText below. The bridge functions receive bare pointers that
// carry no length, so the values must agree with the buffers the caller provides.
constexpr size_t kVendorBytes = 64;
constexpr size_t kURLBytes = 256;
constexpr size_t kEmailBytes = 128;
constexpr size_t kCategoryBytes = 32;
constexpr size_t kClassNameBytes = 64;
constexpr abi::int32 kUnicodeFlag = 16;
constexpr abi::int32 kManyInstances = 0x7FFFFFFF;
constexpr char kAudioModuleClass[] = "Audio Module Class";

void writeLine(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

}  // namespace

extern "C" {

void BridgeGetFactoryInfo(char* vendor, char* url, char* email, abi::int32* flags) {
  recoverPanic("BridgeGetFactoryInfo", [&] {
    const tavrok::host::FactoryInfo info = tavrok::host::globalFactoryInfo();
    tavrok::host::copyCutText(vendor, kVendorBytes, info.Vendor);
    tavrok::host::copyCutText(url, kURLBytes, info.URL);
    tavrok::host::copyCutText(email, kEmailBytes, info.Email);
    if (flags != nullptr) *flags = kUnicodeFlag;
  });
}

abi::int32 BridgeCountClasses() {
  return recoverPanic("BridgeCountClasses", [] {
    // A null class list counts as zero classes, so a caller that loops over the count makes no
    // lookups.
    const auto classes = tavrok::host::publishedClasses();
    return classes != nullptr ? static_cast<abi::int32>(classes->size()) : abi::int32{0};
  });
}

abi::tresult BridgeGetClassInfo(abi::int32 index, char* cid, abi::int32* cardinality, char* category,
                                char* name) {
  return recoverPanicResult("BridgeGetClassInfo", [&]() -> abi::tresult {
    const auto classes = tavrok::host::publishedClasses();
    // An index equal to the size is already out of range: with two classes, only 0 and 1 pass.
    if (classes == nullptr || index < 0 || static_cast<size_t>(index) >= classes->size())
      return abi::kResultFalse;
    const tavrok::host::factoryClass& c = (*classes)[static_cast<size_t>(index)];
    // Each output is optional, and a null pointer just skips that field. The id is copied as raw
    // bytes without a terminator, unlike the two texts.
    if (cid != nullptr) std::memcpy(cid, c.cid.data(), c.cid.size());
    if (cardinality != nullptr) *cardinality = kManyInstances;
    if (category != nullptr) tavrok::host::copyCutText(category, kCategoryBytes, kAudioModuleClass);
    if (name != nullptr) tavrok::host::copyCutText(name, kClassNameBytes, c.name);
    return abi::kResultOk;
  });
}

void* BridgeCreateInstance(const char* cid) {
  return recoverPanic("BridgeCreateInstance", [&]() -> void* {
    const auto classes = tavrok::host::publishedClasses();
    if (cid == nullptr || classes == nullptr) return nullptr;
    // The id is 16 raw bytes that may include zeros, so it is copied at fixed length and not
    // treated as a string. The caller must supply all 16.
    std::array<uint8_t, 16> wanted{};
    std::memcpy(wanted.data(), cid, wanted.size());
    const tavrok::host::factoryClass* found = nullptr;
    for (const tavrok::host::factoryClass& c : *classes) {
      if (c.cid == wanted) {
        found = &c;
        break;
      }
    }
    if (found == nullptr) return nullptr;
    // Until the registration below, a failure can simply return null, because the registry has not
    // been touched yet.
    std::unique_ptr<tavrok::plugin::Processor> processor = found->plugin->CreateProcessor();
    if (processor == nullptr) return nullptr;
    auto wrapper = tavrok::host::newComponentWrapper(std::move(processor));
    if (!wrapper.Ok()) {
      writeLine(base::Sprintf("tavrok: %v\n", wrapper.error()));
      return nullptr;
    }
    // Registration comes first because createComponent is given the registry handle. If it then
    // fails, the entry must be taken out again, or the registry would keep a wrapper that has no
    // host object.
    const uintptr_t handle = tavrok::host::registerComponent(wrapper.value());
    void* object = createComponent(static_cast<std::int32_t>(handle));
    if (object == nullptr) {
      tavrok::host::unregisterComponent(handle);
      return nullptr;
    }
    // The wrapper's field holds the object pointer, not the registry key that the local variable
    // of the same name holds.
    wrapper.value()->handle = object;
    return object;
  });
}

void BridgeReleaseComponent(std::int32_t handle) {
  recoverPanic("BridgeReleaseComponent", [&] {
    if (handle <= 0) return;
    // The entry leaves the registry before termination starts. This local shared pointer keeps the
    // wrapper alive until the function ends.
    const std::shared_ptr<tavrok::host::componentWrapper> wrapper =
        tavrok::host::unregisterComponent(static_cast<uintptr_t>(handle));
    if (wrapper == nullptr) return;
    // The host's handler goes whatever happens to the termination.
    struct handlerRelease {
      tavrok::host::componentWrapper& w;
      // This runs on every way out of the scope, including an exception from Terminate. `release`
      // is declared after `wrapper` and so is destroyed before it, which keeps the reference valid
      // here.
      ~handlerRelease() { w.releaseComponentHandler(); }
    } release{*wrapper};
    // The function returns nothing, so an error can only be logged. The component is already
    // unregistered by then.
    if (base::Error err = wrapper->component().Terminate()) {
      writeLine(base::Sprintf("tavrok: terminate component on final release: %v\n", err));
    }
  });
}

}  // extern "C"
