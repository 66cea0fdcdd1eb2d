#include "quirnel/editor/paint/paint_snapshot.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string>

#include "quirnel/editor/paint/glyph_atlas.h"

namespace quirnel::editor {
namespace {

// Captions are the atlas glyphs scaled down to the toolbar face's size
// (the atlas cells are drawn for the 11 x 15 code cells; the buttons' face
// is smaller), then set proportionally, both in the pixels of the atlas's
// scale: a caption at 2 is set from the 2x atlas at its own density.
constexpr int kScaleNumerator = 4;  // scale 4/5
constexpr int kScaleDenominator = 5;
constexpr int CaptionCellSide(int atlas_side) {
  return (atlas_side * kScaleNumerator + kScaleDenominator - 1) / kScaleDenominator;
}
constexpr int kCaptionCellHeight = CaptionCellSide(kGlyphHeight);  // in points
constexpr int kMaxCaptionCellWidth = CaptionCellSide(kGlyphWidth * kMaxPaintScale);
constexpr int kMaxCaptionCellHeight = CaptionCellSide(kGlyphHeight * kMaxPaintScale);
// Below this coverage a pixel does not count toward a character's ink width.
constexpr int kInkThreshold = 40;
// The advance of a space, which has no ink, in points.
constexpr int64_t kSpaceAdvance = 3;

// One scaled character at the atlas's scale: coverage 0..255 and the pixel
// columns its ink takes.
struct CaptionCell {
  std::array<uint8_t, size_t{kMaxCaptionCellWidth} * kMaxCaptionCellHeight> coverage{};
  int width = 0;  // pixels of one row of `coverage`
  int height = 0;
  int64_t first = 0;  // ink columns [first, last); empty for a space
  int64_t last = 0;
};

// Box-filters the plain-ink cell of `code` of an atlas at `scale` down by
// 4/5: each caption pixel averages the atlas pixels it covers, weighted by
// the area covered.
CaptionCell ScaleCell(std::string_view atlas, int scale, int code) {
  const int glyph_width = kGlyphWidth * scale;
  const int glyph_height = kGlyphHeight * scale;
  const auto* cell = reinterpret_cast<const uint8_t*>(atlas.data()) +
                     static_cast<size_t>(code - kGlyphFirst) * kGlyphCellBytes *
                         static_cast<size_t>(scale * scale);  // ink 0
  CaptionCell out;
  out.width = CaptionCellSide(glyph_width);
  out.height = CaptionCellSide(glyph_height);
  out.first = out.width;
  // In units of 1/kScaleNumerator of an atlas pixel a caption pixel is
  // kScaleDenominator units wide; an atlas pixel is kScaleNumerator units.
  constexpr int kN = kScaleNumerator, kD = kScaleDenominator;
  for (int ty = 0; ty < out.height; ++ty) {
    for (int tx = 0; tx < out.width; ++tx) {
      int sum = 0;
      for (int r = ty * kD / kN; r <= ((ty + 1) * kD - 1) / kN && r < glyph_height; ++r) {
        int oh = std::min((ty + 1) * kD, (r + 1) * kN) - std::max(ty * kD, r * kN);
        for (int c = tx * kD / kN; c <= ((tx + 1) * kD - 1) / kN && c < glyph_width; ++c) {
          int ow = std::min((tx + 1) * kD, (c + 1) * kN) - std::max(tx * kD, c * kN);
          sum += (255 - cell[(r * glyph_width + c) * 3]) * ow * oh;
        }
      }
      auto value = static_cast<uint8_t>((sum + kD * kD / 2) / (kD * kD));
      out.coverage[static_cast<size_t>(ty * out.width + tx)] = value;
      if (value >= kInkThreshold) {
        out.first = std::min<int64_t>(out.first, tx);
        out.last = std::max<int64_t>(out.last, tx + 1);
      }
    }
  }
  if (out.first >= out.last) out.first = out.last = 0;
  return out;
}

int Printable(char ch) {
  int code = static_cast<unsigned char>(ch);
  return code >= kGlyphFirst && code < kGlyphFirst + kGlyphCount ? code : '?';
}

// Calls place(cell, cell_left) for each character, cell_left in pixels of
// the atlas's scale from the caption's left; returns the total width in
// those pixels.
template <class Place>
int64_t SetProportionally(std::string_view atlas, int scale, std::string_view text, Place place) {
  int64_t pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    CaptionCell cell = ScaleCell(atlas, scale, Printable(text[i]));
    if (cell.first >= cell.last) {
      pen += kSpaceAdvance * scale;
      continue;
    }
    place(cell, pen - cell.first);
    pen += cell.last - cell.first + (i + 1 < text.size() ? scale : 0);
  }
  return pen;
}

}  // namespace

int64_t CaptionWidth(std::string_view atlas, std::string_view text) {
  const int scale = AtlasScale(atlas.size());
  if (scale == 0) return 0;
  const int64_t pixels = SetProportionally(atlas, scale, text, [](const CaptionCell&, int64_t) {});
  return (pixels + scale - 1) / scale;
}

int64_t CaptionHeight() { return kCaptionCellHeight; }

void PaintCaption(RgbaImage& image, std::string_view atlas, const PaintRect& clip, int64_t x, int64_t y,
                  std::string_view text) {
  PaintCaption(image, atlas, clip, x, y, text, kPaneBlack);
}

void PaintCaption(RgbaImage& image, std::string_view atlas, const PaintRect& clip, int64_t x, int64_t y,
                  std::string_view text, PaintColor ink) {
  const int scale = image.scale;
  if (AtlasScale(atlas.size()) != scale) return;
  const std::array<int, 3> ink_channels = {ink.r, ink.g, ink.b};
  const PaintRect points = clip.Intersect({0, 0, image.PointWidth(), image.PointHeight()});
  const PaintRect area{points.left * scale, points.top * scale, points.right * scale, points.bottom * scale};
  const int64_t left = x * scale, top = y * scale;
  SetProportionally(atlas, scale, text, [&](const CaptionCell& cell, int64_t at) {
    const int64_t cx = left + at;
    PaintRect r = PaintRect{cx, top, cx + cell.width, top + cell.height}.Intersect(area);
    for (int64_t py = r.top; py < r.bottom; ++py) {
      for (int64_t px = r.left; px < r.right; ++px) {
        // The ink blended into what is below, so overlapping cells and the
        // button's gradient show through the paper.
        const int coverage = cell.coverage[static_cast<size_t>((py - top) * cell.width + (px - cx))];
        const int paper = 255 - coverage;
        uint8_t* dst = image.pixels.data() + static_cast<size_t>((py * image.width + px) * 4);
        for (size_t k = 0; k < 3; ++k)
          dst[k] = static_cast<uint8_t>((dst[k] * paper + ink_channels[k] * coverage) / 255);
      }
    }
  });
}

void PaintSquareButton(RgbaImage& image, std::string_view atlas, const PaintRect& rect,
                       std::string_view caption) {
  PaintSquareButton(image, atlas, rect, caption, false);
}

void PaintSquareButton(RgbaImage& image, std::string_view atlas, const PaintRect& rect,
                       std::string_view caption, bool held) {
  const int64_t shift = held ? kButtonHeldShift : 0;
  FillRect(image, rect, {kButtonFrameGrey, kButtonFrameGrey, kButtonFrameGrey});
  const PaintRect inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  if (!inner.empty()) {
    // The gradient's colour at the middle of each pixel row, rounded: at a
    // scale above 1 it is as smooth as the screen is dense.
    const int64_t s = image.scale;
    const int64_t h = (inner.bottom - inner.top) * s;
    const int64_t left = std::clamp<int64_t>(inner.left * s, 0, image.width);
    const int64_t right = std::clamp<int64_t>(inner.right * s, 0, image.width);
    for (int64_t j = 0; j < h; ++j) {
      const int64_t y = inner.top * s + j;
      if (y < 0 || y >= image.height) continue;
      const int64_t span = kButtonBottomGrey - kButtonTopGrey;
      auto grey = static_cast<uint8_t>(kButtonTopGrey - shift + (span * (2 * j + 1) + h) / (2 * h));
      uint8_t* row = image.pixels.data() + static_cast<size_t>(y * image.width * 4);
      for (int64_t x = left; x < right; ++x) {
        row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = grey;
        row[x * 4 + 3] = 255;
      }
    }
  }
  const int64_t width = CaptionWidth(atlas, caption);
  const int64_t x = rect.left + (rect.right - rect.left - width) / 2;
  const int64_t y = rect.top + (rect.bottom - rect.top - CaptionHeight() + 1) / 2;
  PaintCaption(image, atlas, {0, 0, image.PointWidth(), image.PointHeight()}, x, y, caption);
}

void PaintStatusLine(RgbaImage& image, std::string_view atlas, std::string_view status, int64_t status_top) {
  if (status.empty()) return;
  const PaintRect clip{2, status_top + 2, image.PointWidth() - 2, image.PointHeight() - 2};
  PaintCaption(image, atlas, clip, 2, status_top + 2, status);
}

void PaintWatchPane(RgbaImage& image, std::string_view atlas, const PaintRect& pane,
                    std::span<const WatchLine> lines) {
  const PaintRect box{std::max(pane.left, pane.right - kWatchPaneWidth), pane.top, pane.right, pane.bottom};
  if (box.empty()) return;
  FillRect(image, box, kPaneGray);
  FillRect(image, {box.left, box.top, box.left + 1, box.bottom}, kPaneBorder);
  const PaintRect inside{box.left + 4, box.top, box.right - 2, box.bottom};
  const int64_t line = CaptionHeight() + 2;
  int64_t y = box.top + 2;
  PaintCaption(image, atlas, inside, inside.left, y, "Watch");
  FillRect(image, {box.left + 1, y + line, box.right, y + line + 1}, kPaneBorder);
  y += line + 3;
  if (lines.empty()) {
    PaintCaption(image, atlas, inside, inside.left, y, "no global variables");
    return;
  }
  char text[160];
  for (const WatchLine& watched : lines) {
    if (y + line > box.bottom) break;
    const std::string name(watched.name.substr(0, 40));
    if (watched.integer) {
      std::snprintf(text, sizeof text, "%s%s = %.0f", name.c_str(), watched.array ? "[0]" : "",
                    watched.value);
    } else {
      std::snprintf(text, sizeof text, "%s%s = %.6g", name.c_str(), watched.array ? "[0]" : "",
                    watched.value);
    }
    PaintCaption(image, atlas, inside, inside.left, y, text);
    y += line;
  }
}

void PaintCodeMarks(RgbaImage& image, std::string_view atlas, const EditorFrame& frame) {
  const EditorLayout& layout = frame.layout;
  const int64_t pane_bottom = frame.status_top - kTextPaneBottomGap;
  const PaintRect gutter{kGutterLeft, kTextPaneTop, layout.gutter_right, pane_bottom};
  for (const GutterRow& g : frame.gutter) {
    const int64_t y = kTextTop + kCellHeight * g.row;
    PaintColor ink = kGutterInk;
    if (g.mark != kMarkNone) {
      FillRect(image, PaintRect{gutter.left, y, gutter.right, y + kCellHeight}.Intersect(gutter),
               g.mark == kMarkError ? kErrorPaper : kFaultPaper);
      ink = g.mark == kMarkError ? kErrorInk : kFaultInk;
    }
    const std::string number = std::to_string(g.line);
    const int64_t x = gutter.right - 3 - CaptionWidth(atlas, number);
    PaintCaption(image, atlas, gutter, x, y + (kCellHeight - CaptionHeight() + 1) / 2, number, ink);
  }
  const PaintRect pane{layout.pane_left, kTextPaneTop, layout.TextPaneRight(), pane_bottom};
  for (const CodeUnderline& u : frame.underlines) {
    const int64_t x = layout.text_left + kCellWidth * u.column;
    const int64_t y = kTextTop + kCellHeight * u.row + kCellHeight - 2;
    FillRect(image, PaintRect{x, y, x + kCellWidth * u.cells, y + 2}.Intersect(pane),
             u.mark == kMarkError ? kErrorInk : kFaultInk);
  }
  if (!frame.details.empty()) {
    const int64_t top = frame.status_top + kStatusDetailsGap;
    const PaintRect clip{2, frame.status_top + 2, image.PointWidth() - 2, image.PointHeight() - 2};
    PaintCaption(image, atlas, clip, 2, top + 2, frame.details);
  }
}

void PaintEditorSnapshot(RgbaImage& image, std::string_view draft, const EditorFrame& frame,
                         int held_button) {
  PaintEditorSnapshot(image, draft, frame, CodeGlyphs(image.scale), held_button);
}

void PaintEditorSnapshot(RgbaImage& image, std::string_view draft, const EditorFrame& frame,
                         std::string_view atlas, int held_button) {
  PaintScriptFrame(image, draft, frame, atlas);
  for (size_t index = 0; index < std::size(kToolbarButtons); ++index) {
    const ToolbarButton& button = kToolbarButtons[index];
    PaintSquareButton(image, atlas, button.rect, button.title, static_cast<int>(index) == held_button);
  }
  PaintStatusLine(image, atlas, frame.status, frame.status_top);
}

PaintRect ResizeGripRect(int64_t width, int64_t height) {
  return {width - kResizeGripSize, height - kResizeGripSize, width, height};
}

void PaintResizeGrip(RgbaImage& image) {
  const int64_t s = image.scale;
  const PaintRect grip = ResizeGripRect(image.PointWidth(), image.PointHeight());
  const int64_t left = std::max<int64_t>(grip.left, 0) * s, top = std::max<int64_t>(grip.top, 0) * s;
  const int64_t right = image.PointWidth() * s, bottom = image.PointHeight() * s;
  // Strokes from the bottom edge to the right edge, at 3, 7 and 11 points
  // from the corner along each edge, one point thick at the picture's
  // density (drawn in pixels, so a stroke at 2 is a fine diagonal, not
  // a staircase of doubled pixels).
  for (int64_t py = top; py < bottom; ++py) {
    for (int64_t px = left; px < right; ++px) {
      const int64_t from_corner = (right - 1 - px) + (bottom - 1 - py);  // in pixels
      bool ink = false;
      for (int64_t stroke : {3, 7, 11}) {
        if (from_corner >= (stroke - 1) * s && from_corner < stroke * s) ink = true;
      }
      if (!ink) continue;
      uint8_t* dst = image.pixels.data() + static_cast<size_t>((py * image.width + px) * 4);
      dst[0] = kGripInk.r;
      dst[1] = kGripInk.g;
      dst[2] = kGripInk.b;
      dst[3] = 255;
    }
  }
}

PaintRect FindBox(FindMode mode, int box) {
  if (box != 0 && box != 1) return {};
  switch (mode) {
    case kFindText: return box == 0 ? kFindQueryBox : PaintRect{};
    case kFindReplace: return box == 0 ? kFindShortQueryBox : kFindReplacementBox;
    case kFindLine: return box == 0 ? kFindShortQueryBox : PaintRect{};
    case kFindClosed: break;
  }
  return {};
}

void PaintFindField(RgbaImage& image, std::string_view atlas, const FindFieldView& field) {
  if (field.mode == kFindClosed) return;
  const int64_t label_top =
      kFindQueryBox.top + (kFindQueryBox.bottom - kFindQueryBox.top - CaptionHeight() + 1) / 2;
  const PaintRect whole{0, 0, image.PointWidth(), image.PointHeight()};
  PaintCaption(image, atlas, whole, kFindLabelLeft, label_top, field.mode == kFindLine ? "Line" : "Find");
  if (field.mode == kFindReplace) PaintCaption(image, atlas, whole, kFindWithLeft, label_top, "With");
  for (int box = 0; box < 2; ++box) {
    const PaintRect r = FindBox(field.mode, box);
    if (r.empty()) continue;
    FillRect(image, r, field.missing && box == 0 ? kErrorPaper : kPaneWhite);
    PaintBevel(image, r, kPaneBorder, kPaneBorder);
    const PaintRect inside{r.left + 2, r.top + 1, r.right - 2, r.bottom - 1};
    const std::string& text = box == 0 ? field.query : field.replacement;
    // A long text shows its end, where the typing goes on.
    const int64_t width = CaptionWidth(atlas, text);
    const int64_t x = std::min(inside.left + 1, inside.right - 3 - width);
    const bool focused = field.focused && field.box == box;
    if (focused && field.selected && !text.empty()) {
      FillRect(image, PaintRect{x - 1, r.top + 2, x + width + 1, r.bottom - 2}.Intersect(inside),
               kPaneSelect);
    }
    PaintCaption(image, atlas, inside, x, label_top, text);
    if (focused && !field.selected) {
      const int64_t caret = x + width + 1;
      FillRect(image, PaintRect{caret, r.top + 3, caret + 1, r.bottom - 3}.Intersect(inside), kPaneBlack);
    }
  }
}

}  // namespace quirnel::editor
