#include "platform/call_stack.h"

#include <windows.h>

#include <cstdio>

#include "platform/windows/wide_path.h"

namespace quirnel::platform {
namespace {

constexpr ULONG kMaxFrames = 62;  // RtlCaptureStackBackTrace takes fewer than 63

// "module+0x1f30 [0x...]": without debug information in the DLL, the module
// and offset are what a reader can map back to a symbol (addr2line -e).
std::string FrameLine(void* frame) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", frame);
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(frame), &module)) {
    return std::string("[") + address + "]";
  }
  wchar_t name[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
  std::string module_name = Narrow(std::wstring(name, length));
  const size_t slash = module_name.find_last_of("\\/");
  if (slash != std::string::npos) module_name.erase(0, slash + 1);
  char offset[32];
  std::snprintf(offset, sizeof offset, "+0x%llx",
                static_cast<unsigned long long>(static_cast<char*>(frame) - reinterpret_cast<char*>(module)));
  return module_name + offset + " [" + address + "]";
}

}  // namespace

std::string CallStack() noexcept {
  try {
    void* frames[kMaxFrames];
    // Frame 0 is this function itself.
    const USHORT count = RtlCaptureStackBackTrace(1, kMaxFrames, frames, nullptr);
    std::string text;
    for (USHORT i = 0; i < count; ++i) {
      text += FrameLine(frames[i]);
      if (i + 1 < count) text += '\n';
    }
    return text;
  } catch (...) {
    return "(call stack unavailable)";
  }
}

}  // namespace quirnel::platform
