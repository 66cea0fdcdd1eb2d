// The module's entry points: the only symbols the code library exports.
//
// Every entry point may rely on the product being registered: registration
// runs from a static initialiser when the library is loaded (product.cc),
// which the loader finishes before the host can resolve any of these.
#include "host/interface/factory_object.h"
#include "host/interface/module_state.h"

#define TAVROK_EXPORT __attribute__((visibility("default")))

extern "C" {

// [main-thread] The shared factory with a reference for the caller, or null.
TAVROK_EXPORT tavrok::vst3::abi::IPluginFactory* GetPluginFactory() {
  return tavrok::host::tavrokGetPluginFactory();
}

// [main-thread] macOS entry: the bundle reference is not needed.
TAVROK_EXPORT bool bundleEntry(void*) { return tavrok::host::tavrokModuleEntry(); }

// [main-thread]
TAVROK_EXPORT bool bundleExit() { return tavrok::host::tavrokModuleExit(); }

#if defined(__linux__)
// [main-thread] Linux entry, called with the library handle after loading;
// hosts refuse a module without it. Behaves like bundleEntry.
TAVROK_EXPORT bool ModuleEntry(void*) { return tavrok::host::tavrokModuleEntry(); }

// [main-thread] Linux exit, called before unloading. Behaves like bundleExit.
TAVROK_EXPORT bool ModuleExit() { return tavrok::host::tavrokModuleExit(); }
#endif

}  // extern "C"
