#include "quirnel/editor/paint/paint_snapshot.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "quirnel/editor/paint/glyph_atlas.h"

namespace quirnel::editor {

// Found by argument lookup, so failures print colours as numbers.
[[maybe_unused]] static std::ostream& operator<<(std::ostream& os, const paintColor& c) {
  return os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

namespace {

paintColor grey(uint8_t v) { return {v, v, v}; }

// The box around all pixels darker than the background grey `limit`.
paintRect inkBox(const rgbaImage& image, const paintRect& area, uint8_t limit) {
  paintRect box{area.right, area.bottom, area.left, area.top};
  for (int64_t y = area.top; y < area.bottom; ++y) {
    for (int64_t x = area.left; x < area.right; ++x) {
      if (image.at(x, y).r + 40 < limit) {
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
  for (const toolbarButton& button : kToolbarButtons) {
    rgbaImage image(568, 354);
    fillRect(image, {0, 0, 568, 354}, paneGray);
    paintSquareButton(image, codeGlyphs(), button.rect, button.title);
    const paintRect& r = button.rect;
    // The one-pixel frame.
    for (int64_t x = r.left; x < r.right; ++x) {
      EXPECT_EQ(image.at(x, r.top), grey(175)) << button.title;
      EXPECT_EQ(image.at(x, r.bottom - 1), grey(175)) << button.title;
    }
    for (int64_t y = r.top; y < r.bottom; ++y) {
      EXPECT_EQ(image.at(r.left, y), grey(175)) << button.title;
      EXPECT_EQ(image.at(r.right - 1, y), grey(175)) << button.title;
    }
    EXPECT_EQ(image.at(r.right, r.top), paneGray) << button.title;
    // The gradient, darker at the top: 226 to 248 over the inner 20 rows.
    EXPECT_EQ(image.at(r.left + 1, r.top + 1), grey(227)) << button.title;
    EXPECT_EQ(image.at(r.left + 1, r.bottom - 2), grey(247)) << button.title;
    for (int64_t y = r.top + 2; y < r.bottom - 1; ++y) {
      EXPECT_GE(image.at(r.left + 1, y).r, image.at(r.left + 1, y - 1).r) << button.title;
    }
    // A dark caption, centred within a pixel or two, inside the button.
    paintRect ink = inkBox(image, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, 226);
    ASSERT_FALSE(ink.empty()) << button.title;
    EXPECT_NEAR((ink.left + ink.right) / 2.0, (r.left + r.right) / 2.0, 2.0) << button.title;
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (r.top + r.bottom) / 2.0, 2.5) << button.title;
    EXPECT_GT(ink.left, r.left + 2) << button.title;
    EXPECT_LT(ink.right, r.right - 2) << button.title;
    EXPECT_GT(captionWidth(codeGlyphs(), button.title), 0);
  }
}

TEST(PaintSnapshotTest, CaptionsAreProportionalAndNeedTheAtlas) {
  std::string_view atlas = codeGlyphs();
  EXPECT_LT(captionWidth(atlas, "iiii"), captionWidth(atlas, "MMMM"));
  EXPECT_EQ(captionWidth(atlas, ""), 0);
  EXPECT_EQ(captionWidth("", "Compile"), 0);
  rgbaImage image(100, 20);
  fillRect(image, {0, 0, 100, 20}, paneWhite);
  paintCaption(image, "", {0, 0, 100, 20}, 0, 0, "Compile");
  EXPECT_TRUE(inkBox(image, {0, 0, 100, 20}, 255).empty());
  // Clipped: nothing left of x 10.
  paintCaption(image, atlas, {10, 0, 100, 20}, 0, 2, "MMMM");
  paintRect ink = inkBox(image, {0, 0, 100, 20}, 255);
  EXPECT_GE(ink.left, 10);
  EXPECT_FALSE(ink.empty());
}

TEST(PaintSnapshotTest, EditorPictureHasToolbarAndStatusLine) {
  editorFrame frame;
  frame.debugTop = 250;
  frame.status = "Succesfully compiled";
  rgbaImage image;
  paintEditorSnapshot(image, "", frame);
  ASSERT_EQ(image.width, 568);
  EXPECT_EQ(image.at(4, 2), grey(175));
  EXPECT_EQ(image.at(104, 2), grey(175));
  EXPECT_EQ(image.at(297, 23), grey(175));
  EXPECT_EQ(image.at(300, 10), paneGray);
  paintRect status = inkBox(image, {2, 252, 566, 352}, 255);
  ASSERT_FALSE(status.empty());
  EXPECT_GE(status.top, 252);
  EXPECT_LE(status.bottom, 252 + 15);
  EXPECT_LE(status.left, 4);
  // Without a status text the status pane stays white.
  frame.status.clear();
  paintEditorSnapshot(image, "", frame);
  EXPECT_TRUE(inkBox(image, {2, 252, 566, 352}, 255).empty());
}

}  // namespace
}  // namespace quirnel::editor
