#include "quirnel/editor/x11/x11_picture.h"

#include <algorithm>

#include "quirnel/editor/paint/glyph_atlas.h"
#include "quirnel/editor/paint/paint_snapshot.h"

namespace quirnel::editor {

void composeX11Picture(rgbaImage& picture, std::span<const uint8_t> frame,
                       const std::vector<x11ButtonLook>& buttons, std::string_view status, int64_t debugTop) {
  if (picture.width != kEditorWidth || picture.height != kEditorHeight)
    picture = rgbaImage(kEditorWidth, kEditorHeight);
  const size_t bytes = std::min(frame.size(), picture.pixels.size());
  std::copy_n(frame.begin(), bytes, picture.pixels.begin());
  const std::string_view atlas = codeGlyphs();
  for (const x11ButtonLook& button : buttons)
    paintSquareButton(picture, atlas, button.rect, button.title, button.held);
  paintStatusLine(picture, atlas, status, debugTop);
}

}  // namespace quirnel::editor
