// The module's entry points: the only symbols the code library exports.
//
// Every entry point may rely on the product being registered: registration
// runs from a static initialiser when the library is loaded (product.cc),
// which the loader finishes before the host can resolve any of these.
#include <atomic>

#include "component/interface/factory_object.h"
#include "component/interface/module_state.h"

#if defined(_WIN32)
// The DLL's export list is src/module/exports.def; nothing is marked here.
#define TAVROK_EXPORT
#else
#define TAVROK_EXPORT __attribute__((visibility("default")))
#endif

#if defined(_WIN32)
namespace {
// InitDll calls not yet balanced by ExitDll: a host may load the module from
// two places, and only the last ExitDll ends the module.
std::atomic<int> init_count{0};
}  // namespace
#endif

extern "C" {

// [main-thread] The shared factory with a reference for the caller, or null.
TAVROK_EXPORT tavrok::vst3::abi::IPluginFactory* GetPluginFactory() {
  return tavrok::component::TavrokGetPluginFactory();
}

#if !defined(_WIN32)
// [main-thread] macOS entry: the bundle reference is not needed.
TAVROK_EXPORT bool bundleEntry(void*) { return tavrok::component::TavrokModuleEntry(); }

// [main-thread]
TAVROK_EXPORT bool bundleExit() { return tavrok::component::TavrokModuleExit(); }
#endif

#if defined(__linux__)
// [main-thread] Linux entry, called with the library handle after loading;
// hosts refuse a module without it. Behaves like bundleEntry.
TAVROK_EXPORT bool ModuleEntry(void*) { return tavrok::component::TavrokModuleEntry(); }

// [main-thread] Linux exit, called before unloading. Behaves like bundleExit.
TAVROK_EXPORT bool ModuleExit() { return tavrok::component::TavrokModuleExit(); }
#endif

#if defined(_WIN32)
// [main-thread] Windows entry, called after loading; no argument.
bool InitDll() {
  if (init_count.fetch_add(1) == 0) return tavrok::component::TavrokModuleEntry();
  return true;
}

// [main-thread] Windows exit, called before unloading. An ExitDll without an
// InitDll before it answers false and changes nothing.
bool ExitDll() {
  int count = init_count.load();
  do {
    if (count == 0) return false;
  } while (!init_count.compare_exchange_weak(count, count - 1));
  if (count == 1) return tavrok::component::TavrokModuleExit();
  return true;
}
#endif

}  // extern "C"
