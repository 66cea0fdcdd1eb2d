#include "quirnel/editor/paint/paint_script.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "quirnel/editor/model/session.h"
#include "quirnel/editor/paint/glyph_atlas.h"

namespace quirnel::editor {

// Found by argument lookup, so failures print colours as numbers.
[[maybe_unused]] static std::ostream& operator<<(std::ostream& os, const paintColor& c) {
  return os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

namespace {

constexpr paintColor kGrey = paneGray;

// A frame's inputs, painted with a chosen atlas.
struct scene {
  std::string draft;
  std::vector<editorGlyph> glyphs;
  int64_t debugTop = 304;
  int64_t caretRow = -1;
  int64_t caretColumn = -1;
  int64_t verticalThumbTop = -1;
  int64_t horizontalThumbLeft = 19;

  rgbaImage paint(std::string_view atlas) const {
    rgbaImage image;
    paintScriptCocoa(image, draft, glyphs, "", debugTop, caretRow, caretColumn, verticalThumbTop,
                     horizontalThumbLeft, atlas);
    return image;
  }
  rgbaImage paint() const { return paint(codeGlyphs()); }
};

editorGlyph cellAt(int64_t start, int64_t row, int64_t column, editorInk ink = inkPlain,
                   bool selected = false, int64_t length = 1) {
  return editorGlyph{start, length, row, column, ink, selected};
}

paintColor atlasPixel(std::string_view atlas, int ink, char ch, int r, int c) {
  const auto* p = reinterpret_cast<const uint8_t*>(atlas.data()) + ink * kGlyphInkBytes +
                  static_cast<size_t>(ch - kGlyphFirst) * kGlyphCellBytes + (r * kGlyphWidth + c) * 3;
  return {p[0], p[1], p[2]};
}

// Whether the 11 x 15 cell at (x, y) shows `ch` in `ink` pixel for pixel.
::testing::AssertionResult showsGlyph(const rgbaImage& image, int64_t x, int64_t y, char ch, int ink) {
  std::string_view atlas = codeGlyphs();
  for (int r = 0; r < kGlyphHeight; ++r) {
    for (int c = 0; c < kGlyphWidth; ++c) {
      paintColor want = atlasPixel(atlas, ink, ch, r, c);
      paintColor got = image.at(x + c, y + r);
      if (!(got == want)) {
        return ::testing::AssertionFailure() << "pixel (" << x + c << ", " << y + r << ") is " << got
                                             << ", atlas " << want << " for '" << ch << "' in ink " << ink;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

int64_t countColour(const rgbaImage& image, const paintRect& r, paintColor colour) {
  int64_t n = 0;
  for (int64_t y = r.top; y < r.bottom; ++y)
    for (int64_t x = r.left; x < r.right; ++x) n += image.at(x, y) == colour;
  return n;
}

bool allColour(const rgbaImage& image, const paintRect& r, paintColor colour) {
  return countColour(image, r, colour) == (r.right - r.left) * (r.bottom - r.top);
}

TEST(PaintScriptTest, EmptyFrameGeometry) {
  rgbaImage image = scene{}.paint();
  ASSERT_EQ(image.width, 568);
  ASSERT_EQ(image.height, 354);
  ASSERT_EQ(image.pixels.size(), 804288u);
  const struct {
    int64_t x, y;
    paintColor want;
    const char* what;
  } cases[] = {
      {10, 10, kGrey, "toolbar background"},
      {300, 25, kGrey, "above the outer bevel"},
      {0, 26, paneBorder, "outer bevel top-left"},
      {566, 26, paneBorder, "outer bevel top row ends at x1 - 2"},
      {567, 26, paneWhite, "outer bevel right column starts at the top"},
      {0, 299, paneBorder, "outer bevel left column ends at y1 - 2"},
      {0, 300, paneWhite, "outer bevel bottom row"},
      {567, 300, paneWhite, "outer bevel bottom-right"},
      {1, 27, paneShadow, "inner bevel top-left"},
      {565, 27, paneShadow, "inner bevel top row"},
      {566, 27, paneEdge, "inner bevel right column"},
      {1, 298, paneShadow, "inner bevel left column"},
      {1, 299, paneEdge, "inner bevel bottom row"},
      {300, 301, kGrey, "gap below the text bevel"},
      {300, 303, kGrey, "just above the status pane"},
      {32, 28, paneWhite, "text pane top-left"},
      {548, 281, paneWhite, "text pane bottom-right"},
      {300, 282, kGrey, "below the text pane"},
      {30, 100, paneWhite, "white column beside the pane"},
      {31, 100, kGrey, "gap between column and pane"},
      {29, 100, kGrey, "left of the white column"},
      {0, 304, paneBorder, "status pane outer bevel"},
      {567, 304, paneWhite, "status pane outer bevel right"},
      {0, 353, paneWhite, "status pane outer bevel bottom"},
      {1, 305, paneShadow, "status pane inner bevel"},
      {566, 305, paneEdge, "status pane inner bevel right"},
      {1, 352, paneEdge, "status pane inner bevel bottom"},
      {2, 306, paneWhite, "status text area top-left"},
      {565, 351, paneWhite, "status text area bottom-right"},
  };
  for (const auto& c : cases) EXPECT_EQ(image.at(c.x, c.y), c.want) << c.what << " at " << c.x << ", " << c.y;
  // The text pane is 517 x 254 pixels of white.
  EXPECT_TRUE(allColour(image, {32, 28, 549, 282}, paneWhite));
  EXPECT_FALSE(allColour(image, {32, 28, 549, 283}, paneWhite));
  for (size_t i = 3; i < image.pixels.size(); i += 4)
    ASSERT_EQ(image.pixels[i], 255) << "alpha at byte " << i;
}

TEST(PaintScriptTest, ScrollBoxesAndThumbs) {
  scene s;
  s.verticalThumbTop = 100;
  s.horizontalThumbLeft = 200;
  rgbaImage image = s.paint();
  const struct {
    int64_t x, y;
    const char* what;
  } boxes[] = {{549, 28, "up"},     {549, 265, "down"},           {2, 282, "left"},
               {532, 282, "right"}, {549, 100, "vertical thumb"}, {200, 282, "horizontal thumb"}};
  for (const auto& b : boxes) {
    EXPECT_EQ(image.at(b.x, b.y), paneBorder) << b.what;
    EXPECT_EQ(image.at(b.x + 16, b.y + 16), paneBorder) << b.what;
    EXPECT_EQ(image.at(b.x + 16, b.y), paneBorder) << b.what;
    EXPECT_EQ(image.at(b.x, b.y + 16), paneBorder) << b.what;
    EXPECT_EQ(image.at(b.x + 1, b.y + 1), paneWhite) << b.what;
    EXPECT_NE(image.at(b.x + 17, b.y + 8), paneBorder) << b.what;
  }
  // Arrows carry their character in the plain ink; thumbs are empty.
  EXPECT_GT(countColour(image, {550, 29, 565, 44}, paneWhite), 0);
  EXPECT_LT(countColour(image, {550, 29, 565, 44}, paneWhite), 15 * 15);
  EXPECT_TRUE(allColour(image, {550, 101, 565, 116}, paneWhite));
  EXPECT_TRUE(allColour(image, {201, 283, 216, 298}, paneWhite));
  // The strip beside the horizontal thumb: x + 17 .. x + 22, the thumb's rows.
  EXPECT_TRUE(allColour(image, {217, 282, 222, 299}, paneWhite));
  EXPECT_EQ(image.at(222, 290), kGrey);
  EXPECT_EQ(image.at(217, 299), paneEdge);  // the text bevel's bottom row, below the thumb

  // Without vertical range the thumb is not drawn.
  s.verticalThumbTop = -1;
  image = s.paint();
  EXPECT_TRUE(allColour(image, {549, 46, 566, 265}, kGrey));
}

TEST(PaintScriptTest, GlyphIsDrawnInItsInkAtItsCell) {
  scene s;
  s.draft = "var Ab";
  const struct {
    int64_t start;
    char ch;
    editorInk ink;
    int64_t row, column;
  } cases[] = {{0, 'v', inkKeyword, 0, 0},
               {1, 'a', inkComment, 2, 5},
               {2, 'r', inkNumber, 16, 1},
               {4, 'A', inkString, 3, 46},
               {5, 'b', inkPlain, 1, 20}};
  for (const auto& c : cases) s.glyphs.push_back(cellAt(c.start, c.row, c.column, c.ink));
  rgbaImage image = s.paint();
  for (const auto& c : cases) {
    if (c.column == 46 || c.row == 16) continue;  // clipped cells, checked elsewhere
    EXPECT_TRUE(showsGlyph(image, 33 + 11 * c.column, 28 + 15 * c.row, c.ch, c.ink));
  }
}

TEST(PaintScriptTest, CellsShowQuestionMarksForWhatTheAtlasLacks) {
  scene s;
  s.draft = std::string("\xc3\xa9") + "\x01\x7f\t \n";  // é, two control bytes, tab, space, line feed
  s.glyphs = {cellAt(0, 0, 0, inkString, false, 2),
              cellAt(2, 0, 1),
              cellAt(3, 0, 2),
              cellAt(4, 0, 3, inkPlain, false, 3),
              cellAt(4, 0, 4),
              cellAt(5, 0, 5),
              cellAt(6, 0, 6),
              cellAt(40, 0, 7)};  // a cell beyond the draft
  rgbaImage image = s.paint();
  EXPECT_TRUE(showsGlyph(image, 33, 28, '?', inkString));
  EXPECT_TRUE(showsGlyph(image, 44, 28, '?', inkPlain));
  EXPECT_TRUE(showsGlyph(image, 55, 28, '?', inkPlain));
  EXPECT_TRUE(showsGlyph(image, 66, 28, '?', inkPlain));  // a tab byte given a length other than 1
  EXPECT_TRUE(showsGlyph(image, 110, 28, '?', inkPlain));
  // A single tab, space or line feed byte draws nothing.
  EXPECT_TRUE(allColour(image, {77, 28, 110, 43}, paneWhite));
}

TEST(PaintScriptTest, SelectionBlendOnASyntheticAtlas) {
  // An atlas whose 'A' cell in the plain ink holds chosen pixels.
  std::string atlas(kCodeGlyphsSize, '\xff');
  auto set = [&](int r, int c, paintColor v) {
    size_t at = static_cast<size_t>('A' - kGlyphFirst) * kGlyphCellBytes + (r * kGlyphWidth + c) * 3;
    atlas[at] = static_cast<char>(v.r);
    atlas[at + 1] = static_cast<char>(v.g);
    atlas[at + 2] = static_cast<char>(v.b);
  };
  set(0, 0, {0, 0, 0});
  set(0, 1, {128, 128, 128});
  set(0, 2, {200, 100, 50});
  set(0, 3, {51, 153, 255});
  rgbaImage image(568, 354);
  paintScriptGlyph(image, atlas, {0, 0, 568, 354}, 100, 50, 'A', inkPlain, true);
  const struct {
    int c;
    paintColor want;
  } cases[] = {
      {0, {255, 255, 255}},  // full coverage: white
      {1, {152, 203, 255}},  // coverage 127, truncating division
      {2, {215, 235, 255}},  // coverage from the smallest channel, 205
      {3, {214, 234, 255}},  // ink 1 at full strength has coverage 204
      {4, paneSelect},       // paper: the selection colour
  };
  for (const auto& c : cases) EXPECT_EQ(image.at(100 + c.c, 50), c.want) << "column " << c.c;
  // Unselected, the atlas pixels are copied as they are.
  paintScriptGlyph(image, atlas, {0, 0, 568, 354}, 100, 50, 'A', inkPlain, false);
  EXPECT_EQ(image.at(102, 50), (paintColor{200, 100, 50}));
  EXPECT_EQ(image.at(104, 50), paneWhite);
  // Only inside the clip.
  rgbaImage clipped(568, 354);
  paintScriptGlyph(clipped, atlas, {101, 0, 568, 354}, 100, 50, 'A', inkPlain, false);
  EXPECT_EQ(clipped.pixels[(50 * 568 + 100) * 4 + 3], 0);  // alpha stays 0 where nothing was drawn
  EXPECT_EQ(clipped.pixels[(50 * 568 + 101) * 4 + 3], 255);
}

TEST(PaintScriptTest, SelectedCells) {
  scene s;
  s.draft = "x\ty\nA";
  s.glyphs = {cellAt(0, 0, 0, inkPlain, true),
              // a tab of eight cells, all selected
              cellAt(1, 0, 1, inkPlain, true), cellAt(1, 0, 2, inkPlain, true),
              cellAt(1, 0, 3, inkPlain, true), cellAt(1, 0, 4, inkPlain, true),
              cellAt(1, 0, 5, inkPlain, true), cellAt(1, 0, 6, inkPlain, true),
              cellAt(1, 0, 7, inkPlain, true),
              // a line feed inside the merged first line: one cell
              cellAt(3, 1, 0, inkPlain, true), cellAt(4, 1, 1, inkKeyword, false)};
  rgbaImage image = s.paint();
  EXPECT_TRUE(allColour(image, {44, 28, 44 + 7 * 11, 43}, paneSelect));
  EXPECT_TRUE(allColour(image, {33, 43, 44, 58}, paneSelect));
  EXPECT_TRUE(showsGlyph(image, 44, 43, 'A', inkKeyword));
  // The selected 'x': its paper is the selection colour, its ink lighter,
  // and the blue channel never leaves the selection's.
  EXPECT_GT(countColour(image, {33, 28, 44, 43}, paneSelect), 80);
  int64_t light = 0;
  for (int64_t y = 28; y < 43; ++y) {
    for (int64_t x = 33; x < 44; ++x) {
      light += image.at(x, y).r > 180;
      EXPECT_EQ(image.at(x, y).b, 255);
    }
  }
  EXPECT_GT(light, 5);
}

TEST(PaintScriptTest, CellsAndCaretAreClippedToTheTextPane) {
  scene s;
  s.draft = "  ";  // selected spaces: cells of pure selection colour
  s.glyphs = {cellAt(0, 0, 46, inkPlain, true), cellAt(1, 16, 0, inkPlain, true)};
  s.caretRow = 0;
  s.caretColumn = 47;  // just beyond the last visible column
  rgbaImage image = s.paint();
  EXPECT_EQ(image.at(548, 30), paneSelect);
  EXPECT_EQ(image.at(549, 30), paneBorder);  // the up box, not the cell's selection
  EXPECT_EQ(image.at(33, 281), paneSelect);
  EXPECT_EQ(image.at(33, 282), paneBorder);  // the horizontal thumb's top row
  const paintRect pane{32, 28, 549, 282};
  EXPECT_EQ(countColour(image, pane, paneBlack), 0);

  const struct {
    int64_t row, column;
    paintRect black;
  } carets[] = {
      {0, 0, {33, 28, 34, 43}},
      {0, 46, {539, 28, 540, 43}},
      {16, 3, {66, 268, 67, 282}},  // the last laid-out row loses its bottom pixel
      {2, 10, {143, 58, 144, 73}},
  };
  for (const auto& c : carets) {
    scene t;
    t.caretRow = c.row;
    t.caretColumn = c.column;
    rgbaImage caret = t.paint();
    EXPECT_TRUE(allColour(caret, c.black, paneBlack)) << c.row << "," << c.column;
    EXPECT_EQ(countColour(caret, pane, paneBlack),
              (c.black.right - c.black.left) * (c.black.bottom - c.black.top))
        << c.row << "," << c.column;
  }
  for (auto [row, column] : {std::pair<int64_t, int64_t>{-1, 3}, {3, -1}, {17, 0}, {0, 48}}) {
    scene t;
    t.caretRow = row;
    t.caretColumn = column;
    EXPECT_EQ(countColour(t.paint(), pane, paneBlack), 0) << row << "," << column;
  }
}

TEST(PaintScriptTest, DamagedAtlasLeavesTextWhiteButDrawsEverythingElse) {
  scene s;
  s.draft = "abc";
  s.glyphs = {cellAt(0, 0, 0), cellAt(1, 0, 1, inkKeyword, true), cellAt(2, 0, 2)};
  s.caretRow = 0;
  s.caretColumn = 3;
  s.verticalThumbTop = 120;
  s.horizontalThumbLeft = 300;
  // The test hook: a stream that decodes to the empty atlas.
  std::vector<unsigned char> damaged(compressedCodeGlyphs, compressedCodeGlyphs + compressedCodeGlyphsSize);
  damaged.resize(damaged.size() / 3);
  std::string broken = decodeCodeGlyphs(damaged);
  ASSERT_EQ(broken, "");
  for (std::string_view atlas : {std::string_view(broken), std::string_view("short atlas")}) {
    rgbaImage image = s.paint(atlas);
    EXPECT_TRUE(allColour(image, {33, 28, 44, 43}, paneWhite));
    EXPECT_TRUE(allColour(image, {44, 28, 55, 43}, paneSelect));
    EXPECT_TRUE(allColour(image, {55, 28, 66, 43}, paneWhite));
    EXPECT_TRUE(allColour(image, {66, 28, 67, 43}, paneBlack));
    EXPECT_TRUE(allColour(image, {550, 29, 565, 44}, paneWhite));  // the up box without its arrow
    EXPECT_EQ(image.at(549, 120), paneBorder);
    EXPECT_EQ(image.at(300, 282), paneBorder);
    // Apart from the caret and the selected cell the text pane is white.
    EXPECT_EQ(countColour(image, {32, 28, 549, 282}, paneWhite), 517 * 254 - 15 - 11 * 15);
  }
  // The program's own atlas does draw these cells.
  EXPECT_LT(countColour(s.paint(), {33, 28, 44, 43}, paneWhite), 11 * 15);
}

TEST(PaintScriptTest, SplitterMovesEveryPartBelowTheTextPane) {
  for (int64_t a : {87, 150, 333}) {
    scene s;
    s.debugTop = a;
    s.verticalThumbTop = 45;
    rgbaImage image = s.paint();
    EXPECT_EQ(image.at(0, a), paneBorder) << a;
    EXPECT_EQ(image.at(1, a + 1), paneShadow) << a;
    EXPECT_EQ(image.at(0, a - 4), paneWhite) << a;    // bottom row of the outer text bevel
    EXPECT_EQ(image.at(1, a - 5), paneEdge) << a;     // bottom row of the inner text bevel
    EXPECT_EQ(image.at(2, a - 22), paneBorder) << a;  // left arrow box
    EXPECT_EQ(image.at(549, a - 39), paneBorder) << a;
    EXPECT_EQ(image.at(100, a - 23), paneWhite) << a;
    EXPECT_EQ(image.at(100, a - 22), kGrey) << a;
  }
}

TEST(PaintScriptTest, OutOfRangeInputsStayInsideTheBuffer) {
  rgbaImage wrongSize(3, 3);
  scene s;
  s.draft = "x";
  s.glyphs = {cellAt(0, -5, -5), cellAt(0, 1000, 1000), cellAt(-3, 0, 0),
              cellAt(0, 0, 1, inkPlain, false, 50)};
  for (int64_t a : {-1000, 0, 20, 400, 100000}) {
    s.debugTop = a;
    s.caretRow = 1000;
    s.caretColumn = 1;
    s.horizontalThumbLeft = -50;
    s.verticalThumbTop = 5000;
    paintScriptCocoa(wrongSize, s.draft, s.glyphs, "", s.debugTop, s.caretRow, s.caretColumn,
                     s.verticalThumbTop, s.horizontalThumbLeft, codeGlyphs());
    ASSERT_EQ(wrongSize.width, 568);
    ASSERT_EQ(wrongSize.pixels.size(), kEditorPixelBytes);
  }
  rgbaImage small(5, 5);
  paintScriptGlyph(small, codeGlyphs(), {-100, -100, 100, 100}, -3, -7, 'W', inkNumber, true);
  paintScrollBox(small, codeGlyphs(), -10, 2, '^');
  SUCCEED();
}

// The painter on a real frame: the editor opened without a script shows the
// default script with "var" as a keyword in the top-left cells.
TEST(PaintScriptTest, SessionFrameOfTheDefaultScript) {
  editorSession session;
  session.reset(kDefaultScript);
  editorFrame frame = session.frame();
  ASSERT_FALSE(frame.glyphs.empty());
  rgbaImage image;
  paintScriptFrame(image, session.draft, frame);
  EXPECT_TRUE(showsGlyph(image, 33, 28, 'v', inkKeyword));
  EXPECT_TRUE(showsGlyph(image, 44, 28, 'a', inkKeyword));
  EXPECT_TRUE(showsGlyph(image, 55, 43, 'T', inkPlain));            // "  Temp" on the second row
  EXPECT_GT(countColour(image, {32, 28, 549, 282}, paneBlack), 0);  // plain text reaches black

  // Focused, the caret at offset 0 covers the first pixel column of the 'v'.
  session.focused = true;
  paintScriptFrame(image, session.draft, session.frame());
  EXPECT_TRUE(allColour(image, {33, 28, 34, 43}, paneBlack));
}

}  // namespace
}  // namespace quirnel::editor
