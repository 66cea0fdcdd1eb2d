// A loaded CLAP module: the library (a .clap file, or on macOS the code
// library inside a .clap bundle), its entry record, initialised, and its
// plug-in factory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "clap/abi/clap.h"

namespace claphost {

namespace abi = tavrok::clap::abi;

// The code library of `path`: the path itself, or for a bundle directory
// Contents/MacOS/<name without .clap>.
std::string ClapLibraryPath(const std::string& path);

// [main-thread] Every plug-in made from the factory must be gone first.
class Module {
 public:
  // Loads the library, finds `clap_entry`, checks its version, calls init
  // with the path and takes the plug-in factory. Errors say which step failed.
  static base::Result<std::unique_ptr<Module>> Open(const std::string& path, bool keep_loaded = false);
  // Calls deinit, then unloads the library.
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const abi::PluginEntry& Entry() const { return *entry_; }
  const abi::PluginFactory& Factory() const { return *factory_; }
  // The descriptors the factory lists.
  std::vector<const abi::PluginDescriptor*> Descriptors() const;
  void* FindSymbol(const char* name) const;

 private:
  Module(void* handle, const abi::PluginEntry* entry, const abi::PluginFactory* factory)
      : handle_(handle), entry_(entry), factory_(factory) {}
  void* handle_;
  const abi::PluginEntry* entry_;
  const abi::PluginFactory* factory_;
};

}  // namespace claphost
