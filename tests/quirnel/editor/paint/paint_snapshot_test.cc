#include "quirnel/editor/paint/paint_snapshot.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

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

// The gutter: numbers right-aligned against its edge in its grey, a marked
// row on its paper with its ink, underlines under the marked cells, the
// details line under the status line; and a wider gutter for more digits.
TEST(PaintSnapshotTest, GutterMarksAndDetails) {
  EditorFrame frame;
  frame.gutter = {{0, 9, kMarkNone}, {1, 10, kMarkError}, {2, 11, kMarkFault}};
  frame.underlines = {{1, 2, 3, kMarkError}};
  frame.details = "Worst case: 12 operations per sample, 8 bytes of memory";
  RgbaImage image;
  PaintScriptFrame(image, "", frame);
  // Every number ends a few pixels left of the gutter's edge at x 30.
  for (int64_t row = 0; row < 3; ++row) {
    const PaintRect cell{2, kTextTop + kCellHeight * row, 30, kTextTop + kCellHeight * (row + 1)};
    const PaintRect ink = InkBox(image, cell, row == 0 ? 245 : 255);
    EXPECT_FALSE(ink.empty()) << row;
    EXPECT_GE(ink.right, 24) << row;
    EXPECT_LE(ink.right, 28) << row;
  }
  EXPECT_EQ(image.At(3, kTextTop + kCellHeight + 1), kErrorPaper);
  EXPECT_EQ(image.At(3, kTextTop + 2 * kCellHeight + 1), kFaultPaper);
  EXPECT_EQ(image.At(3, kTextTop + 1), kPaneGray);
  // The underline: two pixel rows at the bottom of cells 2..4 of row 1.
  const int64_t y = kTextTop + kCellHeight * 2 - 2;
  EXPECT_EQ(image.At(kTextLeft + 2 * kCellWidth, y), kErrorInk);
  EXPECT_EQ(image.At(kTextLeft + 5 * kCellWidth - 1, y + 1), kErrorInk);
  EXPECT_EQ(image.At(kTextLeft + 5 * kCellWidth, y), kPaneWhite);
  EXPECT_EQ(image.At(kTextLeft + 2 * kCellWidth, y - 1), kPaneWhite);
  // The details line sits one caption row under the status line.
  const PaintRect details = InkBox(image, {2, frame.status_top + 2, 566, 352}, 255);
  EXPECT_GE(details.top, frame.status_top + kStatusDetailsGap);
  EXPECT_GT(details.right, 200);

  EditorFrame wide = frame;
  wide.layout = CodeLayoutFor(1000);
  wide.gutter = {{0, 1000, kMarkNone}};
  RgbaImage moved;
  PaintScriptFrame(moved, "", wide);
  const PaintRect number = InkBox(moved, {2, kTextTop, 41, kTextTop + kCellHeight}, 245);
  EXPECT_LE(number.right, 41 - 2);
  EXPECT_GE(number.right, 41 - 6);
  EXPECT_EQ(moved.At(41, kTextTop + 1), kPaneWhite) << "the pane's white edge moved with it";
  EXPECT_EQ(moved.At(43, kTextTop + 1), kPaneWhite);
}

// The find field in each mode: its labels and boxes, the missing query's
// paper, and the focused box's caret.
TEST(PaintSnapshotTest, FindField) {
  struct Case {
    FindMode mode;
    bool missing;
    std::vector<PaintRect> boxes;
  };
  for (const Case& c : std::vector<Case>{{kFindText, false, {kFindQueryBox}},
                                         {kFindText, true, {kFindQueryBox}},
                                         {kFindReplace, false, {kFindShortQueryBox, kFindReplacementBox}},
                                         {kFindLine, false, {kFindShortQueryBox}}}) {
    RgbaImage image(568, 354);
    FillRect(image, {0, 0, 568, 354}, kPaneGray);
    FindFieldView field;
    field.mode = c.mode;
    field.query = "ab";
    field.focused = true;
    field.missing = c.missing;
    PaintFindField(image, CodeGlyphs(), field);
    EXPECT_FALSE(InkBox(image, {kFindLabelLeft, 2, kFindQueryBox.left, 24}, 245).empty()) << c.mode;
    for (size_t box = 0; box < c.boxes.size(); ++box) {
      const PaintRect& r = c.boxes[box];
      EXPECT_EQ(FindBox(c.mode, static_cast<int>(box)), r);
      EXPECT_EQ(image.At(r.left, r.top), kPaneBorder) << c.mode;
      EXPECT_EQ(image.At(r.right - 3, r.bottom - 2), c.missing && box == 0 ? kErrorPaper : kPaneWhite)
          << c.mode;
    }
    EXPECT_TRUE(FindBox(c.mode, static_cast<int>(c.boxes.size())).empty());
  }
  RgbaImage closed(568, 354);
  FillRect(closed, {0, 0, 568, 354}, kPaneGray);
  PaintFindField(closed, CodeGlyphs(), FindFieldView{});
  EXPECT_TRUE(InkBox(closed, {300, 0, 568, 26}, 246).empty()) << "a closed field draws nothing";
}

}  // namespace
}  // namespace quirnel::editor
