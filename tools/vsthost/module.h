// A loaded plug-in module: the code library of a bundle (or a library path),
// its entry points and the factory it hands out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "vst3/abi/factory.h"
#include "vsthost/factory_info.h"

namespace vsthost {

namespace abi = tavrok::vst3::abi;

// Where a bundle keeps the code library for this platform:
// Name.vst3/Contents/<arch>-linux/Name.so (Contents/MacOS/Name on macOS,
// Contents/x86_64-win/Name.vst3 on Windows).
std::string BundleLibraryPath(const std::string& bundle_path);

struct ModuleOptions {
  // Keep the code mapped after the Module closes (RTLD_NODELETE), as hosts
  // that never unload plug-ins do. Memory that the library's own globals
  // still hold then stays reachable instead of showing up as leaked once its
  // code is gone.
  bool keep_loaded = false;
};

// [main-thread] Loading, entry and exit are main-thread business for a host.
// Every Instance made from the factory must be gone before the Module.
class Module {
 public:
  // Opens a bundle directory or a library file: loads the library, checks
  // that it exports the module entry points (GetPluginFactory, and
  // ModuleEntry/ModuleExit on Linux, bundleEntry/bundleExit on macOS), calls
  // the entry function with the library handle and takes the factory.
  // Errors wrap kErrModuleNotFound, kErrModuleLoad, kErrMissingEntryPoint,
  // kErrModuleEntryFailed or kErrNoFactory.
  static base::Result<std::unique_ptr<Module>> Open(const std::string& path, ModuleOptions options = {});

  // Releases the factory, calls the exit function, then unloads the library.
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The factory, referenced by the Module; not referenced for the caller.
  abi::IPluginFactory* Factory() const { return factory_; }
  const std::string& Path() const { return path_; }
  const std::string& LibraryPath() const { return library_path_; }
  // The handle the library was loaded with (what ModuleEntry received).
  void* NativeHandle() const { return handle_; }
  // Any exported symbol of the library, or null.
  void* FindSymbol(const char* name) const;

  base::Result<FactoryInfo> ReadInfo() const { return ReadFactoryInfo(factory_); }
  base::Result<std::vector<ClassInfo>> Classes() const { return ReadClassInfos(factory_); }

 private:
  Module(std::string path, std::string library_path, void* handle, abi::IPluginFactory* factory,
         abi::ModuleExitFn exit);

  std::string path_;
  std::string library_path_;
  void* handle_;
  abi::IPluginFactory* factory_;
  abi::ModuleExitFn exit_;
};

}  // namespace vsthost
