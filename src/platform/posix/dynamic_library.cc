#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace quirnel::platform {

void* OpenLibrary(const std::string& path, bool keep_loaded) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keep_loaded ? RTLD_NODELETE : 0));
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

bool IsLibraryLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

std::string LoaderError() {
  // dlerror clears the text on reading.
  const char* text = dlerror();
  return text ? text : "unknown loader error";
}

}  // namespace quirnel::platform
