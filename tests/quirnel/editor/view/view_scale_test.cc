// The editor at a content scale, its resize grip, and the knob gestures of
// double-click and hover wheel: pictures at 1x and 2x with the same parts in
// the same places (each point scale x scale pixels, text drawn from the
// atlas of its scale), sizes and pointer positions in the window system's
// pixels, and tables of pointer sequences.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "quirnel/editor/paint/glyph_atlas.h"
#include "quirnel/editor/paint/paint_snapshot.h"
#include "view_fake_frontend.h"

namespace quirnel::editor {

// These tests drive a script editor through a fake frontend and read back its picture, its caret,
// the sizes it asks for and the parameter edits it makes. The picture tests build one editor per
// scale and probe the same points in both, so that places agree while text is drawn afresh. The
// pointer tests feed presses, drags, releases and wheel turns in window coordinates and check what
// the editor reports. A returned error counts as true, so EXPECT_FALSE around a call means that it
// succeeded.
[[maybe_unused]] static std::ostream& operator<<(std::ostream& os, const PaintColor& c) {
  return os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}
[[maybe_unused]] static std::ostream& operator<<(std::ostream& os, const EditorSize& s) {
  return os << s.width << " x " << s.height;
}

namespace {

using testing::FakeFrontend;
using testing::FakeSurface;

// Three parameters (two rows of knobs) and a misspelt name on line 8.
constexpr std::string_view kFaultyKnobScript =
    "parameters\n"
    "  Gain : -24 .. 12 = -6 'dB';\n"
    "  Shape : (Sine, Triangle, Square) = Triangle;\n"
    "  Mix : 0 .. 1 = 0.5;\n"
    "\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n"
    "  Data := Data * Power(10, Gain / 20) * Mx;\n"
    "end;\n";

// The same, compiling.
constexpr std::string_view kKnobScript =
    "parameters\n"
    "  Gain : -24 .. 12 = -6 'dB';\n"
    "  Shape : (Sine, Triangle, Square) = Triangle;\n"
    "  Mix : 0 .. 1 = 0.5;\n"
    "\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n"
    "  Data := Data * Power(10, Gain / 20) * Mix;\n"
    "end;\n";

// With no knobs the editor is 354 points high. Two rows of knobs take it to 400, so the strip
// fills the 46 points from 354 to the bottom.
constexpr int64_t kStripTop = 354;

TEST(PaintScale, TheHostsFactorRoundsToAScaleWithAnAtlas) {
  // Halves round up, so 1.49 gives 1, 1.5 gives 2 and 2.5 gives 3. Factors above 3 stay at 3, and
  // those below 1, zero and negative ones included, give 1. Infinity falls back to 1 rather than
  // to the largest scale.
  const struct {
    double factor;
    int scale;
  } cases[] = {{1.0, 1}, {1.25, 1}, {1.49, 1}, {1.5, 2}, {1.75, 2}, {2.0, 2},      {2.5, 3},
               {3.0, 3}, {4.0, 3},  {0.5, 1},  {0.0, 1}, {-2.0, 1}, {1.0 / 0.0, 1}};
  for (const auto& c : cases) EXPECT_EQ(PaintScaleFor(c.factor), c.scale) << c.factor;
  for (int scale = 1; scale <= 3; ++scale) {
    EXPECT_EQ(CodeGlyphs(scale).size(), CodeGlyphsSize(scale))
        << "the committed " << scale << "x atlas decodes";
    // The atlas's scale is recovered from its byte count alone, so no two atlases may have the
    // same size. A size that fits none of them gives 0, as the check after the loop shows.
    EXPECT_EQ(AtlasScale(CodeGlyphs(scale).size()), scale);
  }
  EXPECT_EQ(AtlasScale(12345), 0);
}

// The editor with its knob strip, a failed compile's marks and the find
// field open, painted at `scale`.
class ScaledEditor {
 public:
  // The order matters. The script that compiles goes in first and gives the editor its knobs; the
  // faulty text then replaces the draft and fails to compile, which adds the error marks while the
  // strip of the first script stays. The find field is opened last so that the typed keys land in
  // its query.
  explicit ScaledEditor(int scale) {
    // Without native widgets the find field has to appear in the editor's own picture, where the
    // tests look for its frame, paper and query.
    frontend->native_widgets = false;
    EXPECT_FALSE(owner.SetScript(kKnobScript));
    EXPECT_FALSE(editor.Attach("NSView", &parent));
    EXPECT_FALSE(editor.SetScaleFactor(scale));
    editor.Reset(std::string(kFaultyKnobScript));
    editor.Compile();
    editor.OpenFind(kFindText);
    for (char ch : std::string("Data"))
      editor.KeyDown(Surface(), static_cast<uint16_t>(ch), 0, std::string(1, ch));
  }
  FakeSurface& Surface() { return frontend->Surface(); }
  const RgbaImage& Picture() const { return editor.Pixels(); }

  quirnel::ScriptProcessor owner;
  std::shared_ptr<FakeFrontend> frontend = std::make_shared<FakeFrontend>();
  // Declared before the editor because members are built in this order and the editor's size
  // callback writes here.
  std::vector<EditorSize> requests;
  ScriptEditor editor{&owner,
                      frontend,
                      [] { return base::Error(); },
                      {},
                      [this](EditorSize size) {
                        // The request is noted and answered with success, but the editor is not
                        // resized. A test that wants the host's answer has to call Resize itself.
                        requests.push_back(size);
                        return base::Error();
                      }};
  int parent = 0;
};

// Whether every pixel of point (x, y) is `colour`.
bool PointIs(const RgbaImage& image, int64_t x, int64_t y, PaintColor colour) {
  // At scale 2, point (3, 5) covers pixels 6 and 7 across and 10 and 11 down. One pixel of another
  // colour is enough to fail, so the point must lie inside a flat area or on a line that fills it.
  for (int64_t dy = 0; dy < image.scale; ++dy) {
    for (int64_t dx = 0; dx < image.scale; ++dx) {
      if (image.At(x * image.scale + dx, y * image.scale + dy) != colour) return false;
    }
  }
  return true;
}

// The pixels of `area` (points) where the 2x picture is not the 1x one with
// each pixel doubled, and those of it that are inked.
struct Difference {
  int64_t differing = 0;
  int64_t inked = 0;
};
// The area is in points with right and bottom excluded, and the pictures must be at scales 1 and 2
// in that order. Integer halving pairs the pixels: columns 10 and 11 of the 2x picture are both
// compared with column 5 of the 1x one.
Difference AgainstDoubled(const RgbaImage& one, const RgbaImage& two, const PaintRect& area) {
  Difference d;
  for (int64_t y = area.top * 2; y < area.bottom * 2; ++y) {
    for (int64_t x = area.left * 2; x < area.right * 2; ++x) {
      if (two.At(x, y) != one.At(x / 2, y / 2)) ++d.differing;
      const PaintColor c = two.At(x, y);
      // The darkest channel decides, so coloured ink counts as well as black. The button frame's
      // gray of 175 stays above the bound and is not taken for part of a caption.
      if (std::min({c.r, c.g, c.b}) < 160) ++d.inked;
    }
  }
  return d;
}

TEST(PaintScale, TheKnobStripGutterErrorMarkAndFindFieldAtOneAndTwo) {
  ScaledEditor one(1);
  ScaledEditor two(2);
  // The frame is laid out in points, so the one from the 1x editor gives the places to probe in
  // both pictures.
  const EditorFrame frame = one.editor.Frame();
  // Stops the test here if the compile left no mark, because front() on an empty list is
  // undefined.
  ASSERT_FALSE(frame.underlines.empty()) << frame.status;
  const CodeUnderline& underline = frame.underlines.front();
  EXPECT_EQ(frame.gutter.at(static_cast<size_t>(underline.row)).mark, kMarkError);
  const int64_t error_row = kTextTop + kCellHeight * underline.row;
  const int64_t underline_x = frame.layout.text_left + kCellWidth * underline.column;

  // Places are in points and are multiplied by the scale only inside PointIs. The two underline
  // rows work as a pair: the second last point row of the cell must be red ink throughout, and the
  // first row below the cell must be white, so an underline that grew too thick or slid down at 2x
  // is caught.
  const struct {
    const char* part;
    int64_t x;
    int64_t y;
    PaintColor colour;
  } landmarks[] = {
      {"the error line's gutter row", 3, error_row + 1, kErrorPaper},
      {"a plain gutter row", 3, kTextTop + 1, kPaneGray},
      {"the error's underline", underline_x, error_row + kCellHeight - 2, kErrorInk},
      {"under the underline", underline_x, error_row + kCellHeight, kPaneWhite},
      {"the find box's frame", kFindQueryBox.left, kFindQueryBox.top, kPaneBorder},
      {"the find box's paper", kFindQueryBox.right - 3, kFindQueryBox.bottom - 2, kPaneWhite},
      {"the strip's top line", 0, kStripTop, kPaneBorder},
      {"the strip's paper", 300, kStripTop + 26, kPaneGray},
      {"a slider's frame", kKnobSliderLeft, kStripTop + 10, kPaneBorder},
      {"the status pane", 300, 340, kPaneWhite},
      {"the toolbar's button frame", kToolbarButtons[0].rect.left, 10, PaintColor{175, 175, 175}},
  };
  for (const ScaledEditor* e : {&one, &two}) {
    const RgbaImage& picture = e->Picture();
    const int scale = picture.scale;
    SCOPED_TRACE(scale);
    // The picture, the surface and the view must agree: 568 x 400 at scale 1 and 1136 x 800 at
    // scale 2. The fake frontend measures views in pixels unless a test says otherwise.
    EXPECT_EQ(picture.width, 568 * scale);
    EXPECT_EQ(picture.height, 400 * scale);
    EXPECT_EQ(e->frontend->Surface().width, 568 * scale) << "the surface shows the picture's pixels";
    EXPECT_EQ(e->frontend->views.back()->width, 568 * scale) << "the view is as many pixels wide";
    EXPECT_EQ(e->frontend->views.back()->height, 400 * scale);
    EXPECT_EQ(e->frontend->Surface().scale, scale);
    for (const auto& l : landmarks) EXPECT_TRUE(PointIs(picture, l.x, l.y, l.colour)) << l.part;
    // The grip's outer stroke reaches the bottom row, two points in from the right.
    EXPECT_EQ(picture.At(568 * scale - 1 - 2 * scale, 400 * scale - 1), kGripInk);
  }

  // Text is drawn at 2x from its own atlas: inked there too, and not the
  // 1x picture's pixels doubled.
  const KnobPlace gain = KnobPlaceOf(0);
  // The boxes are in points. Knob places are relative to the strip, hence the added kStripTop,
  // while the other boxes are already relative to the editor.
  const struct {
    const char* part;
    PaintRect area;
  } texts[] = {
      {"a gutter number", {2, kTextTop, 30, kTextTop + kCellHeight}},
      {"the error line's number", {2, error_row, 30, error_row + kCellHeight}},
      {"the code",
       {frame.layout.text_left, error_row, frame.layout.text_left + 11 * 20, error_row + kCellHeight}},
      {"the find field's query",
       {kFindQueryBox.left + 2, kFindQueryBox.top + 1, kFindQueryBox.right - 2, kFindQueryBox.bottom - 1}},
      {"the find field's label", {kFindLabelLeft, 4, kFindQueryBox.left, 22}},
      {"a knob's name",
       {gain.name.left, kStripTop + gain.name.top, gain.name.right, kStripTop + gain.name.bottom}},
      {"a knob's value",
       {gain.value.left, kStripTop + gain.value.top, gain.value.right, kStripTop + gain.value.bottom}},
      {"the status line", {2, frame.status_top + 2, 560, frame.status_top + 14}},
      {"a button's caption", kToolbarButtons[0].rect},
  };
  for (const auto& t : texts) {
    // Both counts are needed. A box with no text would have no ink, and a 1x picture merely
    // enlarged would have no differing pixel; the bound of 8 keeps a few stray pixels from passing
    // for text.
    const Difference d = AgainstDoubled(one.Picture(), two.Picture(), t.area);
    EXPECT_GT(d.inked, 8) << t.part;
    EXPECT_GT(d.differing, 8) << t.part << ": drawn at its density, not enlarged";
  }
  // And a text's ink takes about twice the pixels along each side.
  const PaintRect name{gain.name.left, kStripTop + gain.name.top, gain.name.right,
                       kStripTop + gain.name.bottom};
  // Measures from the leftmost to just past the rightmost dark pixel. If nothing is dark the
  // result is negative, and the ratio check below then fails: with a right edge of 100 the widths
  // would be -100 and -200, and -200 is not above -170.
  auto ink_width = [](const RgbaImage& image, const PaintRect& points) {
    int64_t left = points.right * image.scale, right = 0;
    for (int64_t y = points.top * image.scale; y < points.bottom * image.scale; ++y) {
      for (int64_t x = points.left * image.scale; x < points.right * image.scale; ++x) {
        if (image.At(x, y).r < 128) {
          left = std::min(left, x);
          right = std::max(right, x + 1);
        }
      }
    }
    return right - left;
  };
  const auto wide_one = static_cast<double>(ink_width(one.Picture(), name));
  const auto wide_two = static_cast<double>(ink_width(two.Picture(), name));
  // The range leaves room because the glyphs of the two atlases are drawn separately. A name 30
  // pixels wide at 1x may be 52 to 68 pixels wide at 2x.
  EXPECT_GT(wide_two, 1.7 * wide_one);
  EXPECT_LT(wide_two, 2.3 * wide_one);
}

TEST(PaintScale, ThreeAndBackToOne) {
  ScaledEditor e(3);
  EXPECT_EQ(e.Picture().width, 568 * 3);
  // The picture is 1704 pixels wide here, yet the request is still 568 x 400, so the host's side
  // of the sizes does not change with the scale.
  EXPECT_EQ(e.requests.back(), (EditorSize{568, 400})) << "the host is asked for the size in points";
  EXPECT_TRUE(PointIs(e.Picture(), 0, kStripTop, kPaneBorder));
  ASSERT_FALSE(e.editor.SetScaleFactor(1.0));
  EXPECT_EQ(e.Picture().width, 568);
  EXPECT_EQ(e.frontend->views.back()->width, 568);
  // PaintScaleFor turns 0 into 1, but SetScaleFactor refuses it with an error and leaves the scale
  // that was set before.
  EXPECT_TRUE(e.editor.SetScaleFactor(0.0)) << "no scale of 0";
  EXPECT_EQ(e.editor.PaintScale(), 1);
}

// Pointer positions come in the window system's pixels: at 2x, the press at
// pixel (80, 64) is the one at point (40, 32).
TEST(PaintScale, PointerPositionsAreThePixelsOfTheWindowSystem) {
  ScaledEditor one(1);
  ScaledEditor two(2);
  // Returns the caret after a press and release at one spot. The caret is an offset into the
  // draft, so editors with the same text can be compared whatever their scale.
  auto click = [](ScaledEditor& e, double x, double y) {
    e.editor.PointerEvent(e.Surface(), kPointerPress, x, y, 0);
    e.editor.PointerEvent(e.Surface(), kPointerRelease, x, y, 0);
    return e.editor.caret;
  };
  // The fixture leaves the find field open with the query typed; it is closed so that the clicks
  // concern the text pane alone.
  one.editor.CloseFind();
  two.editor.CloseFind();
  const int64_t at_one = click(one, 100, 60);
  EXPECT_TRUE(one.editor.focused);
  // Pixel (200, 120) halves to point (100, 60), the place clicked in the 1x editor. The click
  // after it halves to (40, 32) and must give another caret, which shows that the caret really
  // follows the pointer.
  EXPECT_EQ(click(two, 200, 120), at_one);
  EXPECT_TRUE(two.editor.focused);
  EXPECT_NE(click(two, 80, 64), at_one) << "another place";
  // Where the window system places views in points (AppKit), they stay points.
  two.frontend->sizes_in_pixels = false;
  // The picture is still at 2x, but the position is no longer halved, so (100, 60) itself hits the
  // same character.
  EXPECT_EQ(click(two, 100, 60), at_one);
}

// A window system that tells the scale itself (AppKit's backing scale)
// keeps the view's size in points and paints at its scale.
TEST(PaintScale, TheWindowSystemsOwnScaleKeepsPoints) {
  quirnel::ScriptProcessor owner;
  auto frontend = std::make_shared<FakeFrontend>();
  frontend->sizes_in_pixels = false;
  frontend->native_scale = 2.0;
  ScriptEditor editor(&owner, frontend, [] { return base::Error(); });
  int parent = 0;
  ASSERT_FALSE(editor.Attach("NSView", &parent));
  // SetScaleFactor is never called here; the scale comes from the window system during Attach.
  EXPECT_EQ(editor.PaintScale(), 2);
  EXPECT_EQ(frontend->views.back()->width, 568) << "points";
  EXPECT_EQ(frontend->Surface().width, 1136) << "pixels";
  // Only the surface follows the new scale, from 1136 pixels to 568. The view is measured in
  // points and keeps its 568 throughout.
  editor.SurfaceScaleChanged(frontend->Surface(), 1.0);
  EXPECT_EQ(frontend->Surface().width, 568);
  EXPECT_EQ(frontend->views.back()->width, 568);
}

// The grip in the bottom-right corner: a drag asks the host for the size
// the corner's travel gives (within the editor's sizes), once per new size;
// the host's answer (Resize) reflows. At 2x the pointer's pixels are halved.
TEST(ResizeGrip, DraggingTheCornerAsksTheHostForTheSize) {
  struct Step {
    ScriptPointerKind kind;
    double x;
    double y;
  };
  // The asked size is the size at the press plus the travel since the press. From (562, 394) to
  // (662, 444) is 100 by 50, so 568 x 400 becomes 668 x 450; the next drag to x 700 is 138 from
  // the press and gives 706. Travel of 38.3 by 6.2 rounds to the 606 x 406 already asked. Dragging
  // to (0, 0) would leave 6 x 6 and is held at 400 x 306. The position of the release asks for
  // nothing.
  const struct {
    const char* name;
    int scale;
    std::vector<Step> steps;
    std::vector<EditorSize> asked;
  } cases[] = {
      {"a drag grows the editor",
       1,
       {{kPointerPress, 562, 394},
        {kPointerDrag, 662, 444},
        {kPointerDrag, 700, 444},
        {kPointerRelease, 700, 444}},
       {{668, 450}, {706, 450}}},
      {"the same size is asked once",
       1,
       {{kPointerPress, 562, 394},
        {kPointerDrag, 600, 400},
        {kPointerDrag, 600.3, 400.2},
        {kPointerRelease, 0, 0}},
       {{606, 406}}},
      {"it stops at the smallest size",
       1,
       {{kPointerPress, 562, 394}, {kPointerDrag, 0, 0}, {kPointerRelease, 0, 0}},
       {{400, 306}}},
      {"a press beside the grip is no grip drag",
       1,
       {{kPointerPress, 540, 394}, {kPointerDrag, 700, 500}, {kPointerRelease, 700, 500}},
       {}},
      {"at 2x the pointer's pixels are halved",
       2,
       {{kPointerPress, 1124, 788}, {kPointerDrag, 1324, 888}, {kPointerRelease, 1324, 888}},
       {{668, 450}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScaledEditor e(c.scale);
    // Setting the editor up has already asked for a size, which must not count as an answer to the
    // drag.
    e.requests.clear();
    for (const Step& step : c.steps) e.editor.PointerEvent(e.Surface(), step.kind, step.x, step.y, 0);
    EXPECT_EQ(e.requests, c.asked);
    EXPECT_EQ(e.editor.gesture, kGestureNone);
    EXPECT_EQ(e.editor.InitialSize(), (EditorSize{568, 400})) << "the size waits for the host's answer";
  }
  // The host's answer reflows the editor.
  ScaledEditor e(1);
  e.editor.PointerEvent(e.Surface(), kPointerPress, 562, 394, 0);
  e.editor.PointerEvent(e.Surface(), kPointerDrag, 662, 444, 0);
  // The host answers while the button is still down, so the drag has to survive the reflow.
  ASSERT_FALSE(e.editor.Resize(e.requests.back()));
  EXPECT_EQ(e.editor.InitialSize(), (EditorSize{668, 450}));
  EXPECT_EQ(e.Picture().At(668 - 3, 450 - 1), kGripInk) << "the grip in the new corner";
  e.editor.PointerEvent(e.Surface(), kPointerDrag, 682, 454, 0);
  // The pointer is now 120 by 60 from the press. Added to the 568 x 400 of that moment this gives
  // 688 x 460; adding it to the current 668 x 450 would count the first part of the drag twice.
  EXPECT_EQ(e.requests.back(), (EditorSize{688, 460})) << "the drag goes on from where it began";
}

TEST(ResizeGrip, WithoutAHostToAskTheEditorTakesTheSize) {
  quirnel::ScriptProcessor owner;
  auto frontend = std::make_shared<FakeFrontend>();
  ScriptEditor editor(&owner, frontend, [] { return base::Error(); });
  int parent = 0;
  ASSERT_FALSE(editor.Attach("NSView", &parent));
  // No script with parameters is set, so the editor starts at 568 x 354 and the grip is higher up
  // than in the cases above. The travel of 100 by 50 gives 668 x 404.
  editor.PointerEvent(frontend->Surface(), kPointerPress, 566, 352, 0);
  editor.PointerEvent(frontend->Surface(), kPointerDrag, 666, 402, 0);
  editor.PointerEvent(frontend->Surface(), kPointerRelease, 666, 402, 0);
  EXPECT_EQ(editor.InitialSize(), (EditorSize{668, 404}));
  EXPECT_EQ(frontend->views.back()->width, 668);
  EXPECT_EQ(frontend->Surface().width, 668);
  // The grip is a square of 12 points in the corner: 668 - 12 = 656 and 404 - 12 = 392. With a
  // scale of 2 the same square comes back in pixels, each edge doubled.
  EXPECT_EQ(EditorCursorRegions(editor.status_top, 668, 404).grip, (EditorRect{656, 392, 668, 404}));
  EXPECT_EQ(EditorCursorRegions(editor.status_top, 668, 404, 2).grip, (EditorRect{1312, 784, 1336, 808}));
}

// Double-click on a slider opens the field for typing a value; the wheel
// over a knob turns that knob without a press first.
TEST(KnobGestures, DoubleClickTypesAndTheWheelTurnsTheKnobUnderIt) {
  struct Step {
    char what;  // 'p'ress, 'd'rag, 'r'elease, 'w'heel (x, y, delta), 't'ime passes (x ms)
    double x;
    double y;
    double delta = 0;
    uint64_t modifiers = 0;
  };
  // Knob rows: Gain and Shape on the first (y 367), Mix on the second (387).
  constexpr double kRow1 = kStripTop + 13, kRow2 = kStripTop + 33;
  // Typing counts knobs from 0 while the calls carry parameter ids from 1, so Mix is 2 in one and
  // 3 in the other. Values in the calls run from 0 to 1: Gain's -6 in -24 .. 12 is 18 / 36 = 0.5,
  // and a drag of 11 points takes it to 0.6. A wheel notch moves Mix by 0.01, or 0.001 with Shift,
  // and moves Shape from Triangle at 0.5 to Sine at 0. Presses 200 ms and one point apart make a
  // double-click; 600 ms or 20 points do not.
  const struct {
    const char* name;
    std::vector<Step> steps;
    int typing;  // the knob whose field is open, -1 for none
    std::string calls;
  } cases[] = {
      {"a double-click on a slider opens its field",
       {{'p', 100, kRow1}, {'r', 100, kRow1}, {'t', 200, 0}, {'p', 101, kRow1}},
       0,
       ""},
      {"presses too far apart in time are two clicks",
       {{'p', 100, kRow1}, {'r', 100, kRow1}, {'t', 600, 0}, {'p', 100, kRow1}},
       -1,
       ""},
      {"or in place", {{'p', 100, kRow1}, {'r', 100, kRow1}, {'p', 120, kRow1}}, -1, ""},
      {"a press that dragged is no first click",
       {{'p', 100, kRow1}, {'d', 111, kRow1}, {'r', 111, kRow1}, {'p', 111, kRow1}},
       -1,
       "b1 p1=0.600000 e1 "},
      {"a double-click on the second row's slider",
       {{'p', 100, kRow2}, {'r', 100, kRow2}, {'p', 100, kRow2}},
       2,
       ""},
      {"a selector steps on each press instead",
       {{'p', 480, kRow1}, {'r', 480, kRow1}, {'p', 480, kRow1}},
       -1,
       "b2 p2=1.000000 e2 b2 p2=1.000000 e2 "},
      {"the wheel over a knob that has no keys turns it",
       {{'w', 100, kRow2, 1}, {'w', 150, kRow2, 1}},
       -1,
       "b3 p3=0.510000 e3 b3 p3=0.520000 e3 "},
      {"with Shift a thousandth", {{'w', 100, kRow2, -1, kModifierShift}}, -1, "b3 p3=0.499000 e3 "},
      {"over the selector one option", {{'w', 400, kRow1, -1}}, -1, "b2 p2=0.000000 e2 "},
      {"the knob under the wheel, not the one with the keys",
       {{'p', 100, kRow1}, {'r', 100, kRow1}, {'w', 100, kRow2, 1}},
       -1,
       "b3 p3=0.510000 e3 "},
      {"the wheel where no knob is changes none", {{'w', 400, kRow2, 1}}, -1, ""},
      {"over the code it scrolls the code", {{'w', 100, 100, -1}}, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quirnel::ScriptProcessor owner;
    ASSERT_FALSE(owner.SetScript(kKnobScript));
    auto frontend = std::make_shared<FakeFrontend>();
    std::string calls;
    tavrok::plugin::EditorParameters edits;
    // Notes a begin or an end as its letter and id. The buffer holds the longest case, a letter,
    // ten digits, a space and the closing zero.
    auto note = [&calls](char method, uint32_t id) {
      char text[16];
      std::snprintf(text, sizeof text, "%c%u ", method, id);
      calls += text;
    };
    edits.begin_edit = [note](uint32_t id) {
      note('b', id);
      return base::Error();
    };
    edits.perform_edit = [&](uint32_t id, double value) {
      // Six fixed decimals turn the value into text that can be compared exactly, so 0.1 steps
      // with rounding error still match the table.
      char text[48];
      std::snprintf(text, sizeof text, "p%u=%.6f ", id, value);
      calls += text;
      return base::Error();
    };
    edits.end_edit = [note](uint32_t id) {
      note('e', id);
      return base::Error();
    };
    ScriptEditor editor(
        &owner, frontend, [] { return base::Error(); }, edits);
    int parent = 0;
    ASSERT_FALSE(editor.Attach("NSView", &parent));
    int64_t now = 1000;
    // Time stands still unless a 't' step moves it, so the outcome does not depend on how fast the
    // test runs. The clock reads the variable by reference and sees those later steps.
    editor.Knobs().SetClock([&now] { return now; });
    // Gives the code pane far more lines than it can show, so a wheel turn that reached it would
    // move the first row.
    editor.Reset(std::string(200, '\n'));
    for (const Step& step : c.steps) {
      switch (step.what) {
        case 'p':
          editor.PointerEvent(frontend->Surface(), kPointerPress, step.x, step.y, step.modifiers);
          break;
        case 'd':
          editor.PointerEvent(frontend->Surface(), kPointerDrag, step.x, step.y, step.modifiers);
          break;
        case 'r':
          editor.PointerEvent(frontend->Surface(), kPointerRelease, step.x, step.y, step.modifiers);
          break;
        case 'w': editor.WheelEvent(frontend->Surface(), step.delta, step.x, step.y, step.modifiers); break;
        case 't': now += static_cast<int64_t>(step.x); break;
        default: FAIL() << step.what;
      }
    }
    const std::vector<KnobView> views = editor.Knobs().Views();
    for (size_t index = 0; index < views.size(); ++index) {
      // With -1 in the table no index matches, so every field must be closed; otherwise exactly
      // the named one is open.
      EXPECT_EQ(views[index].typing, static_cast<int>(index) == c.typing) << index;
    }
    if (c.typing >= 0) {
      // The field opens holding the knob's present value as text, with Gain's unit and one
      // decimal, or Mix's two decimals.
      EXPECT_EQ(views[static_cast<size_t>(c.typing)].text, c.typing == 0 ? "-6.0 dB" : "0.50");
    }
    EXPECT_EQ(calls, c.calls);
    // One notch down over the code scrolls three rows. In the other cases the row must stay 0, so
    // a wheel turn used by a knob does not also scroll. The case is picked by its name, so the two
    // strings must be changed together.
    EXPECT_EQ(editor.row, std::string(c.name) == "over the code it scrolls the code" ? 3 : 0);
  }
}

}  // namespace
}  // namespace quirnel::editor
