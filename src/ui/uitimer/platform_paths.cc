#include "ui/uitimer/platform_paths.h"

#include <dlfcn.h>

namespace tavrok::ui {

const char* platformLibraryPath(platformLibrary which) {
#if defined(__ELF__)
  if (tavrokStandinLibraryPath != nullptr) {
    if (const char* path = tavrokStandinLibraryPath(static_cast<int>(which))) return path;
  }
#endif
  switch (which) {
    case platformLibrary::objcRuntime: return "/usr/lib/libobjc.A.dylib";
    case platformLibrary::appKit: return "/System/Library/Frameworks/AppKit.framework/AppKit";
    case platformLibrary::coreFoundation:
      return "/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation";
    case platformLibrary::coreGraphics:
      return "/System/Library/Frameworks/CoreGraphics.framework/CoreGraphics";
  }
  return "";
}

std::string loaderError(const char* fallback) {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::string(fallback);
}

}  // namespace tavrok::ui
