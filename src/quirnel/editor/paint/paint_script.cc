#include "quirnel/editor/paint/paint_script.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "quirnel/editor/paint/glyph_atlas.h"

namespace quirnel::editor {
namespace {

// The pane of the text cells; cells, caret and selection are clipped to it.
paintRect textPane(int64_t debugTop) {
  return {kTextPaneLeft, kTextPaneTop, kTextPaneRight, debugTop - kTextPaneBottomGap};
}

// Selected text: coverage c of the ink becomes S + (255 - S) * c / 255 in
// red and green (truncating), S the selection colour; blue stays S.b.
constexpr std::array<uint8_t, 256> selectionRamp(uint8_t base) {
  std::array<uint8_t, 256> ramp{};
  for (int c = 0; c < 256; ++c)
    ramp[static_cast<size_t>(c)] = static_cast<uint8_t>(base + (255 - base) * c / 255);
  return ramp;
}
constexpr std::array<uint8_t, 256> kSelectedRed = selectionRamp(paneSelect.r);
constexpr std::array<uint8_t, 256> kSelectedGreen = selectionRamp(paneSelect.g);

paintRect imageRect(const rgbaImage& image) { return {0, 0, image.width, image.height}; }

uint8_t* pixelAt(rgbaImage& image, int64_t x, int64_t y) {
  return image.pixels.data() + static_cast<size_t>((y * image.width + x) * 4);
}

}  // namespace

rgbaImage::rgbaImage(int64_t w, int64_t h)
    : width(std::max<int64_t>(w, 0)),
      height(std::max<int64_t>(h, 0)),
      pixels(static_cast<size_t>(width * height * 4), 0) {}

paintColor rgbaImage::at(int64_t x, int64_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const uint8_t* p = pixels.data() + static_cast<size_t>((y * width + x) * 4);
  return {p[0], p[1], p[2]};
}

paintRect paintRect::intersect(const paintRect& other) const {
  return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
          std::min(bottom, other.bottom)};
}

void fillRect(rgbaImage& image, const paintRect& rect, paintColor colour) {
  paintRect r = rect.intersect(imageRect(image));
  if (r.empty()) return;
  // Fill the first row pixel by pixel, then copy it to the others.
  uint8_t* first = pixelAt(image, r.left, r.top);
  for (int64_t x = 0; x < r.right - r.left; ++x) {
    first[x * 4 + 0] = colour.r;
    first[x * 4 + 1] = colour.g;
    first[x * 4 + 2] = colour.b;
    first[x * 4 + 3] = 255;
  }
  size_t rowBytes = static_cast<size_t>(r.right - r.left) * 4;
  for (int64_t y = r.top + 1; y < r.bottom; ++y) std::memcpy(pixelAt(image, r.left, y), first, rowBytes);
}

void paintBevel(rgbaImage& image, const paintRect& rect, paintColor a, paintColor b) {
  const int64_t x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
  fillRect(image, {x0, y0, x1 - 1, y0 + 1}, a);      // top row, x0 .. x1 - 2
  fillRect(image, {x0, y0 + 1, x0 + 1, y1 - 1}, a);  // left column, y0 + 1 .. y1 - 2
  fillRect(image, {x1 - 1, y0, x1, y1 - 1}, b);      // right column, y0 .. y1 - 2
  fillRect(image, {x0, y1 - 1, x1, y1}, b);          // bottom row, x0 .. x1 - 1
}

void paintScrollBox(rgbaImage& image, std::string_view atlas, int64_t x, int64_t y, char character) {
  paintRect box{x, y, x + kScrollBoxSize, y + kScrollBoxSize};
  fillRect(image, box, paneWhite);
  paintBevel(image, box, paneBorder, paneBorder);
  if (character != 0) {
    paintRect inside{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    paintScriptGlyph(image, atlas, inside, x + 4, y + 1, character, inkPlain, false);
  }
}

void paintScriptGlyph(rgbaImage& buffer, std::string_view atlas, const paintRect& clip, int64_t x, int64_t y,
                      char character, editorInk ink, bool selected) {
  if (atlas.size() != kCodeGlyphsSize) return;
  int code = static_cast<unsigned char>(character);
  if (code < kGlyphFirst || code >= kGlyphFirst + kGlyphCount) code = '?';
  int inkIndex = ink < kGlyphInks ? ink : inkPlain;
  paintRect cell{x, y, x + kGlyphWidth, y + kGlyphHeight};
  paintRect r = cell.intersect(clip).intersect(imageRect(buffer));
  if (r.empty()) return;
  const auto* cellPixels = reinterpret_cast<const uint8_t*>(atlas.data()) + inkIndex * kGlyphInkBytes +
                           static_cast<size_t>(code - kGlyphFirst) * kGlyphCellBytes;
  const size_t width = static_cast<size_t>(r.right - r.left);
  for (int64_t py = r.top; py < r.bottom; ++py) {
    const uint8_t* src = cellPixels + ((py - y) * kGlyphWidth + (r.left - x)) * 3;
    uint8_t* dst = pixelAt(buffer, r.left, py);
    if (!selected) {
      for (size_t i = 0; i < width; ++i) {
        dst[i * 4 + 0] = src[i * 3 + 0];
        dst[i * 4 + 1] = src[i * 3 + 1];
        dst[i * 4 + 2] = src[i * 3 + 2];
        dst[i * 4 + 3] = 255;
      }
      continue;
    }
    for (size_t i = 0; i < width; ++i) {
      // The ink's coverage over white, shown as white over the selection.
      const size_t coverage = 255 - std::min({src[i * 3 + 0], src[i * 3 + 1], src[i * 3 + 2]});
      dst[i * 4 + 0] = kSelectedRed[coverage];
      dst[i * 4 + 1] = kSelectedGreen[coverage];
      dst[i * 4 + 2] = paneSelect.b;
      dst[i * 4 + 3] = 255;
    }
  }
}

char cellCharacter(std::string_view draft, const editorGlyph& glyph) {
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

void paintScriptCocoa(rgbaImage& buffer, std::string_view draft, std::span<const editorGlyph> glyphs,
                      std::string_view status, int64_t debugTop, int64_t caretRow, int64_t caretColumn,
                      int64_t verticalThumbTop, int64_t horizontalThumbLeft) {
  paintScriptCocoa(buffer, draft, glyphs, status, debugTop, caretRow, caretColumn, verticalThumbTop,
                   horizontalThumbLeft, codeGlyphs());
}

void paintScriptCocoa(rgbaImage& buffer, std::string_view draft, std::span<const editorGlyph> glyphs,
                      std::string_view /*status: drawn by the window system*/, int64_t debugTop,
                      int64_t caretRow, int64_t caretColumn, int64_t verticalThumbTop,
                      int64_t horizontalThumbLeft, std::string_view atlas) {
  if (buffer.width != kEditorWidth || buffer.height != kEditorHeight ||
      buffer.pixels.size() != kEditorPixelBytes) {
    buffer = rgbaImage(kEditorWidth, kEditorHeight);
  }
  const int64_t a = debugTop;
  const paintRect pane = textPane(a);

  fillRect(buffer, {0, 0, kEditorWidth, kEditorHeight}, paneGray);
  paintBevel(buffer, {0, 26, kEditorWidth, a - 3}, paneBorder, paneWhite);
  paintBevel(buffer, {1, 27, kEditorWidth - 1, a - 4}, paneShadow, paneEdge);
  fillRect(buffer, pane, paneWhite);
  fillRect(buffer, {30, kTextPaneTop, 31, a - kTextPaneBottomGap}, paneWhite);

  const int64_t barTop = a - kTextPaneBottomGap;  // the row of the horizontal bar
  paintScrollBox(buffer, atlas, kVerticalBarLeft, kUpBoxTop, '^');
  paintScrollBox(buffer, atlas, kVerticalBarLeft, a - kDownBoxGap, 'v');
  paintScrollBox(buffer, atlas, kLeftBoxLeft, barTop, '<');
  paintScrollBox(buffer, atlas, kRightBoxLeft, barTop, '>');
  paintScrollBox(buffer, atlas, horizontalThumbLeft, barTop, 0);
  fillRect(buffer,
           {horizontalThumbLeft + kScrollBoxSize, barTop, horizontalThumbLeft + 22, barTop + kScrollBoxSize},
           paneWhite);
  if (verticalThumbTop >= 0) paintScrollBox(buffer, atlas, kVerticalBarLeft, verticalThumbTop, 0);

  for (const editorGlyph& g : glyphs) {
    const int64_t x = kTextLeft + kCellWidth * g.column;
    const int64_t y = kTextTop + kCellHeight * g.row;
    if (g.selected)
      fillRect(buffer, paintRect{x, y, x + kCellWidth, y + kCellHeight}.intersect(pane), paneSelect);
    if (char ch = cellCharacter(draft, g)) paintScriptGlyph(buffer, atlas, pane, x, y, ch, g.ink, g.selected);
  }

  if (caretRow >= 0 && caretColumn >= 0) {
    const int64_t x = kTextLeft + kCellWidth * caretColumn;
    const int64_t y = kTextTop + kCellHeight * caretRow;
    fillRect(buffer, paintRect{x, y, x + 1, y + kCellHeight}.intersect(pane), paneBlack);
  }

  paintBevel(buffer, {0, a, kEditorWidth, kEditorHeight}, paneBorder, paneWhite);
  paintBevel(buffer, {1, a + 1, kEditorWidth - 1, kEditorHeight - 1}, paneShadow, paneEdge);
  fillRect(buffer, {2, a + 2, kEditorWidth - 2, kEditorHeight - 2}, paneWhite);
}

void paintScriptFrame(rgbaImage& buffer, std::string_view draft, const editorFrame& frame) {
  paintScriptCocoa(buffer, draft, frame.glyphs, frame.status, frame.debugTop, frame.caretRow,
                   frame.caretColumn, frame.verticalThumbTop, frame.horizontalThumbLeft);
}

}  // namespace quirnel::editor
