/*
 * Loads a plug-in library, runs its entry function and holds the factory until the Module is
 * destroyed. Open resolves the path, loads the code, looks up three exports, calls the entry and
 * asks for the factory. A failing step undoes what came before it and returns an error wrapping
 * the sentinel for that stage. Once a Module exists, its destructor owns the teardown, in the
 * reverse order of the setup.
 */
#include "vsthost/module.h"

#include <filesystem>
#include <system_error>

#include "base/format.h"
#include "platform/dynamic_library.h"
#include "vsthost/errors.h"

namespace vsthost {
namespace {

namespace fs = std::filesystem;

#if defined(__APPLE__)
constexpr const char* kEntryName = abi::kBundleEntryName;
constexpr const char* kExitName = abi::kBundleExitName;
#elif defined(_WIN32)
constexpr const char* kEntryName = abi::kInitDllName;
constexpr const char* kExitName = abi::kExitDllName;
#else
constexpr const char* kEntryName = abi::kModuleEntryName;
constexpr const char* kExitName = abi::kModuleExitName;
#endif

// The text names the path as the caller gave it, and the sentinel tells callers which stage
// failed.
base::Error OpenError(const std::string& path, std::string_view detail, const base::Error& sentinel) {
  return base::Error::Wrap(base::Sprintf("open module %q: %s", path, detail), sentinel);
}

// The loader answers void*; the entry points are functions.
template <class Fn>
Fn Resolve(void* handle, const char* name) {
  return reinterpret_cast<Fn>(quirnel::platform::FindSymbol(handle, name));
}

// Windows' InitDll takes no argument; the other platforms' entry takes the
// library handle.
bool CallEntry(void* entry, void* handle) {
#if defined(_WIN32)
  (void)handle;
  return reinterpret_cast<abi::InitDllFn>(entry)();
#else
  return reinterpret_cast<abi::ModuleEntryFn>(entry)(handle);
#endif
}

}  // namespace

std::string BundleLibraryPath(const std::string& bundle_path) {
  // "Name.vst3/" names the same bundle as "Name.vst3"; without the trailing
  // separator the stem would come out empty.
  fs::path bundle = fs::path(bundle_path).lexically_normal();
  // Normalising keeps a trailing separator, which leaves the filename empty; the parent path is
  // then the bundle itself.
  if (!bundle.has_filename()) bundle = bundle.parent_path();
  // Only the last extension goes: "Pad.vst3" gives "Pad" and "Pad.2.vst3" gives "Pad.2". The
  // library must carry the same base name as the bundle directory.
  const std::string name = bundle.stem().string();
#if defined(__APPLE__)
  const std::string file = name;
#elif defined(_WIN32)
  const std::string file = name + ".vst3";
#else
  const std::string file = name + ".so";
#endif
  // With '/' between the parts on every system (Windows takes both).
  return (bundle / "Contents" / QUIRNEL_BUNDLE_ARCH_DIR / file).generic_string();
}

base::Result<std::unique_ptr<Module>> Module::Open(const std::string& path, ModuleOptions options) {
  std::error_code ec;
  // The error_code overload does not throw, so a missing path comes back as an ordinary error
  // result.
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return OpenError(path, "no such file or directory", kErrModuleNotFound);

  // A path that is not a directory is taken to be the library itself and goes to the loader
  // unchanged.
  std::string library_path = path;
  if (fs::is_directory(status)) {
    library_path = BundleLibraryPath(path);
    if (!fs::is_regular_file(library_path, ec)) {
      return OpenError(path, base::Sprintf("bundle has no library at %q", library_path), kErrModuleNotFound);
    }
  }

  void* handle = quirnel::platform::OpenLibrary(library_path, options.keep_loaded);
  if (handle == nullptr) return OpenError(path, quirnel::platform::LoaderError(), kErrModuleLoad);

  // All three exports are looked up before any is called. A library without an exit function is
  // therefore not entered, and the error can list every missing name at once.
  const auto get_factory = Resolve<abi::GetPluginFactoryFn>(handle, abi::kGetPluginFactoryName);
  // Kept untyped because the entry's signature depends on the platform; CallEntry casts it to the
  // right one.
  void* const entry = quirnel::platform::FindSymbol(handle, kEntryName);
  const auto exit = Resolve<abi::ModuleExitFn>(handle, kExitName);
  if (get_factory == nullptr || entry == nullptr || exit == nullptr) {
    std::string missing;
    for (auto [name, found] :
         {std::pair{abi::kGetPluginFactoryName, get_factory != nullptr},
          std::pair{kEntryName, entry != nullptr}, std::pair{kExitName, exit != nullptr}}) {
      if (found) continue;
      // The separator is added only between names: if the first and third exports are missing, the
      // text is those two joined by one comma.
      missing += missing.empty() ? "" : ", ";
      missing += name;
    }
    quirnel::platform::CloseLibrary(handle);
    return OpenError(path,
                     base::Sprintf("library does not export %s (a module must export %s, %s and %s)", missing,
                                   abi::kGetPluginFactoryName, kEntryName, kExitName),
                     kErrMissingEntryPoint);
  }

  if (!CallEntry(entry, handle)) {
    // The entry reported failure, so the exit function is not called and only the load is undone.
    quirnel::platform::CloseLibrary(handle);
    return OpenError(path, base::Sprintf("%s answered false", kEntryName), kErrModuleEntryFailed);
  }
  abi::IPluginFactory* factory = get_factory();
  if (factory == nullptr) {
    // The entry has succeeded by now, so its matching exit must run, and it must do so while the
    // library is still loaded.
    exit();
    quirnel::platform::CloseLibrary(handle);
    return OpenError(path, base::Sprintf("%s answered null", abi::kGetPluginFactoryName), kErrNoFactory);
  }
  // The constructor is private, which rules out std::make_unique. From here on the Module is
  // responsible for the handle, the factory reference and the exit call.
  return std::unique_ptr<Module>(new Module(path, std::move(library_path), handle, factory, exit));
}

Module::Module(std::string path, std::string library_path, void* handle, abi::IPluginFactory* factory,
               abi::ModuleExitFn exit)
    : path_(std::move(path)),
      library_path_(std::move(library_path)),
      handle_(handle),
      factory_(factory),
      exit_(exit) {}

Module::~Module() {
  // The order matters: release and the exit function are code inside the library, so unloading has
  // to come last, and the factory goes before the module shuts down. Open makes a Module only with
  // a factory and an exit function, so neither needs a null check.
  factory_->vtbl->release(factory_);
  exit_();
  quirnel::platform::CloseLibrary(handle_);
}

void* Module::FindSymbol(const char* name) const { return quirnel::platform::FindSymbol(handle_, name); }

}  // namespace vsthost
