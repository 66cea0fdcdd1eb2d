#include "quirnel/editor/paint/paint_snapshot.h"

#include <algorithm>
#include <array>

#include "quirnel/editor/paint/glyph_atlas.h"

namespace quirnel::editor {
namespace {

// Captions are the atlas glyphs scaled down to the toolbar face's size
// (the atlas cells are drawn for the 11 x 15 code cells; the buttons' face
// is smaller), then set proportionally.
constexpr int kScaleNumerator = 4;  // scale 4/5
constexpr int kScaleDenominator = 5;
constexpr int kCaptionCellWidth = (kGlyphWidth * kScaleNumerator + kScaleDenominator - 1) / kScaleDenominator;
constexpr int kCaptionCellHeight =
    (kGlyphHeight * kScaleNumerator + kScaleDenominator - 1) / kScaleDenominator;
// Below this coverage a pixel does not count toward a character's ink width.
constexpr int kInkThreshold = 40;
// The advance of a space, which has no ink.
constexpr int64_t kSpaceAdvance = 3;

// One scaled character: coverage 0..255 and the columns its ink takes.
struct captionCell {
  std::array<uint8_t, size_t{kCaptionCellWidth} * kCaptionCellHeight> coverage{};
  int64_t first = 0;  // ink columns [first, last); empty for a space
  int64_t last = 0;
};

// Box-filters the plain-ink cell of `code` down by 4/5: each caption pixel
// averages the atlas pixels it covers, weighted by the area covered.
captionCell scaleCell(std::string_view atlas, int code) {
  const auto* cell = reinterpret_cast<const uint8_t*>(atlas.data()) +
                     static_cast<size_t>(code - kGlyphFirst) * kGlyphCellBytes;  // ink 0
  captionCell out;
  out.first = kCaptionCellWidth;
  // In units of 1/kScaleNumerator of an atlas pixel a caption pixel is
  // kScaleDenominator units wide; an atlas pixel is kScaleNumerator units.
  constexpr int n = kScaleNumerator, d = kScaleDenominator;
  for (int ty = 0; ty < kCaptionCellHeight; ++ty) {
    for (int tx = 0; tx < kCaptionCellWidth; ++tx) {
      int sum = 0;
      for (int r = ty * d / n; r <= ((ty + 1) * d - 1) / n && r < kGlyphHeight; ++r) {
        int oh = std::min((ty + 1) * d, (r + 1) * n) - std::max(ty * d, r * n);
        for (int c = tx * d / n; c <= ((tx + 1) * d - 1) / n && c < kGlyphWidth; ++c) {
          int ow = std::min((tx + 1) * d, (c + 1) * n) - std::max(tx * d, c * n);
          sum += (255 - cell[(r * kGlyphWidth + c) * 3]) * ow * oh;
        }
      }
      auto value = static_cast<uint8_t>((sum + d * d / 2) / (d * d));
      out.coverage[static_cast<size_t>(ty * kCaptionCellWidth + tx)] = value;
      if (value >= kInkThreshold) {
        out.first = std::min<int64_t>(out.first, tx);
        out.last = std::max<int64_t>(out.last, tx + 1);
      }
    }
  }
  if (out.first >= out.last) out.first = out.last = 0;
  return out;
}

int printable(char ch) {
  int code = static_cast<unsigned char>(ch);
  return code >= kGlyphFirst && code < kGlyphFirst + kGlyphCount ? code : '?';
}

// Calls place(cell, cellLeft) for each character, returns the total width.
template <class Place>
int64_t setProportionally(std::string_view atlas, std::string_view text, Place place) {
  int64_t pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    captionCell cell = scaleCell(atlas, printable(text[i]));
    if (cell.first >= cell.last) {
      pen += kSpaceAdvance;
      continue;
    }
    place(cell, pen - cell.first);
    pen += cell.last - cell.first + (i + 1 < text.size() ? 1 : 0);
  }
  return pen;
}

}  // namespace

int64_t captionWidth(std::string_view atlas, std::string_view text) {
  if (atlas.size() != kCodeGlyphsSize) return 0;
  return setProportionally(atlas, text, [](const captionCell&, int64_t) {});
}

int64_t captionHeight() { return kCaptionCellHeight; }

void paintCaption(rgbaImage& image, std::string_view atlas, const paintRect& clip, int64_t x, int64_t y,
                  std::string_view text) {
  if (atlas.size() != kCodeGlyphsSize) return;
  const paintRect area = clip.intersect({0, 0, image.width, image.height});
  setProportionally(atlas, text, [&](const captionCell& cell, int64_t left) {
    const int64_t cx = x + left;
    paintRect r = paintRect{cx, y, cx + kCaptionCellWidth, y + kCaptionCellHeight}.intersect(area);
    for (int64_t py = r.top; py < r.bottom; ++py) {
      for (int64_t px = r.left; px < r.right; ++px) {
        // Black ink multiplied into what is below, so overlapping cells and
        // the button's gradient show through the paper.
        int paper = 255 - cell.coverage[static_cast<size_t>((py - y) * kCaptionCellWidth + (px - cx))];
        uint8_t* dst = image.pixels.data() + static_cast<size_t>((py * image.width + px) * 4);
        for (int k = 0; k < 3; ++k) dst[k] = static_cast<uint8_t>(dst[k] * paper / 255);
      }
    }
  });
}

void paintSquareButton(rgbaImage& image, std::string_view atlas, const paintRect& rect,
                       std::string_view caption) {
  paintSquareButton(image, atlas, rect, caption, false);
}

void paintSquareButton(rgbaImage& image, std::string_view atlas, const paintRect& rect,
                       std::string_view caption, bool held) {
  const int64_t shift = held ? kButtonHeldShift : 0;
  fillRect(image, rect, {kButtonFrameGrey, kButtonFrameGrey, kButtonFrameGrey});
  const paintRect inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  if (!inner.empty()) {
    // The gradient's colour at the middle of each row, rounded.
    const int64_t h = inner.bottom - inner.top;
    for (int64_t j = 0; j < h; ++j) {
      const int64_t span = kButtonBottomGrey - kButtonTopGrey;
      auto grey = static_cast<uint8_t>(kButtonTopGrey - shift + (span * (2 * j + 1) + h) / (2 * h));
      fillRect(image, {inner.left, inner.top + j, inner.right, inner.top + j + 1}, {grey, grey, grey});
    }
  }
  const int64_t width = captionWidth(atlas, caption);
  const int64_t x = rect.left + (rect.right - rect.left - width) / 2;
  const int64_t y = rect.top + (rect.bottom - rect.top - captionHeight() + 1) / 2;
  paintCaption(image, atlas, {0, 0, image.width, image.height}, x, y, caption);
}

void paintStatusLine(rgbaImage& image, std::string_view atlas, std::string_view status, int64_t debugTop) {
  if (status.empty()) return;
  const paintRect clip{2, debugTop + 2, 2 + 564, debugTop + 2 + (350 - debugTop)};
  paintCaption(image, atlas, clip, 2, debugTop + 2, status);
}

void paintEditorSnapshot(rgbaImage& image, std::string_view draft, const editorFrame& frame) {
  paintEditorSnapshot(image, draft, frame, codeGlyphs());
}

void paintEditorSnapshot(rgbaImage& image, std::string_view draft, const editorFrame& frame,
                         std::string_view atlas) {
  paintScriptCocoa(image, draft, frame.glyphs, frame.status, frame.debugTop, frame.caretRow,
                   frame.caretColumn, frame.verticalThumbTop, frame.horizontalThumbLeft, atlas);
  for (const toolbarButton& button : kToolbarButtons)
    paintSquareButton(image, atlas, button.rect, button.title);
  paintStatusLine(image, atlas, frame.status, frame.debugTop);
}

}  // namespace quirnel::editor
