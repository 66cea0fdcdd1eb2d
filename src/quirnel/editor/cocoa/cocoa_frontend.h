// The script editor's window system on macOS: the EditorFrontend over the
// Cocoa widget kit. The host view is the kit's child view with the editor's
// tick, the surface is the editor's own NSView subclass (cocoa_surface.h),
// the toolbar buttons are the kit's square buttons, the file panels the
// kit's picker anchored on the surface, and the clipboard the general
// pasteboard. AppKit and the rest are bound by name on the first attachment;
// where they cannot be loaded the attachment fails with the loader's error.
//
// Threads: everything on the AppKit main thread. [main-thread]
#pragma once

#include <memory>
#include <string_view>

#include "quirnel/editor/view/view_frontend.h"

namespace quirnel::editor {

// The platform type the Cocoa editor embeds in.
inline constexpr std::string_view kCocoaPlatform = "NSView";

// A frontend; one may serve many editors.
std::shared_ptr<EditorFrontend> MakeCocoaFrontend();

}  // namespace quirnel::editor
