#include "quirnel/editor/paint/paint_script.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "quirnel/editor/model/session.h"
#include "quirnel/editor/paint/glyph_atlas.h"

namespace quirnel::editor {

// Found by argument lookup, so failures print colours as numbers.
[[maybe_unused]] static std::ostream& operator<<(std::ostream& os, const PaintColor& c) {
  return os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

namespace {

constexpr PaintColor kGrey = kPaneGray;

// A frame's inputs, painted with a chosen atlas.
struct Scene {
  std::string draft;
  std::vector<EditorGlyph> glyphs;
  int64_t status_top = 304;
  int64_t caret_row = -1;
  int64_t caret_column = -1;
  int64_t vertical_thumb_top = -1;
  int64_t horizontal_thumb_left = 19;

  RgbaImage Paint(std::string_view atlas) const {
    RgbaImage image;
    PaintScriptEditor(image, draft, glyphs, "", status_top, caret_row, caret_column, vertical_thumb_top,
                      horizontal_thumb_left, atlas);
    return image;
  }
  RgbaImage Paint() const { return Paint(CodeGlyphs()); }
};

EditorGlyph CellAt(int64_t start, int64_t row, int64_t column, EditorInk ink = kInkPlain,
                   bool selected = false, int64_t length = 1) {
  return EditorGlyph{start, length, row, column, ink, selected};
}

PaintColor AtlasPixel(std::string_view atlas, int ink, char ch, int r, int c) {
  const auto* p = reinterpret_cast<const uint8_t*>(atlas.data()) + ink * kGlyphInkBytes +
                  static_cast<size_t>(ch - kGlyphFirst) * kGlyphCellBytes + (r * kGlyphWidth + c) * 3;
  return {p[0], p[1], p[2]};
}

// Whether the 11 x 15 cell at (x, y) shows `ch` in `ink` pixel for pixel.
::testing::AssertionResult ShowsGlyph(const RgbaImage& image, int64_t x, int64_t y, char ch, int ink) {
  std::string_view atlas = CodeGlyphs();
  for (int r = 0; r < kGlyphHeight; ++r) {
    for (int c = 0; c < kGlyphWidth; ++c) {
      PaintColor want = AtlasPixel(atlas, ink, ch, r, c);
      PaintColor got = image.At(x + c, y + r);
      if (!(got == want)) {
        return ::testing::AssertionFailure() << "pixel (" << x + c << ", " << y + r << ") is " << got
                                             << ", atlas " << want << " for '" << ch << "' in ink " << ink;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

int64_t CountColour(const RgbaImage& image, const PaintRect& r, PaintColor colour) {
  int64_t n = 0;
  for (int64_t y = r.top; y < r.bottom; ++y)
    for (int64_t x = r.left; x < r.right; ++x) n += image.At(x, y) == colour;
  return n;
}

bool AllColour(const RgbaImage& image, const PaintRect& r, PaintColor colour) {
  return CountColour(image, r, colour) == (r.right - r.left) * (r.bottom - r.top);
}

TEST(PaintScriptTest, EmptyFrameGeometry) {
  RgbaImage image = Scene{}.Paint();
  ASSERT_EQ(image.width, 568);
  ASSERT_EQ(image.height, 354);
  ASSERT_EQ(image.pixels.size(), 804288u);
  const struct {
    int64_t x, y;
    PaintColor want;
    const char* what;
  } cases[] = {
      {10, 10, kGrey, "toolbar background"},
      {300, 25, kGrey, "above the outer bevel"},
      {0, 26, kPaneBorder, "outer bevel top-left"},
      {566, 26, kPaneBorder, "outer bevel top row ends at x1 - 2"},
      {567, 26, kPaneWhite, "outer bevel right column starts at the top"},
      {0, 299, kPaneBorder, "outer bevel left column ends at y1 - 2"},
      {0, 300, kPaneWhite, "outer bevel bottom row"},
      {567, 300, kPaneWhite, "outer bevel bottom-right"},
      {1, 27, kPaneShadow, "inner bevel top-left"},
      {565, 27, kPaneShadow, "inner bevel top row"},
      {566, 27, kPaneEdge, "inner bevel right column"},
      {1, 298, kPaneShadow, "inner bevel left column"},
      {1, 299, kPaneEdge, "inner bevel bottom row"},
      {300, 301, kGrey, "gap below the text bevel"},
      {300, 303, kGrey, "just above the status pane"},
      {32, 28, kPaneWhite, "text pane top-left"},
      {548, 281, kPaneWhite, "text pane bottom-right"},
      {300, 282, kGrey, "below the text pane"},
      {30, 100, kPaneWhite, "white column beside the pane"},
      {31, 100, kGrey, "gap between column and pane"},
      {29, 100, kGrey, "left of the white column"},
      {0, 304, kPaneBorder, "status pane outer bevel"},
      {567, 304, kPaneWhite, "status pane outer bevel right"},
      {0, 353, kPaneWhite, "status pane outer bevel bottom"},
      {1, 305, kPaneShadow, "status pane inner bevel"},
      {566, 305, kPaneEdge, "status pane inner bevel right"},
      {1, 352, kPaneEdge, "status pane inner bevel bottom"},
      {2, 306, kPaneWhite, "status text area top-left"},
      {565, 351, kPaneWhite, "status text area bottom-right"},
  };
  for (const auto& c : cases) EXPECT_EQ(image.At(c.x, c.y), c.want) << c.what << " at " << c.x << ", " << c.y;
  // The text pane is 517 x 254 pixels of white.
  EXPECT_TRUE(AllColour(image, {32, 28, 549, 282}, kPaneWhite));
  EXPECT_FALSE(AllColour(image, {32, 28, 549, 283}, kPaneWhite));
  for (size_t i = 3; i < image.pixels.size(); i += 4)
    ASSERT_EQ(image.pixels[i], 255) << "alpha at byte " << i;
}

TEST(PaintScriptTest, ScrollBoxesAndThumbs) {
  Scene s;
  s.vertical_thumb_top = 100;
  s.horizontal_thumb_left = 200;
  RgbaImage image = s.Paint();
  const struct {
    int64_t x, y;
    const char* what;
  } boxes[] = {{549, 28, "up"},     {549, 265, "down"},           {2, 282, "left"},
               {532, 282, "right"}, {549, 100, "vertical thumb"}, {200, 282, "horizontal thumb"}};
  for (const auto& b : boxes) {
    EXPECT_EQ(image.At(b.x, b.y), kPaneBorder) << b.what;
    EXPECT_EQ(image.At(b.x + 16, b.y + 16), kPaneBorder) << b.what;
    EXPECT_EQ(image.At(b.x + 16, b.y), kPaneBorder) << b.what;
    EXPECT_EQ(image.At(b.x, b.y + 16), kPaneBorder) << b.what;
    EXPECT_EQ(image.At(b.x + 1, b.y + 1), kPaneWhite) << b.what;
    EXPECT_NE(image.At(b.x + 17, b.y + 8), kPaneBorder) << b.what;
  }
  // Arrows carry their character in the plain ink; thumbs are empty.
  EXPECT_GT(CountColour(image, {550, 29, 565, 44}, kPaneWhite), 0);
  EXPECT_LT(CountColour(image, {550, 29, 565, 44}, kPaneWhite), 15 * 15);
  EXPECT_TRUE(AllColour(image, {550, 101, 565, 116}, kPaneWhite));
  EXPECT_TRUE(AllColour(image, {201, 283, 216, 298}, kPaneWhite));
  // The strip beside the horizontal thumb: x + 17 .. x + 22, the thumb's rows.
  EXPECT_TRUE(AllColour(image, {217, 282, 222, 299}, kPaneWhite));
  EXPECT_EQ(image.At(222, 290), kGrey);
  EXPECT_EQ(image.At(217, 299), kPaneEdge);  // the text bevel's bottom row, below the thumb

  // Without vertical range the thumb is not drawn.
  s.vertical_thumb_top = -1;
  image = s.Paint();
  EXPECT_TRUE(AllColour(image, {549, 46, 566, 265}, kGrey));
}

TEST(PaintScriptTest, GlyphIsDrawnInItsInkAtItsCell) {
  Scene s;
  s.draft = "var Ab";
  const struct {
    int64_t start;
    char ch;
    EditorInk ink;
    int64_t row, column;
  } cases[] = {{0, 'v', kInkKeyword, 0, 0},
               {1, 'a', kInkComment, 2, 5},
               {2, 'r', kInkNumber, 16, 1},
               {4, 'A', kInkString, 3, 46},
               {5, 'b', kInkPlain, 1, 20}};
  for (const auto& c : cases) s.glyphs.push_back(CellAt(c.start, c.row, c.column, c.ink));
  RgbaImage image = s.Paint();
  for (const auto& c : cases) {
    if (c.column == 46 || c.row == 16) continue;  // clipped cells, checked elsewhere
    EXPECT_TRUE(ShowsGlyph(image, 33 + 11 * c.column, 28 + 15 * c.row, c.ch, c.ink));
  }
}

TEST(PaintScriptTest, CellsShowQuestionMarksForWhatTheAtlasLacks) {
  Scene s;
  s.draft = std::string("\xc3\xa9") + "\x01\x7f\t \n";  // é, two control bytes, tab, space, line feed
  s.glyphs = {CellAt(0, 0, 0, kInkString, false, 2),
              CellAt(2, 0, 1),
              CellAt(3, 0, 2),
              CellAt(4, 0, 3, kInkPlain, false, 3),
              CellAt(4, 0, 4),
              CellAt(5, 0, 5),
              CellAt(6, 0, 6),
              CellAt(40, 0, 7)};  // a cell beyond the draft
  RgbaImage image = s.Paint();
  EXPECT_TRUE(ShowsGlyph(image, 33, 28, '?', kInkString));
  EXPECT_TRUE(ShowsGlyph(image, 44, 28, '?', kInkPlain));
  EXPECT_TRUE(ShowsGlyph(image, 55, 28, '?', kInkPlain));
  EXPECT_TRUE(ShowsGlyph(image, 66, 28, '?', kInkPlain));  // a tab byte given a length other than 1
  EXPECT_TRUE(ShowsGlyph(image, 110, 28, '?', kInkPlain));
  // A single tab, space or line feed byte draws nothing.
  EXPECT_TRUE(AllColour(image, {77, 28, 110, 43}, kPaneWhite));
}

TEST(PaintScriptTest, SelectionBlendOnASyntheticAtlas) {
  // An atlas whose 'A' cell in the plain ink holds chosen pixels.
  std::string atlas(kCodeGlyphsSize, '\xff');
  auto set = [&](int r, int c, PaintColor v) {
    size_t at = static_cast<size_t>('A' - kGlyphFirst) * kGlyphCellBytes + (r * kGlyphWidth + c) * 3;
    atlas[at] = static_cast<char>(v.r);
    atlas[at + 1] = static_cast<char>(v.g);
    atlas[at + 2] = static_cast<char>(v.b);
  };
  set(0, 0, {0, 0, 0});
  set(0, 1, {128, 128, 128});
  set(0, 2, {200, 100, 50});
  set(0, 3, {51, 153, 255});
  RgbaImage image(568, 354);
  PaintScriptGlyph(image, atlas, {0, 0, 568, 354}, 100, 50, 'A', kInkPlain, true);
  const struct {
    int c;
    PaintColor want;
  } cases[] = {
      {0, {255, 255, 255}},  // full coverage: white
      {1, {152, 203, 255}},  // coverage 127, truncating division
      {2, {215, 235, 255}},  // coverage from the smallest channel, 205
      {3, {214, 234, 255}},  // ink 1 at full strength has coverage 204
      {4, kPaneSelect},      // paper: the selection colour
  };
  for (const auto& c : cases) EXPECT_EQ(image.At(100 + c.c, 50), c.want) << "column " << c.c;
  // Unselected, the atlas pixels are copied as they are.
  PaintScriptGlyph(image, atlas, {0, 0, 568, 354}, 100, 50, 'A', kInkPlain, false);
  EXPECT_EQ(image.At(102, 50), (PaintColor{200, 100, 50}));
  EXPECT_EQ(image.At(104, 50), kPaneWhite);
  // Only inside the clip.
  RgbaImage clipped(568, 354);
  PaintScriptGlyph(clipped, atlas, {101, 0, 568, 354}, 100, 50, 'A', kInkPlain, false);
  EXPECT_EQ(clipped.pixels[(50 * 568 + 100) * 4 + 3], 0);  // alpha stays 0 where nothing was drawn
  EXPECT_EQ(clipped.pixels[(50 * 568 + 101) * 4 + 3], 255);
}

TEST(PaintScriptTest, SelectedCells) {
  Scene s;
  s.draft = "x\ty\nA";
  s.glyphs = {CellAt(0, 0, 0, kInkPlain, true),
              // a tab of eight cells, all selected
              CellAt(1, 0, 1, kInkPlain, true), CellAt(1, 0, 2, kInkPlain, true),
              CellAt(1, 0, 3, kInkPlain, true), CellAt(1, 0, 4, kInkPlain, true),
              CellAt(1, 0, 5, kInkPlain, true), CellAt(1, 0, 6, kInkPlain, true),
              CellAt(1, 0, 7, kInkPlain, true),
              // a selected line feed: one cell
              CellAt(3, 1, 0, kInkPlain, true), CellAt(4, 1, 1, kInkKeyword, false)};
  RgbaImage image = s.Paint();
  EXPECT_TRUE(AllColour(image, {44, 28, 44 + 7 * 11, 43}, kPaneSelect));
  EXPECT_TRUE(AllColour(image, {33, 43, 44, 58}, kPaneSelect));
  EXPECT_TRUE(ShowsGlyph(image, 44, 43, 'A', kInkKeyword));
  // The selected 'x': its paper is the selection colour, its ink lighter,
  // and the blue channel never leaves the selection's.
  EXPECT_GT(CountColour(image, {33, 28, 44, 43}, kPaneSelect), 80);
  int64_t light = 0;
  for (int64_t y = 28; y < 43; ++y) {
    for (int64_t x = 33; x < 44; ++x) {
      light += image.At(x, y).r > 180;
      EXPECT_EQ(image.At(x, y).b, 255);
    }
  }
  EXPECT_GT(light, 5);
}

TEST(PaintScriptTest, CellsAndCaretAreClippedToTheTextPane) {
  Scene s;
  s.draft = "  ";  // selected spaces: cells of pure selection colour
  s.glyphs = {CellAt(0, 0, 46, kInkPlain, true), CellAt(1, 16, 0, kInkPlain, true)};
  s.caret_row = 0;
  s.caret_column = 47;  // just beyond the last visible column
  RgbaImage image = s.Paint();
  EXPECT_EQ(image.At(548, 30), kPaneSelect);
  EXPECT_EQ(image.At(549, 30), kPaneBorder);  // the up box, not the cell's selection
  EXPECT_EQ(image.At(33, 281), kPaneSelect);
  EXPECT_EQ(image.At(33, 282), kPaneBorder);  // the horizontal thumb's top row
  const PaintRect pane{32, 28, 549, 282};
  EXPECT_EQ(CountColour(image, pane, kPaneBlack), 0);

  const struct {
    int64_t row, column;
    PaintRect black;
  } carets[] = {
      {0, 0, {33, 28, 34, 43}},
      {0, 46, {539, 28, 540, 43}},
      {16, 3, {66, 268, 67, 282}},  // the last laid-out row loses its bottom pixel
      {2, 10, {143, 58, 144, 73}},
  };
  for (const auto& c : carets) {
    Scene t;
    t.caret_row = c.row;
    t.caret_column = c.column;
    RgbaImage caret = t.Paint();
    EXPECT_TRUE(AllColour(caret, c.black, kPaneBlack)) << c.row << "," << c.column;
    EXPECT_EQ(CountColour(caret, pane, kPaneBlack),
              (c.black.right - c.black.left) * (c.black.bottom - c.black.top))
        << c.row << "," << c.column;
  }
  for (auto [row, column] : {std::pair<int64_t, int64_t>{-1, 3}, {3, -1}, {17, 0}, {0, 48}}) {
    Scene t;
    t.caret_row = row;
    t.caret_column = column;
    EXPECT_EQ(CountColour(t.Paint(), pane, kPaneBlack), 0) << row << "," << column;
  }
}

TEST(PaintScriptTest, DamagedAtlasLeavesTextWhiteButDrawsEverythingElse) {
  Scene s;
  s.draft = "abc";
  s.glyphs = {CellAt(0, 0, 0), CellAt(1, 0, 1, kInkKeyword, true), CellAt(2, 0, 2)};
  s.caret_row = 0;
  s.caret_column = 3;
  s.vertical_thumb_top = 120;
  s.horizontal_thumb_left = 300;
  // The test hook: a stream that decodes to the empty atlas.
  std::vector<unsigned char> damaged(kCompressedCodeGlyphs,
                                     kCompressedCodeGlyphs + kCompressedCodeGlyphsSize);
  damaged.resize(damaged.size() / 3);
  std::string broken = DecodeCodeGlyphs(damaged);
  ASSERT_EQ(broken, "");
  for (std::string_view atlas : {std::string_view(broken), std::string_view("short atlas")}) {
    RgbaImage image = s.Paint(atlas);
    EXPECT_TRUE(AllColour(image, {33, 28, 44, 43}, kPaneWhite));
    EXPECT_TRUE(AllColour(image, {44, 28, 55, 43}, kPaneSelect));
    EXPECT_TRUE(AllColour(image, {55, 28, 66, 43}, kPaneWhite));
    EXPECT_TRUE(AllColour(image, {66, 28, 67, 43}, kPaneBlack));
    EXPECT_TRUE(AllColour(image, {550, 29, 565, 44}, kPaneWhite));  // the up box without its arrow
    EXPECT_EQ(image.At(549, 120), kPaneBorder);
    EXPECT_EQ(image.At(300, 282), kPaneBorder);
    // Apart from the caret and the selected cell the text pane is white.
    EXPECT_EQ(CountColour(image, {32, 28, 549, 282}, kPaneWhite), 517 * 254 - 15 - 11 * 15);
  }
  // The program's own atlas does draw these cells.
  EXPECT_LT(CountColour(s.Paint(), {33, 28, 44, 43}, kPaneWhite), 11 * 15);
}

TEST(PaintScriptTest, SplitterMovesEveryPartBelowTheTextPane) {
  for (int64_t a : {87, 150, 333}) {
    Scene s;
    s.status_top = a;
    s.vertical_thumb_top = 45;
    RgbaImage image = s.Paint();
    EXPECT_EQ(image.At(0, a), kPaneBorder) << a;
    EXPECT_EQ(image.At(1, a + 1), kPaneShadow) << a;
    EXPECT_EQ(image.At(0, a - 4), kPaneWhite) << a;    // bottom row of the outer text bevel
    EXPECT_EQ(image.At(1, a - 5), kPaneEdge) << a;     // bottom row of the inner text bevel
    EXPECT_EQ(image.At(2, a - 22), kPaneBorder) << a;  // left arrow box
    EXPECT_EQ(image.At(549, a - 39), kPaneBorder) << a;
    EXPECT_EQ(image.At(100, a - 23), kPaneWhite) << a;
    EXPECT_EQ(image.At(100, a - 22), kGrey) << a;
  }
}

TEST(PaintScriptTest, OutOfRangeInputsStayInsideTheBuffer) {
  RgbaImage wrong_size(3, 3);
  Scene s;
  s.draft = "x";
  s.glyphs = {CellAt(0, -5, -5), CellAt(0, 1000, 1000), CellAt(-3, 0, 0),
              CellAt(0, 0, 1, kInkPlain, false, 50)};
  for (int64_t a : {-1000, 0, 20, 400, 100000}) {
    s.status_top = a;
    s.caret_row = 1000;
    s.caret_column = 1;
    s.horizontal_thumb_left = -50;
    s.vertical_thumb_top = 5000;
    PaintScriptEditor(wrong_size, s.draft, s.glyphs, "", s.status_top, s.caret_row, s.caret_column,
                      s.vertical_thumb_top, s.horizontal_thumb_left, CodeGlyphs());
    ASSERT_EQ(wrong_size.width, 568);
    ASSERT_EQ(wrong_size.pixels.size(), kEditorPixelBytes);
  }
  RgbaImage small(5, 5);
  PaintScriptGlyph(small, CodeGlyphs(), {-100, -100, 100, 100}, -3, -7, 'W', kInkNumber, true);
  PaintScrollBox(small, CodeGlyphs(), -10, 2, '^');
  SUCCEED();
}

// The painter on a real frame: the editor opened without a script shows the
// default script with "var" as a keyword in the top-left cells.
TEST(PaintScriptTest, SessionFrameOfTheDefaultScript) {
  EditorSession session;
  session.Reset(kDefaultScript);
  EditorFrame frame = session.Frame();
  ASSERT_FALSE(frame.glyphs.empty());
  RgbaImage image;
  PaintScriptFrame(image, session.draft, frame);
  EXPECT_TRUE(ShowsGlyph(image, 33, 28, 'v', kInkKeyword));
  EXPECT_TRUE(ShowsGlyph(image, 44, 28, 'a', kInkKeyword));
  EXPECT_TRUE(ShowsGlyph(image, 55, 43, 'T', kInkPlain));            // "  Temp" on the second row
  EXPECT_GT(CountColour(image, {32, 28, 549, 282}, kPaneBlack), 0);  // plain text reaches black

  // Focused, the caret at offset 0 covers the first pixel column of the 'v'.
  session.focused = true;
  PaintScriptFrame(image, session.draft, session.Frame());
  EXPECT_TRUE(AllColour(image, {33, 28, 34, 43}, kPaneBlack));
}

}  // namespace
}  // namespace quirnel::editor
