/*
 * Paints the picture that a test expects the editor's window to show: the session's draft and
 * frame, then the resize grip, then, if asked, one toolbar button in its pressed look over the
 * normal one.
 */
#include "quirnel/editor/x11/snapshot_picture.h"

#include "quirnel/editor/paint/glyph_atlas.h"
#include "quirnel/editor/paint/paint_snapshot.h"

namespace x11test {

std::vector<uint8_t> SnapshotPicture(quirnel::editor::EditorSession& session, int held_button, int scale) {
  namespace editor = quirnel::editor;
  editor::RgbaImage picture(editor::kEditorWidth, editor::kEditorHeight, scale);
  const editor::EditorFrame frame = session.Frame();
  editor::PaintEditorSnapshot(picture, session.draft, frame);
  editor::PaintResizeGrip(picture);
  // An index outside 0 to 2, such as -1, leaves the buttons as the snapshot painted them.
  if (held_button >= 0 && held_button < 3) {
    const editor::ToolbarButton& button = editor::kToolbarButtons[held_button];
    editor::PaintSquareButton(picture, editor::CodeGlyphs(scale), button.rect, button.title, true);
  }
  return picture.pixels;
}

}  // namespace x11test
