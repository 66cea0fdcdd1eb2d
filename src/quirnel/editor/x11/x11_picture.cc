/*
 * Builds the window image in the caller's buffer in layers: the frame's pixels first, then the
 * buttons, then the status line over both.
 */
#include "quirnel/editor/x11/x11_picture.h"

#include <algorithm>

#include "quirnel/editor/paint/glyph_atlas.h"
#include "quirnel/editor/paint/paint_snapshot.h"

namespace quirnel::editor {

void ComposeX11Picture(RgbaImage& picture, std::span<const uint8_t> frame,
                       const std::vector<X11ButtonLook>& buttons, std::string_view status,
                       int64_t status_top) {
  // A picture already at editor size keeps its pixel buffer from call to call.
  if (picture.width != kEditorWidth || picture.height != kEditorHeight)
    picture = RgbaImage(kEditorWidth, kEditorHeight);
  // Bounds the copy by both buffers; a short frame leaves the remaining pixels as they were.
  const size_t bytes = std::min(frame.size(), picture.pixels.size());
  std::copy_n(frame.begin(), bytes, picture.pixels.begin());
  const std::string_view atlas = CodeGlyphs();
  for (const X11ButtonLook& button : buttons)
    PaintSquareButton(picture, atlas, button.rect, button.title, button.held);
  PaintStatusLine(picture, atlas, status, status_top);
}

}  // namespace quirnel::editor
