#include "vsthost/module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "base/format.h"
#include "vsthost/errors.h"

namespace vsthost {
namespace {

namespace fs = std::filesystem;

#if defined(__APPLE__)
constexpr const char* kEntryName = abi::kBundleEntryName;
constexpr const char* kExitName = abi::kBundleExitName;
#else
constexpr const char* kEntryName = abi::kModuleEntryName;
constexpr const char* kExitName = abi::kModuleExitName;
#endif

base::Error OpenError(const std::string& path, std::string_view detail, const base::Error& sentinel) {
  return base::Error::Wrap(base::Sprintf("open module %q: %s", path, detail), sentinel);
}

// dlsym answers void*; the entry points are functions.
template <class Fn>
Fn Resolve(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

// The text of the last dynamic-loader failure; dlerror clears it on reading.
std::string LoaderError() {
  const char* text = dlerror();
  return text ? text : "unknown loader error";
}

}  // namespace

std::string BundleLibraryPath(const std::string& bundlePath) {
  // "Name.vst3/" names the same bundle as "Name.vst3"; without the trailing
  // separator the stem would come out empty.
  fs::path bundle = fs::path(bundlePath).lexically_normal();
  if (!bundle.has_filename()) bundle = bundle.parent_path();
  const std::string name = bundle.stem().string();
#if defined(__APPLE__)
  const std::string file = name;
#else
  const std::string file = name + ".so";
#endif
  return (bundle / "Contents" / QUIRNEL_BUNDLE_ARCH_DIR / file).string();
}

base::Result<std::unique_ptr<Module>> Module::Open(const std::string& path, ModuleOptions options) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return OpenError(path, "no such file or directory", ErrModuleNotFound);

  std::string libraryPath = path;
  if (fs::is_directory(status)) {
    libraryPath = BundleLibraryPath(path);
    if (!fs::is_regular_file(libraryPath, ec)) {
      return OpenError(path, base::Sprintf("bundle has no library at %q", libraryPath), ErrModuleNotFound);
    }
  }

  const int flags = RTLD_NOW | RTLD_LOCAL | (options.keepLoaded ? RTLD_NODELETE : 0);
  void* handle = dlopen(libraryPath.c_str(), flags);
  if (handle == nullptr) return OpenError(path, LoaderError(), ErrModuleLoad);

  const auto getFactory = Resolve<abi::GetPluginFactoryFn>(handle, abi::kGetPluginFactoryName);
  const auto entry = Resolve<abi::ModuleEntryFn>(handle, kEntryName);
  const auto exit = Resolve<abi::ModuleExitFn>(handle, kExitName);
  if (getFactory == nullptr || entry == nullptr || exit == nullptr) {
    std::string missing;
    for (auto [name, found] :
         {std::pair{abi::kGetPluginFactoryName, getFactory != nullptr},
          std::pair{kEntryName, entry != nullptr}, std::pair{kExitName, exit != nullptr}}) {
      if (found) continue;
      missing += missing.empty() ? "" : ", ";
      missing += name;
    }
    dlclose(handle);
    return OpenError(path,
                     base::Sprintf("library does not export %s (a module must export %s, %s and %s)", missing,
                                   abi::kGetPluginFactoryName, kEntryName, kExitName),
                     ErrMissingEntryPoint);
  }

  if (!entry(handle)) {
    dlclose(handle);
    return OpenError(path, base::Sprintf("%s answered false", kEntryName), ErrModuleEntryFailed);
  }
  abi::IPluginFactory* factory = getFactory();
  if (factory == nullptr) {
    exit();
    dlclose(handle);
    return OpenError(path, base::Sprintf("%s answered null", abi::kGetPluginFactoryName), ErrNoFactory);
  }
  return std::unique_ptr<Module>(new Module(path, std::move(libraryPath), handle, factory, exit));
}

Module::Module(std::string path, std::string libraryPath, void* handle, abi::IPluginFactory* factory,
               abi::ModuleExitFn exit)
    : path_(std::move(path)),
      libraryPath_(std::move(libraryPath)),
      handle_(handle),
      factory_(factory),
      exit_(exit) {}

Module::~Module() {
  factory_->vtbl->release(factory_);
  exit_();
  dlclose(handle_);
}

void* Module::FindSymbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace vsthost
