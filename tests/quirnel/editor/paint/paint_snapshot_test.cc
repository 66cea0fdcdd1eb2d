#include "quirnel/editor/paint/paint_snapshot.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "quirnel/editor/paint/glyph_atlas.h"

namespace quirnel::editor {

// Found by argument lookup, so failures print colours as numbers.
[[maybe_unused]] static std::ostream& operator<<(std::ostream& os, const PaintColor& c) {
  return os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

namespace {

PaintColor Grey(uint8_t v) { return {v, v, v}; }

// The box around all pixels darker than the background grey `limit`.
PaintRect InkBox(const RgbaImage& image, const PaintRect& area, uint8_t limit) {
  PaintRect box{area.right, area.bottom, area.left, area.top};
  for (int64_t y = area.top; y < area.bottom; ++y) {
    for (int64_t x = area.left; x < area.right; ++x) {
      if (image.At(x, y).r + 40 < limit) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x + 1);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
  }
  return box;
}

TEST(PaintSnapshotTest, SquareButtonFrameGradientAndCentredCaption) {
  for (const ToolbarButton& button : kToolbarButtons) {
    RgbaImage image(568, 354);
    FillRect(image, {0, 0, 568, 354}, kPaneGray);
    PaintSquareButton(image, CodeGlyphs(), button.rect, button.title);
    const PaintRect& r = button.rect;
    // The one-pixel frame.
    for (int64_t x = r.left; x < r.right; ++x) {
      EXPECT_EQ(image.At(x, r.top), Grey(175)) << button.title;
      EXPECT_EQ(image.At(x, r.bottom - 1), Grey(175)) << button.title;
    }
    for (int64_t y = r.top; y < r.bottom; ++y) {
      EXPECT_EQ(image.At(r.left, y), Grey(175)) << button.title;
      EXPECT_EQ(image.At(r.right - 1, y), Grey(175)) << button.title;
    }
    EXPECT_EQ(image.At(r.right, r.top), kPaneGray) << button.title;
    // The gradient, darker at the top: 226 to 248 over the inner 20 rows.
    EXPECT_EQ(image.At(r.left + 1, r.top + 1), Grey(227)) << button.title;
    EXPECT_EQ(image.At(r.left + 1, r.bottom - 2), Grey(247)) << button.title;
    for (int64_t y = r.top + 2; y < r.bottom - 1; ++y) {
      EXPECT_GE(image.At(r.left + 1, y).r, image.At(r.left + 1, y - 1).r) << button.title;
    }
    // A dark caption, centred within a pixel or two, inside the button.
    PaintRect ink = InkBox(image, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, 226);
    ASSERT_FALSE(ink.empty()) << button.title;
    EXPECT_NEAR((ink.left + ink.right) / 2.0, (r.left + r.right) / 2.0, 2.0) << button.title;
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (r.top + r.bottom) / 2.0, 2.5) << button.title;
    EXPECT_GT(ink.left, r.left + 2) << button.title;
    EXPECT_LT(ink.right, r.right - 2) << button.title;
    EXPECT_GT(CaptionWidth(CodeGlyphs(), button.title), 0);
  }
}

TEST(PaintSnapshotTest, CaptionsAreProportionalAndNeedTheAtlas) {
  std::string_view atlas = CodeGlyphs();
  EXPECT_LT(CaptionWidth(atlas, "iiii"), CaptionWidth(atlas, "MMMM"));
  EXPECT_EQ(CaptionWidth(atlas, ""), 0);
  EXPECT_EQ(CaptionWidth("", "Compile"), 0);
  RgbaImage image(100, 20);
  FillRect(image, {0, 0, 100, 20}, kPaneWhite);
  PaintCaption(image, "", {0, 0, 100, 20}, 0, 0, "Compile");
  EXPECT_TRUE(InkBox(image, {0, 0, 100, 20}, 255).empty());
  // Clipped: nothing left of x 10.
  PaintCaption(image, atlas, {10, 0, 100, 20}, 0, 2, "MMMM");
  PaintRect ink = InkBox(image, {0, 0, 100, 20}, 255);
  EXPECT_GE(ink.left, 10);
  EXPECT_FALSE(ink.empty());
}

TEST(PaintSnapshotTest, EditorPictureHasToolbarAndStatusLine) {
  EditorFrame frame;
  frame.status_top = 250;
  frame.status = "Succesfully compiled";
  RgbaImage image;
  PaintEditorSnapshot(image, "", frame);
  ASSERT_EQ(image.width, 568);
  EXPECT_EQ(image.At(4, 2), Grey(175));
  EXPECT_EQ(image.At(104, 2), Grey(175));
  EXPECT_EQ(image.At(297, 23), Grey(175));
  EXPECT_EQ(image.At(300, 10), kPaneGray);
  PaintRect status = InkBox(image, {2, 252, 566, 352}, 255);
  ASSERT_FALSE(status.empty());
  EXPECT_GE(status.top, 252);
  EXPECT_LE(status.bottom, 252 + 15);
  EXPECT_LE(status.left, 4);
  // Without a status text the status pane stays white.
  frame.status.clear();
  PaintEditorSnapshot(image, "", frame);
  EXPECT_TRUE(InkBox(image, {2, 252, 566, 352}, 255).empty());
}

}  // namespace
}  // namespace quirnel::editor
