// The editor painter: turns one frame into the picture of the editor (568 x
// 354 points unless resized, at the picture's paint scale), entirely in
// software, into an 8-bit RGBA buffer (rows from the top, four bytes per
// pixel, opaque). Characters are copied from the glyph atlas of the scale,
// one cell per character, so painting needs no font machinery.
//
// All painting is clipped to the buffer, so no input (a splitter far out of
// range, a cell beyond the pane) can write outside it.
//
// Thread safety: pure functions of their arguments; the caller owns the
// buffer. The editor calls them on the main thread. [thread-safe]
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quirnel/editor/model/colouring.h"
#include "quirnel/editor/model/frame.h"

namespace quirnel::editor {

struct PaintColor {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;

  friend bool operator==(const PaintColor&, const PaintColor&) = default;
};

inline constexpr PaintColor kPaneGray{245, 245, 245};    // background of the whole editor
inline constexpr PaintColor kPaneBorder{166, 166, 166};  // outer bevel top/left, box borders
inline constexpr PaintColor kPaneShadow{106, 106, 106};  // inner bevel top/left
inline constexpr PaintColor kPaneEdge{227, 227, 227};    // inner bevel bottom/right
inline constexpr PaintColor kPaneWhite{255, 255, 255};   // panes, outer bevel bottom/right, boxes
inline constexpr PaintColor kPaneSelect{51, 153, 255};   // selection background
inline constexpr PaintColor kPaneBlack{0, 0, 0};         // caret

// An RGBA picture with 8 bits per channel, rows from the top, painted at a
// scale: `scale` pixels per point along each side. Every painting function
// takes its coordinates in points and draws each point as scale x scale
// pixels, glyphs from the atlas made for the scale, so a picture at 2 is
// drawn at twice the density, not enlarged from one at 1.
struct RgbaImage {
  int64_t width = 0;            // in pixels
  int64_t height = 0;           // in pixels
  int scale = 1;                // 1..3
  std::vector<uint8_t> pixels;  // width * height * 4 bytes: R, G, B, A

  RgbaImage() = default;
  // A picture of w x h points (w * scale x h * scale pixels) at `scale`
  // (clamped to 1..3).
  RgbaImage(int64_t w, int64_t h, int at_scale = 1);

  // The size in points.
  int64_t PointWidth() const { return width / scale; }
  int64_t PointHeight() const { return height / scale; }
  // The colour of the pixel at (x, y); alpha is always 255 in what the
  // painter writes.
  PaintColor At(int64_t x, int64_t y) const;
};

// The bytes of the editor's picture: 568 * 354 * 4.
inline constexpr size_t kEditorPixelBytes = size_t{kEditorWidth} * kEditorHeight * 4;

// A rectangle [left, right) x [top, bottom) in pixels.
struct PaintRect {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;

  PaintRect Intersect(const PaintRect& other) const;
  bool empty() const { return left >= right || top >= bottom; }

  friend bool operator==(const PaintRect&, const PaintRect&) = default;
};

// Primitives, each clipped to the image; rectangles and places in points.
void FillRect(RgbaImage& image, const PaintRect& rect, PaintColor colour);
// A one-pixel frame of (x0, y0)-(x1, y1): `a` on the top row and the left
// column, `b` on the right column and the bottom row.
void PaintBevel(RgbaImage& image, const PaintRect& rect, PaintColor a, PaintColor b);
// A 17 x 17 scroll box at (x, y): white, framed in kPaneBorder, with an
// optional character (0 for none) in the plain ink at (x + 4, y + 1),
// clipped to the box shrunk by one pixel.
void PaintScrollBox(RgbaImage& image, std::string_view atlas, int64_t x, int64_t y, char character);

// One atlas cell of `character` (32..126; anything else draws "?") in `ink`
// with its top-left corner at (x, y), only inside `clip`. Unselected pixels
// are the atlas colour; selected ones show the ink's coverage as white on
// the selection colour. Draws nothing with an empty (or damaged) atlas, or
// one made for another scale than the image's.
void PaintScriptGlyph(RgbaImage& buffer, std::string_view atlas, const PaintRect& clip, int64_t x, int64_t y,
                      char character, EditorInk ink, bool selected);

// Paints the whole editor: background, pane bevels, text pane, scroll
// boxes and thumbs, the glyph cells of `draft` with their selection, the
// caret and the status pane. The buffer is made (or remade) at the layout's
// size (568 x 354 points unless resized) at its own scale if it has another size. `status` is not painted:
// the window system draws the status line over the picture. The first form uses the program's atlas for the
// buffer's scale (CodeGlyphs(buffer.scale)); the second any atlas, so a damaged one can be shown.
void PaintScriptEditor(RgbaImage& buffer, std::string_view draft, std::span<const EditorGlyph> glyphs,
                       std::string_view status, int64_t status_top, int64_t caret_row, int64_t caret_column,
                       int64_t vertical_thumb_top, int64_t horizontal_thumb_left,
                       const EditorLayout& layout = {});
void PaintScriptEditor(RgbaImage& buffer, std::string_view draft, std::span<const EditorGlyph> glyphs,
                       std::string_view status, int64_t status_top, int64_t caret_row, int64_t caret_column,
                       int64_t vertical_thumb_top, int64_t horizontal_thumb_left, std::string_view atlas,
                       const EditorLayout& layout = {});

// PaintScriptEditor with the values of one frame, in the frame's code
// layout, with its gutter and marks (PaintCodeMarks).
void PaintScriptFrame(RgbaImage& buffer, std::string_view draft, const EditorFrame& frame);
void PaintScriptFrame(RgbaImage& buffer, std::string_view draft, const EditorFrame& frame,
                      std::string_view atlas);

// The character a cell shows: 0 for none (a single line feed, tab or space
// byte), the byte itself for one printable ASCII byte, else '?'.
char CellCharacter(std::string_view draft, const EditorGlyph& glyph);

}  // namespace quirnel::editor
