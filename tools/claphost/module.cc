/*
 * Turns a path into a running CLAP module: it resolves the code library, loads it, checks the
 * entry record, calls init and asks for the plug-in factory. Each failing step undoes what came
 * before it and answers an error. A Module is built only once all steps have passed, so its
 * destructor can call deinit and unload without checks.
 */
#include "claphost/module.h"

#include <filesystem>
#include <utility>

#include "base/format.h"
#include "platform/dynamic_library.h"

namespace claphost {

namespace fs = std::filesystem;

// For a directory `Foo.clap` the answer is `Foo.clap/Contents/MacOS/Foo`. A path that cannot be
// queried counts as no directory and comes back unchanged, which leaves the error to the loader.
std::string ClapLibraryPath(const std::string& path) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return path;
  const fs::path bundle(path);
  return (bundle / "Contents" / "MacOS" / bundle.stem()).generic_string();
}

base::Result<std::unique_ptr<Module>> Module::Open(const std::string& path, bool keep_loaded) {
  // An absolute path: the loader searches its own folders for a bare name.
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  const std::string library = ClapLibraryPath(ec ? path : absolute.string());
  void* handle = quirnel::platform::OpenLibrary(library, keep_loaded);
  if (handle == nullptr) {
    return base::Errorf("open %q: %s", path, quirnel::platform::LoaderError());
  }
  const auto* entry =
      static_cast<const abi::PluginEntry*>(quirnel::platform::FindSymbol(handle, "clap_entry"));
  if (entry == nullptr) {
    quirnel::platform::CloseLibrary(handle);
    return base::Errorf("open %q: library does not export clap_entry", path);
  }
  if (!abi::VersionIsCompatible(entry->clap_version) || entry->init == nullptr || entry->deinit == nullptr ||
      entry->get_factory == nullptr) {
    quirnel::platform::CloseLibrary(handle);
    return base::Errorf("open %q: clap_entry is not a CLAP 1.x entry", path);
  }
  // init gets the caller's path, so for a bundle it sees the bundle directory and not the library
  // inside.
  if (!entry->init(path.c_str())) {
    // After a refused init the host calls nothing, not even deinit.
    quirnel::platform::CloseLibrary(handle);
    return base::Errorf("open %q: clap_entry.init answered false", path);
  }
  const auto* factory = static_cast<const abi::PluginFactory*>(entry->get_factory(abi::kPluginFactoryId));
  if (factory == nullptr) {
    // init has succeeded by now, so deinit must run before the unload.
    entry->deinit();
    quirnel::platform::CloseLibrary(handle);
    return base::Errorf("open %q: no plug-in factory", path);
  }
  return std::unique_ptr<Module>(new Module(handle, entry, factory));
}

Module::~Module() {
  // The code of deinit lives in the library, so it has to run before the unload.
  entry_->deinit();
  quirnel::platform::CloseLibrary(handle_);
}

// The pointers are the plug-in's own, not copies, and must not be used after the Module is gone.
std::vector<const abi::PluginDescriptor*> Module::Descriptors() const {
  std::vector<const abi::PluginDescriptor*> out;
  const uint32_t count = factory_->get_plugin_count(factory_);
  for (uint32_t i = 0; i < count; ++i) out.push_back(factory_->get_plugin_descriptor(factory_, i));
  return out;
}

void* Module::FindSymbol(const char* name) const { return quirnel::platform::FindSymbol(handle_, name); }

}  // namespace claphost
