/*
 * Paints the script editor into an RGBA buffer: panes, scroll bars, text cells, selection and
 * caret. Callers give positions in points, and clipping is done in points before Pixels multiplies
 * by the buffer's scale, so the row loops work on pixels inside the image. The public entry points
 * pick or receive a glyph atlas and end in PaintCode, which sizes the buffer and paints from back
 * to front. PaintScriptFrame then adds the code marks, which have to come last because PaintCode
 * repaints the whole picture. The status text itself is not drawn here.
 */
#include "quirnel/editor/paint/paint_script.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "quirnel/editor/paint/glyph_atlas.h"
#include "quirnel/editor/paint/paint_snapshot.h"

namespace quirnel::editor {
namespace {

// The pane of the text cells; cells, caret and selection are clipped to it.
PaintRect TextPane(int64_t status_top, const EditorLayout& layout) {
  return {layout.pane_left, kTextPaneTop, layout.TextPaneRight(), status_top - kTextPaneBottomGap};
}

// Selected text: coverage c of the ink becomes S + (255 - S) * c / 255 in
// red and green (truncating), S the selection colour; blue stays S.b.
constexpr std::array<uint8_t, 256> SelectionRamp(uint8_t base) {
  std::array<uint8_t, 256> ramp{};
  // Both ends are exact: c = 0 gives base and c = 255 gives 255, so the cast back to a byte loses
  // nothing. With base 51, c = 128 gives 51 + 204 * 128 / 255 = 153.
  for (int c = 0; c < 256; ++c)
    ramp[static_cast<size_t>(c)] = static_cast<uint8_t>(base + (255 - base) * c / 255);
  return ramp;
}
constexpr std::array<uint8_t, 256> kSelectedRed = SelectionRamp(kPaneSelect.r);
constexpr std::array<uint8_t, 256> kSelectedGreen = SelectionRamp(kPaneSelect.g);

// The image's rectangle in points, and a rectangle in points as pixels.
PaintRect ImageRect(const RgbaImage& image) { return {0, 0, image.PointWidth(), image.PointHeight()}; }
// Right and bottom are exclusive, so scaling each edge keeps neighbours touching without overlap:
// at scale 2 the point {3, 0, 4, 1} becomes the pixels {6, 0, 8, 2}.
PaintRect Pixels(const RgbaImage& image, const PaintRect& r) {
  const int64_t s = image.scale;
  return {r.left * s, r.top * s, r.right * s, r.bottom * s};
}

// Takes pixels, not points, and checks no bounds; callers must clip to the image first.
uint8_t* PixelAt(RgbaImage& image, int64_t x, int64_t y) {
  return image.pixels.data() + static_cast<size_t>((y * image.width + x) * 4);
}

}  // namespace

// w and h are points, the stored width and height pixels: 10 by 5 at scale 2 gives 20 by 10 pixels
// and 800 bytes, all zero. Members initialise in declaration order, so width and height must be
// declared before pixels, whose size is computed from them.
RgbaImage::RgbaImage(int64_t w, int64_t h, int at_scale)
    : width(std::max<int64_t>(w, 0) * std::clamp(at_scale, kMinPaintScale, kMaxPaintScale)),
      height(std::max<int64_t>(h, 0) * std::clamp(at_scale, kMinPaintScale, kMaxPaintScale)),
      scale(std::clamp(at_scale, kMinPaintScale, kMaxPaintScale)),
      pixels(static_cast<size_t>(width * height * 4), 0) {}

// Reads by pixel, not point, and drops alpha; a position outside the image gives a default
// PaintColor.
PaintColor RgbaImage::At(int64_t x, int64_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const uint8_t* p = pixels.data() + static_cast<size_t>((y * width + x) * 4);
  return {p[0], p[1], p[2]};
}

// Rectangles that do not meet give crossed edges, not zeros: {0, 0, 4, 4} and {6, 0, 9, 4} give
// {6, 0, 4, 4}. Further intersections cannot uncross them, so one empty() test after the last clip
// is enough.
PaintRect PaintRect::Intersect(const PaintRect& other) const {
  return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
          std::min(bottom, other.bottom)};
}

// Overwrites with opaque colour, without blending. The second clip, in pixels, bounds the writes
// by the buffer's real width and height.
void FillRect(RgbaImage& image, const PaintRect& rect, PaintColor colour) {
  PaintRect r = Pixels(image, rect.Intersect(ImageRect(image))).Intersect({0, 0, image.width, image.height});
  if (r.empty()) return;
  // Fill the first row pixel by pixel, then copy it to the others.
  uint8_t* first = PixelAt(image, r.left, r.top);
  for (int64_t x = 0; x < r.right - r.left; ++x) {
    first[x * 4 + 0] = colour.r;
    first[x * 4 + 1] = colour.g;
    first[x * 4 + 2] = colour.b;
    first[x * 4 + 3] = 255;
  }
  size_t row_bytes = static_cast<size_t>(r.right - r.left) * 4;
  for (int64_t y = r.top + 1; y < r.bottom; ++y) std::memcpy(PixelAt(image, r.left, y), first, row_bytes);
}

// Only the one-point ring is painted; the inside is left alone. The top-left corner takes a, the
// other three corners take b.
void PaintBevel(RgbaImage& image, const PaintRect& rect, PaintColor a, PaintColor b) {
  const int64_t x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
  FillRect(image, {x0, y0, x1 - 1, y0 + 1}, a);      // top row, x0 .. x1 - 2
  FillRect(image, {x0, y0 + 1, x0 + 1, y1 - 1}, a);  // left column, y0 + 1 .. y1 - 2
  FillRect(image, {x1 - 1, y0, x1, y1 - 1}, b);      // right column, y0 .. y1 - 2
  FillRect(image, {x0, y1 - 1, x1, y1}, b);          // bottom row, x0 .. x1 - 1
}

void PaintScrollBox(RgbaImage& image, std::string_view atlas, int64_t x, int64_t y, char character) {
  PaintRect box{x, y, x + kScrollBoxSize, y + kScrollBoxSize};
  FillRect(image, box, kPaneWhite);
  PaintBevel(image, box, kPaneBorder, kPaneBorder);
  if (character != 0) {
    // Glyph cells are opaque, background included, so the clip keeps them from erasing the border
    // just drawn.
    PaintRect inside{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    PaintScriptGlyph(image, atlas, inside, x + 4, y + 1, character, kInkPlain, false);
  }
}

void PaintScriptGlyph(RgbaImage& buffer, std::string_view atlas, const PaintRect& clip, int64_t x, int64_t y,
                      char character, EditorInk ink, bool selected) {
  const int s = buffer.scale;
  // The offsets below assume an atlas made for this scale; with any other, nothing is drawn rather
  // than reading the wrong bytes.
  if (AtlasScale(atlas.size()) != s) return;
  int code = static_cast<unsigned char>(character);
  if (code < kGlyphFirst || code >= kGlyphFirst + kGlyphCount) code = '?';
  int ink_index = ink < kGlyphInks ? ink : kInkPlain;
  const int64_t cell_width = int64_t{kGlyphWidth} * s;
  // A cell grows in both directions, so scale 2 needs four times the bytes of scale 1. Cells lie
  // ink by ink and, within an ink, in character order, three bytes per pixel.
  const size_t cell_bytes = kGlyphCellBytes * static_cast<size_t>(s * s);
  PaintRect cell{x, y, x + kGlyphWidth, y + kGlyphHeight};
  PaintRect r = Pixels(buffer, cell.Intersect(clip).Intersect(ImageRect(buffer)));
  if (r.empty()) return;
  // Taken from the unclipped position, so that a cell cut at the left or top starts inside its
  // source. At scale 2, a cell at x = 10 clipped to 12 has r.left 24 and px 20, and skips 4 source
  // pixels, or 12 bytes, in each row.
  const int64_t px = x * s, py0 = y * s;  // the cell's top-left pixel
  const auto* cell_pixels = reinterpret_cast<const uint8_t*>(atlas.data()) +
                            static_cast<size_t>(ink_index) * cell_bytes * kGlyphCount +
                            static_cast<size_t>(code - kGlyphFirst) * cell_bytes;
  const size_t width = static_cast<size_t>(r.right - r.left);
  for (int64_t py = r.top; py < r.bottom; ++py) {
    const uint8_t* src = cell_pixels + ((py - py0) * cell_width + (r.left - px)) * 3;
    uint8_t* dst = PixelAt(buffer, r.left, py);
    if (!selected) {
      for (size_t i = 0; i < width; ++i) {
        dst[i * 4 + 0] = src[i * 3 + 0];
        dst[i * 4 + 1] = src[i * 3 + 1];
        dst[i * 4 + 2] = src[i * 3 + 2];
        dst[i * 4 + 3] = 255;
      }
      continue;
    }
    // The darkest channel decides, so selected text loses its hue: white gives coverage 0 and
    // shows the plain selection colour, while (200, 40, 40) gives 215.
    for (size_t i = 0; i < width; ++i) {
      // The ink's coverage over white, shown as white over the selection.
      const size_t coverage = 255 - std::min({src[i * 3 + 0], src[i * 3 + 1], src[i * 3 + 2]});
      dst[i * 4 + 0] = kSelectedRed[coverage];
      dst[i * 4 + 1] = kSelectedGreen[coverage];
      dst[i * 4 + 2] = kPaneSelect.b;
      dst[i * 4 + 3] = 255;
    }
  }
}

// Returns 0 for a cell with nothing to draw, and '?' for a character of several bytes or a glyph
// that does not fit the draft. The length is subtracted from the size, not added to start, so a
// huge start cannot overflow.
char CellCharacter(std::string_view draft, const EditorGlyph& glyph) {
  if (glyph.start < 0 || glyph.length < 1 ||
      glyph.start > static_cast<int64_t>(draft.size()) - glyph.length) {
    return '?';
  }
  if (glyph.length != 1) return '?';
  auto byte = static_cast<unsigned char>(draft[static_cast<size_t>(glyph.start)]);
  if (byte == '\n' || byte == '\t' || byte == ' ') return 0;
  if (byte >= 32 && byte <= 126) return static_cast<char>(byte);
  return '?';
}

void PaintScriptEditor(RgbaImage& buffer, std::string_view draft, std::span<const EditorGlyph> glyphs,
                       std::string_view status, int64_t status_top, int64_t caret_row, int64_t caret_column,
                       int64_t vertical_thumb_top, int64_t horizontal_thumb_left,
                       const EditorLayout& layout) {
  // CodeGlyphs clamps the scale to the same limits as PaintCode, so the atlas still fits when
  // PaintCode replaces a buffer of unsupported scale.
  PaintScriptEditor(buffer, draft, glyphs, status, status_top, caret_row, caret_column, vertical_thumb_top,
                    horizontal_thumb_left, CodeGlyphs(buffer.scale), layout);
}

namespace {

void PaintCode(RgbaImage& buffer, std::string_view draft, std::span<const EditorGlyph> glyphs,
               int64_t status_top, int64_t caret_row, int64_t caret_column, int64_t vertical_thumb_top,
               int64_t horizontal_thumb_left, std::string_view atlas, const EditorLayout& layout) {
  const int64_t width = std::clamp<int64_t>(layout.width, 1, kMaxEditorSide);
  const int64_t height = std::clamp<int64_t>(layout.height, 1, kMaxEditorSide);
  const int scale = std::clamp(buffer.scale, kMinPaintScale, kMaxPaintScale);
  // A buffer that already fits is reused without clearing, since the gray fill below covers all of
  // it. A 400 by 300 layout at scale 2 needs 800 by 600 pixels, or 1920000 bytes.
  if (buffer.width != width * scale || buffer.height != height * scale || buffer.scale != scale ||
      buffer.pixels.size() != static_cast<size_t>(width * height * scale * scale * 4)) {
    buffer = RgbaImage(width, height, scale);
  }
  const int64_t a = status_top;
  const PaintRect pane = TextPane(a, layout);
  const int64_t vertical_bar = layout.VerticalBarLeft();

  FillRect(buffer, {0, 0, width, height}, kPaneGray);
  PaintBevel(buffer, {0, 26, width, a - 3}, kPaneBorder, kPaneWhite);
  PaintBevel(buffer, {1, 27, width - 1, a - 4}, kPaneShadow, kPaneEdge);
  FillRect(buffer, pane, kPaneWhite);
  FillRect(buffer, {layout.pane_left - 2, kTextPaneTop, layout.pane_left - 1, a - kTextPaneBottomGap},
           kPaneWhite);

  const int64_t bar_top = a - kTextPaneBottomGap;  // the row of the horizontal bar
  PaintScrollBox(buffer, atlas, vertical_bar, kUpBoxTop, '^');
  PaintScrollBox(buffer, atlas, vertical_bar, a - kDownBoxGap, 'v');
  PaintScrollBox(buffer, atlas, kLeftBoxLeft, bar_top, '<');
  PaintScrollBox(buffer, atlas, layout.RightBoxLeft(), bar_top, '>');
  PaintScrollBox(buffer, atlas, horizontal_thumb_left, bar_top, 0);
  FillRect(
      buffer,
      {horizontal_thumb_left + kScrollBoxSize, bar_top, horizontal_thumb_left + 22, bar_top + kScrollBoxSize},
      kPaneWhite);
  // A negative top means no thumb; EditorSession::Frame computes a position only when there are
  // rows to scroll.
  if (vertical_thumb_top >= 0) PaintScrollBox(buffer, atlas, vertical_bar, vertical_thumb_top, 0);

  for (const EditorGlyph& g : glyphs) {
    const int64_t x = layout.text_left + kCellWidth * g.column;
    const int64_t y = kTextTop + kCellHeight * g.row;
    // The background goes first because the glyph is painted over it. Spaces and tab cells have no
    // glyph, so this fill alone makes them look selected.
    if (g.selected)
      FillRect(buffer, PaintRect{x, y, x + kCellWidth, y + kCellHeight}.Intersect(pane), kPaneSelect);
    if (char ch = CellCharacter(draft, g)) PaintScriptGlyph(buffer, atlas, pane, x, y, ch, g.ink, g.selected);
  }

  // Drawn after the glyphs, whose opaque cells would cover it. A caret scrolled off above or to
  // the left has a negative row or column and is skipped; beyond the other edges the pane clips
  // it.
  if (caret_row >= 0 && caret_column >= 0) {
    const int64_t x = layout.text_left + kCellWidth * caret_column;
    const int64_t y = kTextTop + kCellHeight * caret_row;
    FillRect(buffer, PaintRect{x, y, x + 1, y + kCellHeight}.Intersect(pane), kPaneBlack);
  }

  PaintBevel(buffer, {0, a, width, height}, kPaneBorder, kPaneWhite);
  PaintBevel(buffer, {1, a + 1, width - 1, height - 1}, kPaneShadow, kPaneEdge);
  FillRect(buffer, {2, a + 2, width - 2, height - 2}, kPaneWhite);
}

}  // namespace

void PaintScriptEditor(RgbaImage& buffer, std::string_view draft, std::span<const EditorGlyph> glyphs,
                       std::string_view /*status: drawn by the window system*/, int64_t status_top,
                       int64_t caret_row, int64_t caret_column, int64_t vertical_thumb_top,
                       int64_t horizontal_thumb_left, std::string_view atlas, const EditorLayout& layout) {
  PaintCode(buffer, draft, glyphs, status_top, caret_row, caret_column, vertical_thumb_top,
            horizontal_thumb_left, atlas, layout);
}

void PaintScriptFrame(RgbaImage& buffer, std::string_view draft, const EditorFrame& frame) {
  PaintScriptFrame(buffer, draft, frame, CodeGlyphs(buffer.scale));
}

// The frame's glyphs are byte offsets into the draft, so pass the same draft the frame was laid
// out from.
void PaintScriptFrame(RgbaImage& buffer, std::string_view draft, const EditorFrame& frame,
                      std::string_view atlas) {
  PaintCode(buffer, draft, frame.glyphs, frame.status_top, frame.caret_row, frame.caret_column,
            frame.vertical_thumb_top, frame.horizontal_thumb_left, atlas, frame.layout);
  PaintCodeMarks(buffer, atlas, frame);
}

}  // namespace quirnel::editor
