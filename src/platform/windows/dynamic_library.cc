#include "platform/dynamic_library.h"

#include <windows.h>

#include "platform/windows/wide_path.h"

namespace quirnel::platform {
namespace {

// The failure of the calling thread's last OpenLibrary, kept apart from
// GetLastError, which every later system call may overwrite.
thread_local std::string last_error;

}  // namespace

void* OpenLibrary(const std::string& path, bool keep_loaded) {
  // The library's own directory is searched for the DLLs it depends on, as a
  // host loading a plug-in does; errors are answered, never shown in a box.
  DWORD previous_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
  HMODULE module = LoadLibraryExW(Widen(path).c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  const DWORD code = GetLastError();
  SetThreadErrorMode(previous_mode, nullptr);
  if (module == nullptr) {
    last_error = SystemMessage(code);
    return nullptr;
  }
  if (keep_loaded) {
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(module), &pinned);
  }
  return module;
}

void* OpenSystemLibrary(const std::string& path) { return OpenLibrary(path, true); }

void* FindSymbol(void* library, const char* name) {
  void* symbol = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
  last_error = symbol != nullptr ? std::string() : SystemMessage(GetLastError());
  return symbol;
}

// Windows has no process-wide symbol scope; the program's own exports are
// the nearest thing.
void* FindSharedSymbol(const char* name) { return FindSymbol(GetModuleHandleW(nullptr), name); }

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

bool IsLibraryLoaded(const std::string& path) { return GetModuleHandleW(Widen(path).c_str()) != nullptr; }

std::string LoaderError(std::string_view fallback) {
  return last_error.empty() ? std::string(fallback) : last_error;
}

}  // namespace quirnel::platform
