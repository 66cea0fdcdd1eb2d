#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace quirnel::platform {

void* OpenLibrary(const std::string& path, bool keep_loaded) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keep_loaded ? RTLD_NODELETE : 0));
}

void* OpenSystemLibrary(const std::string& path) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

void* FindSymbol(void* library, const char* name) {
  // dlsym leaves an earlier failure's text when it finds the symbol; clear
  // it so that the text after a failed lookup is this lookup's.
  dlerror();
  return dlsym(library, name);
}

void* FindSharedSymbol(const char* name) { return FindSymbol(RTLD_DEFAULT, name); }

void CloseLibrary(void* library) { dlclose(library); }

bool IsLibraryLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

std::string LoaderError(std::string_view fallback) {
  // dlerror clears the text on reading.
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::string(fallback);
}

}  // namespace quirnel::platform
