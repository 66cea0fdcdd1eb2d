// Points the Cocoa code's loader at the stand-in libraries. Compiled only
// into test binaries; the release build has no definition of this hook.
#include "ui/uitimer/platform_paths.h"

extern "C" __attribute__((visibility("hidden"))) const char* TavrokStandinLibraryPath(int which) {
  return which == static_cast<int>(tavrok::ui::PlatformLibrary::kObjcRuntime) ? QUIRNEL_OBJC_STANDIN_PATH
                                                                              : QUIRNEL_APPKIT_STANDIN_PATH;
}
