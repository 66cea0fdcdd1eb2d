#include "component/clap/entry_object.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "component/clap/plugin_object.h"
#include "component/class_registry.h"
#include "component/core.h"

namespace tavrok::component::clap {
namespace {

namespace abi = tavrok::clap::abi;

// What every descriptor says of the plug-in's kind: an effect on stereo audio.
constexpr const char* kFeatures[] = {"audio-effect", "stereo", nullptr};

// The descriptors of the registered classes and the strings they point at,
// made by the first init and freed by the last deinit.
struct Descriptors {
  struct Entry {
    std::shared_ptr<plugin::Plugin> plugin;
    std::string id, name, vendor, url, version;
    abi::PluginDescriptor record{};
  };
  std::vector<std::unique_ptr<Entry>> entries;
};

// Never destroyed: a host may deinit from its exit handlers.
base::Immortal<std::mutex> entry_mu_storage;
std::mutex& entry_mu = *entry_mu_storage;
int init_count = 0;                  // guarded by entry_mu
Descriptors* descriptors = nullptr;  // guarded by entry_mu; read by the factory between init and deinit

Descriptors* BuildDescriptors() {
  auto built = std::make_unique<Descriptors>();
  const auto classes = PublishedClasses();
  if (classes == nullptr) return nullptr;
  const FactoryInfo vendor = GlobalFactoryInfo();
  for (const FactoryClass& c : *classes) {
    const plugin::Info info = c.plugin->GetInfo();
    auto entry = std::make_unique<Descriptors::Entry>();
    entry->plugin = c.plugin;
    entry->id = info.id;
    entry->name = info.name;
    entry->vendor = info.vendor.empty() ? vendor.vendor : info.vendor;
    entry->url = vendor.url;
    entry->version = info.version;
    abi::PluginDescriptor& d = entry->record;
    d.clap_version = abi::kVersion;
    d.id = entry->id.c_str();
    d.name = entry->name.c_str();
    d.vendor = entry->vendor.c_str();
    d.url = entry->url.c_str();
    d.manual_url = "";
    d.support_url = "";
    d.version = entry->version.c_str();
    d.description = "";
    d.features = kFeatures;
    built->entries.push_back(std::move(entry));
  }
  return built.release();
}

// ---- The plug-in factory ---------------------------------------------------------
// [thread-safe] The descriptors stay put between init and deinit, which
// never overlap any other call.

uint32_t FactoryGetPluginCount(const abi::PluginFactory* /*factory*/) {
  return descriptors != nullptr ? static_cast<uint32_t>(descriptors->entries.size()) : 0;
}

const abi::PluginDescriptor* FactoryGetPluginDescriptor(const abi::PluginFactory* /*factory*/,
                                                        uint32_t index) {
  if (descriptors == nullptr || index >= descriptors->entries.size()) return nullptr;
  return &descriptors->entries[index]->record;
}

// No host call here: the host is reached from init on.
const abi::Plugin* CreatePlugin(const abi::Host* host, const char* plugin_id) {
  if (descriptors == nullptr || host == nullptr || plugin_id == nullptr ||
      !abi::VersionIsCompatible(host->clap_version)) {
    return nullptr;
  }
  for (const std::unique_ptr<Descriptors::Entry>& entry : descriptors->entries) {
    if (entry->id != plugin_id) continue;
    std::unique_ptr<plugin::Processor> processor = entry->plugin->CreateProcessor();
    if (processor == nullptr) return nullptr;
    base::Result<std::shared_ptr<Core>> core = Core::New(std::move(processor));
    if (!core.Ok()) {
      const std::string line = base::Sprintf("tavrok: %v\n", core.error());
      std::fwrite(line.data(), 1, line.size(), stderr);
      return nullptr;
    }
    auto* object = new PluginObject(&entry->record, host, std::move(core.value()));
    return object->Record();
  }
  return nullptr;
}

const abi::Plugin* FactoryCreatePlugin(const abi::PluginFactory* /*factory*/, const abi::Host* host,
                                       const char* plugin_id) {
  return base::GuardEntry("tavrok", "clap_plugin_factory.create_plugin",
                          static_cast<const abi::Plugin*>(nullptr),
                          [&] { return CreatePlugin(host, plugin_id); });
}

constexpr abi::PluginFactory kFactory{FactoryGetPluginCount, FactoryGetPluginDescriptor, FactoryCreatePlugin};

}  // namespace

// Hosts may pair init and deinit more than once: only the first init and the
// last deinit act.
bool EntryInit(const char* /*plugin_path*/) {
  return base::GuardEntry("tavrok", "clap_entry.init", false, [] {
    std::lock_guard lock(entry_mu);
    if (init_count > 0) {
      ++init_count;
      return true;
    }
    descriptors = BuildDescriptors();
    if (descriptors == nullptr) return false;
    init_count = 1;
    return true;
  });
}

void EntryDeinit() {
  base::GuardEntry("tavrok", "clap_entry.deinit", [] {
    std::lock_guard lock(entry_mu);
    if (init_count == 0 || --init_count > 0) return;
    delete descriptors;
    descriptors = nullptr;
  });
}

const void* EntryGetFactory(const char* factory_id) {
  if (factory_id == nullptr || std::string_view(factory_id) != abi::kPluginFactoryId) return nullptr;
  return &kFactory;
}

}  // namespace tavrok::component::clap
