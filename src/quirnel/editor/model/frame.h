// What one layout of the editor produces for the painter: positioned,
// coloured character cells, the caret, the scroll thumbs and the status
// text, plus the fixed geometry both sides agree on (points of the
// 568 x 354 editor, y growing downwards from the top edge).
//
// Thread safety: plain values. [thread-safe]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quirnel/editor/model/colouring.h"

namespace quirnel::editor {

// The editor's fixed size.
inline constexpr int64_t kEditorWidth = 568;
inline constexpr int64_t kEditorHeight = 354;

// One character cell. Visible row r, column c covers x 33 + 11c .. 44 + 11c
// and y 28 + 15r .. 43 + 15r.
inline constexpr int64_t kCellWidth = 11;
inline constexpr int64_t kCellHeight = 15;
inline constexpr int64_t kTextLeft = 33;  // x of visible column 0
inline constexpr int64_t kTextTop = 28;   // y of visible row 0

// The text pane: x 32..549, y 28..status_top - 22.
inline constexpr int64_t kTextPaneLeft = 32;
inline constexpr int64_t kTextPaneRight = 549;
inline constexpr int64_t kTextPaneTop = 28;
inline constexpr int64_t kTextPaneBottomGap = 22;  // bottom = status_top - 22

// Visual columns shown at once (`column` .. `column` + 46) at the initial size.
inline constexpr int64_t kVisibleColumns = 47;
// A tab advances to the next multiple of this.
inline constexpr int64_t kTabColumns = 8;

// The top of the status pane (the splitter): its initial place and range.
inline constexpr int64_t kInitialStatusTop = 304;
inline constexpr int64_t kMinStatusTop = 87;
inline constexpr int64_t kMaxStatusTop = 333;
// Rows: VisibleRows() = max(1, (status_top - kRowsBase) / kCellHeight).
inline constexpr int64_t kRowsBase = 50;

// Scroll bar geometry (boxes are 17 x 17 points).
inline constexpr int64_t kScrollBoxSize = 17;
inline constexpr int64_t kVerticalBarLeft = 549;       // x of the vertical bar's boxes
inline constexpr int64_t kVerticalThumbBase = 45;      // thumb top at row 0
inline constexpr int64_t kVerticalTrackBase = 53;      // drag position of row 0
inline constexpr int64_t kVerticalTrackReserve = 101;  // track length = status_top - 101
inline constexpr int64_t kHorizontalThumbBase = 19;    // thumb left at column 0
inline constexpr int64_t kHorizontalTrackBase = 30;    // drag position of column 0
inline constexpr int64_t kHorizontalTrackLength = 491;
// Boxes of the scroll arrows: up at y 28, down at status_top - 39; left at x 2,
// right at x 532, both on the row at status_top - 22.
inline constexpr int64_t kUpBoxTop = 28;
inline constexpr int64_t kDownBoxGap = 39;
inline constexpr int64_t kLeftBoxLeft = 2;
inline constexpr int64_t kRightBoxLeft = 532;

// The code editor's layout. Its size the host and the user may change: the
// text pane, the scroll bars and the status pane reach to the right and
// bottom edges, keeping the margins they have at kEditorWidth x
// kEditorHeight (the constants above give the geometry at that size).
// The left edge follows the draft's line count (CodeLayoutFor): the line-number gutter takes the margin left
// of the text (x 2 .. 30), where numbers up to three digits fit; each further digit widens the gutter by one
// cell, moving the text right and showing one column fewer.
inline constexpr int64_t kGutterLeft = 2;
inline constexpr int64_t kGutterDigits = 3;        // digits that fit the margin
inline constexpr int64_t kGutterDigitAdvance = 7;  // pixels per digit of the gutter's face
struct EditorLayout {
  int64_t width = kEditorWidth;
  int64_t height = kEditorHeight;
  int64_t gutter_right = 30;  // the gutter is x kGutterLeft .. gutter_right
  int64_t pane_left = kTextPaneLeft;
  int64_t text_left = kTextLeft;  // x of visible column 0

  int64_t TextPaneRight() const { return width - (kEditorWidth - kTextPaneRight); }
  int64_t VerticalBarLeft() const { return width - (kEditorWidth - kVerticalBarLeft); }
  int64_t RightBoxLeft() const { return width - (kEditorWidth - kRightBoxLeft); }
  int64_t HorizontalTrackLength() const { return width - (kEditorWidth - kHorizontalTrackLength); }
  // Columns shown at once, the last one possibly cut by the pane's edge.
  int64_t VisibleColumns() const { return (TextPaneRight() - text_left + kCellWidth - 1) / kCellWidth; }
  int64_t MaxStatusTop() const { return height - (kEditorHeight - kMaxStatusTop); }

  friend bool operator==(const EditorLayout&, const EditorLayout&) = default;
};
// The name the gutter's code knows the layout by.
using CodeLayout = EditorLayout;
// `size`'s width and height with the gutter wide enough for `line_count`.
EditorLayout CodeLayoutFor(int64_t line_count, EditorLayout size = {});

// The smallest code editor: the toolbar fits, and the text pane keeps a few
// rows above the status pane. The largest keeps every picture well inside
// what a window system takes.
inline constexpr int64_t kMinEditorWidth = 400;
inline constexpr int64_t kMinEditorHeight = 240;
inline constexpr int64_t kMaxEditorSide = 8192;

// What a line's gutter row and underline mark: the compile error's line and
// position, or the running script's first fault.
enum CodeMark : uint8_t {
  kMarkNone = 0,
  kMarkError = 1,
  kMarkFault = 2,
};

// One row of the gutter: the visible row and the 1-based line it numbers.
struct GutterRow {
  int64_t row = 0;
  int64_t line = 0;
  CodeMark mark = kMarkNone;

  friend bool operator==(const GutterRow&, const GutterRow&) = default;
};

// An underlined run of cells on a visible row.
struct CodeUnderline {
  int64_t row = 0;
  int64_t column = 0;  // visible column of the first cell
  int64_t cells = 1;
  CodeMark mark = kMarkError;

  friend bool operator==(const CodeUnderline&, const CodeUnderline&) = default;
};

// One character cell of a frame. A tab gives one cell per visible column it
// covers, each of length 1 at the tab's offset.
struct EditorGlyph {
  int64_t start = 0;   // byte offset of the character in the draft
  int64_t length = 0;  // its bytes
  int64_t row = 0;     // visible row, 0 = top row of the text pane
  int64_t column = 0;  // visible column, 0 = leftmost
  EditorInk ink = kInkPlain;
  bool selected = false;

  friend bool operator==(const EditorGlyph&, const EditorGlyph&) = default;
};

// One call of EditorSession::frame.
struct EditorFrame {
  std::vector<EditorGlyph> glyphs;
  std::string status;  // empty while the status line is hidden
  int64_t status_top = kInitialStatusTop;
  int64_t caret_row = -1;  // both -1 when no caret is shown
  int64_t caret_column = -1;
  int64_t vertical_thumb_top = -1;                       // -1: nothing to scroll vertically
  int64_t horizontal_thumb_left = kHorizontalThumbBase;  // 19 at column 0 or without range
  EditorLayout layout;                                   // size and gutter
  std::vector<GutterRow> gutter;                         // one per visible row that holds a line
  std::vector<CodeUnderline> underlines;
  // The status pane's second line (cost and faults, runtime_report.h);
  // empty: none. Drawn into the picture on every frontend.
  std::string details;
};

}  // namespace quirnel::editor
