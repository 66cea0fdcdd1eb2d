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
#include <string>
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
// The same in `ink`, blended over what is below by the glyphs' coverage
// (black gives exactly the form above).
void PaintCaption(RgbaImage& image, std::string_view atlas, const PaintRect& clip, int64_t x, int64_t y,
                  std::string_view text, PaintColor ink);

// Colours of the gutter and the marks.
inline constexpr PaintColor kGutterInk{140, 140, 140};
inline constexpr PaintColor kErrorPaper{255, 208, 208};  // the error line's gutter row
inline constexpr PaintColor kErrorInk{200, 0, 0};        // its number and the underline
inline constexpr PaintColor kFaultPaper{255, 228, 176};  // the first fault's line
inline constexpr PaintColor kFaultInk{200, 110, 0};

// The line-number gutter of a frame (numbers right-aligned, marked rows on
// their paper), the underlines under the marked positions, and the status
// pane's details line one caption row below the status line.
void PaintCodeMarks(RgbaImage& image, std::string_view atlas, const EditorFrame& frame);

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
// The status pane's second line, 15 pixels below the status text.
inline constexpr int64_t kStatusDetailsGap = 15;

// The find field, drawn in the toolbar right of its buttons while open:
// "Find" and its box; for replacing also "With" and a second box; for going
// to a line "Line" and a short box. The focused box shows a caret behind its
// text; a query without a match turns its box kErrorPaper.
enum FindMode : uint8_t {
  kFindClosed = 0,
  kFindText = 1,     // Command+F
  kFindReplace = 2,  // Command+H, Command+Option+F
  kFindLine = 3,     // Command+G
};
struct FindFieldView {
  FindMode mode = kFindClosed;
  std::string query;        // the search text, or the line number typed
  std::string replacement;  // kFindReplace only
  bool focused = false;     // the keys go to the field
  int box = 0;              // 0: the query's box, 1: the replacement's
  bool missing = false;     // the query matches nowhere
  // The focused box's text is selected whole, as after opening the field:
  // typing replaces it, Backspace clears it.
  bool selected = false;
};
// The field sits right of the toolbar's buttons (the last, Watch, ends at
// x 382), so every button stays visible and pressable while it is open.
inline constexpr int64_t kFindLabelLeft = 388;
inline constexpr PaintRect kFindQueryBox{416, 4, 564, 22};
inline constexpr PaintRect kFindShortQueryBox{416, 4, 488, 22};  // beside a replacement, or a line
inline constexpr int64_t kFindWithLeft = 492;
inline constexpr PaintRect kFindReplacementBox{520, 4, 564, 22};
// The box of field `box` (0 or 1) in `mode`; empty where there is none.
PaintRect FindBox(FindMode mode, int box);
void PaintFindField(RgbaImage& image, std::string_view atlas, const FindFieldView& field);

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

// The resize grip in the picture's bottom-right corner: a square of
// kResizeGripSize points with three diagonal strokes, drawn over whatever
// is there (the status pane, or the knob strip below it).
inline constexpr int64_t kResizeGripSize = 12;
inline constexpr PaintColor kGripInk{128, 128, 128};
PaintRect ResizeGripRect(int64_t width, int64_t height);
void PaintResizeGrip(RgbaImage& image);

// The whole editor: PaintScriptFrame, then the toolbar, with the button of
// index `held_button` (if any) drawn held, and the status line.
void PaintEditorSnapshot(RgbaImage& image, std::string_view draft, const EditorFrame& frame,
                         int held_button = -1);
void PaintEditorSnapshot(RgbaImage& image, std::string_view draft, const EditorFrame& frame,
                         std::string_view atlas, int held_button = -1);

}  // namespace quirnel::editor
