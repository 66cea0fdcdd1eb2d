// The X11 editor's whole picture: the editor's painted frame with what the
// kit's widgets add on top of it in the plug-in on other systems: the three
// toolbar buttons in the square style (held while pressed) and the status
// line. Both are drawn with the glyph atlas exactly as the snapshot tool
// draws them, so a window shows what `quirnel snapshot` shows.
//
// Thread safety: pure. [thread-safe]
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirnel/editor/paint/paint_script.h"

namespace quirnel::editor {

struct X11ButtonLook {
  std::string title;
  PaintRect rect;
  bool held = false;
};

// `frame`: the editor's pixels (kEditorWidth x kEditorHeight RGBA). The
// result replaces `picture`.
void ComposeX11Picture(RgbaImage& picture, std::span<const uint8_t> frame,
                       const std::vector<X11ButtonLook>& buttons, std::string_view status,
                       int64_t status_top);

}  // namespace quirnel::editor
