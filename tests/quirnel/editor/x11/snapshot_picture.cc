#include "quirnel/editor/x11/snapshot_picture.h"

#include "quirnel/editor/paint/glyph_atlas.h"
#include "quirnel/editor/paint/paint_snapshot.h"

namespace x11test {

std::vector<uint8_t> SnapshotPicture(quirnel::editor::editorSession& session, int heldButton) {
  namespace editor = quirnel::editor;
  editor::rgbaImage picture(editor::kEditorWidth, editor::kEditorHeight);
  const editor::editorFrame frame = session.frame();
  editor::paintEditorSnapshot(picture, session.draft, frame);
  if (heldButton >= 0 && heldButton < 3) {
    const editor::toolbarButton& button = editor::kToolbarButtons[heldButton];
    editor::paintSquareButton(picture, editor::codeGlyphs(), button.rect, button.title, true);
  }
  return picture.pixels;
}

}  // namespace x11test
