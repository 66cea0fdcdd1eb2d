// The editor's whole picture: the painted frame plus the toolbar (the three
// buttons in the Cocoa kit's square style) and the status line, drawn with
// the glyph atlas. It is what the X11 and Win32 windows show, and what the
// quirnel tool's `snapshot` shows without a host; the Cocoa frontend shows
// the frame under native buttons and text instead.
//
// Captions and the status line use the atlas glyphs of the plain ink scaled
// to four fifths (the kit draws them in a smaller face than the code cells)
// and set proportionally: each character advances by the width of its own
// ink plus one pixel, so the button titles fit their buttons.
//
// Thread safety: pure functions of their arguments. [thread-safe]
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "quirnel/editor/model/frame.h"
#include "quirnel/editor/paint/paint_script.h"

namespace quirnel::editor {

// One toolbar button: its title and rectangle in points of the editor.
struct ToolbarButton {
  std::string_view title;
  PaintRect rect;
};

// The toolbar, left to right: Compile, Load, Save, and the watch list's
// toggle. The editor's toolbar actions are their indices
// (kToolbarCompile...), drawn or native alike.
inline constexpr ToolbarButton kToolbarButtons[] = {
    {"Compile", {4, 2, 79, 24}},
    {"Load Script...", {104, 2, 198, 24}},
    {"Save Script...", {202, 2, 298, 24}},
    {"Watch", {322, 2, 382, 24}},
};

// Grey levels of the square button style (light appearance, not held).
inline constexpr uint8_t kButtonFrameGrey = 175;
inline constexpr uint8_t kButtonTopGrey = 226;
inline constexpr uint8_t kButtonBottomGrey = 248;

// The width in pixels `text` takes as a caption; 0 without a valid atlas.
int64_t CaptionWidth(std::string_view atlas, std::string_view text);
// The height of a caption's line box in pixels.
int64_t CaptionHeight();

// Sets `text` as a caption in black with the top of its line box at (x, y),
// multiplying the ink into what is below, only inside `clip`. Bytes outside
// printable ASCII show as "?".
void PaintCaption(RgbaImage& image, std::string_view atlas, const PaintRect& clip, int64_t x, int64_t y,
                  std::string_view text);

// A square button: a one-pixel frame of grey 175, inside it a vertical
// gradient from grey 226 at the top to 248 at the bottom, and the caption
// centred over the whole button (not clipped to it, as in the kit).
void PaintSquareButton(RgbaImage& image, std::string_view atlas, const PaintRect& rect,
                       std::string_view caption);
// The same button while it is held (the pointer pressed on it): both
// gradient greys kButtonHeldShift lower.
inline constexpr uint8_t kButtonHeldShift = 12;
void PaintSquareButton(RgbaImage& image, std::string_view atlas, const PaintRect& rect,
                       std::string_view caption, bool held);

// The status text at (2, status_top + 2), clipped to the status pane's inside
// (two pixels in from the picture's edges: 564 x (350 - status_top) at 568 x 354).
void PaintStatusLine(RgbaImage& image, std::string_view atlas, std::string_view status, int64_t status_top);

// The watch list over the right of the text pane (`pane`, the text pane's
// rectangle): a title, then one line per global, "name = value" ("name[0]"
// for an array's first element), as many as fit; "no global variables"
// for a script without any.
struct WatchLine {
  std::string_view name;
  double value = 0;
  bool array = false;
  bool integer = false;
};
inline constexpr int64_t kWatchPaneWidth = 200;
void PaintWatchPane(RgbaImage& image, std::string_view atlas, const PaintRect& pane,
                    std::span<const WatchLine> lines);

// The whole editor: PaintScriptFrame, then the toolbar, with the button of
// index `held_button` (if any) drawn held, and the status line.
void PaintEditorSnapshot(RgbaImage& image, std::string_view draft, const EditorFrame& frame,
                         int held_button = -1);
void PaintEditorSnapshot(RgbaImage& image, std::string_view draft, const EditorFrame& frame,
                         std::string_view atlas, int held_button = -1);

}  // namespace quirnel::editor
