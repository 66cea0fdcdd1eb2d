/*
 * Maps each system library to the path the loader opens, letting a linked-in hook override it on
 * ELF builds, and forwards the loader's error text.
 */
#include "ui/uitimer/platform_paths.h"

#include "platform/dynamic_library.h"

namespace tavrok::ui {

const char* PlatformLibraryPath(PlatformLibrary which) {
#if defined(__ELF__)
  // An undefined weak function has a null address, so it must be tested before the call; a null
  // answer falls through to the system path.
  if (TavrokStandinLibraryPath != nullptr) {
    if (const char* path = TavrokStandinLibraryPath(static_cast<int>(which))) return path;
  }
#endif
  switch (which) {
    case PlatformLibrary::kObjcRuntime: return "/usr/lib/libobjc.A.dylib";
    case PlatformLibrary::kAppKit: return "/System/Library/Frameworks/AppKit.framework/AppKit";
    case PlatformLibrary::kCoreFoundation:
      return "/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation";
    case PlatformLibrary::kCoreGraphics:
      return "/System/Library/Frameworks/CoreGraphics.framework/CoreGraphics";
  }
  return "";
}

std::string LoaderError(const char* fallback) { return quirnel::platform::LoaderError(fallback); }

}  // namespace tavrok::ui
