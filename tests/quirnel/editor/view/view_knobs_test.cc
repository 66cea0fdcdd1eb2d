// The knob strip: pointer and key sequences on the script's parameters end
// at the host as begin / perform / end with the slot's identifier and the
// normalised value, the host's own changes move the strip, and the view
// grows by the strip when a script declares parameters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "framework/process/context.h"
#include "quirnel/editor/paint/glyph_atlas.h"
#include "quirnel/editor/paint/paint_snapshot.h"
#include "view_fake_frontend.h"

namespace quirnel::editor {
namespace {

using testing::FakeFrontend;
using testing::FakeSurface;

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

// One call the host's component handler received.
struct EditCall {
  char method = 0;  // 'b'egin, 'p'erform, 'e'nd
  uint32_t id = 0;
  double value = 0;
};

std::string Describe(const std::vector<EditCall>& calls) {
  std::string out;
  for (const EditCall& call : calls) {
    char line[64];
    if (call.method == 'p') {
      std::snprintf(line, sizeof line, "p%u=%.6f ", call.id, call.value);
    } else {
      std::snprintf(line, sizeof line, "%c%u ", call.method, call.id);
    }
    out.append(line);
  }
  return out;
}

// Strip points of each knob's parts (the strip starts at y 354).
constexpr double kStripTop = 354;
constexpr double kGainRow = kStripTop + 13;  // first row
constexpr double kMixRow = kStripTop + 33;   // second row
constexpr double kGainSlider = 100;
constexpr double kGainValue = 240;
constexpr double kShapeLeft = 380;   // left half of the selector
constexpr double kShapeRight = 480;  // right half

class Knobs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(owner_.SetScript(kKnobScript));
    ASSERT_FALSE(editor_.Attach("NSView", &parent_));
  }

  FakeSurface& Surface() { return frontend_->Surface(); }
  void Press(double x, double y, uint64_t modifiers = 0) {
    editor_.PointerEvent(Surface(), kPointerPress, x, y, modifiers);
  }
  void Drag(double x, double y, uint64_t modifiers = 0) {
    editor_.PointerEvent(Surface(), kPointerDrag, x, y, modifiers);
  }
  void Release(double x, double y) { editor_.PointerEvent(Surface(), kPointerRelease, x, y, 0); }
  bool Type(uint16_t unit, std::string_view characters = "") {
    return editor_.KeyDown(Surface(), unit, 0, characters);
  }
  double Slot(size_t index) { return *owner_.GetParameters()->GetNormalized(KnobId(index)); }
  // As the host's setParamNormalized (automation read back into the
  // controller).
  void HostSets(size_t index, double value) {
    owner_.GetParameters()->GetOk(KnobId(index))->SetNormalized(value);
  }

  tavrok::plugin::EditorParameters Recorder() {
    tavrok::plugin::EditorParameters edits;
    edits.begin_edit = [this](uint32_t id) {
      calls_.push_back({'b', id, 0});
      return base::Error();
    };
    edits.perform_edit = [this](uint32_t id, double value) {
      calls_.push_back({'p', id, value});
      return base::Error();
    };
    edits.end_edit = [this](uint32_t id) {
      calls_.push_back({'e', id, 0});
      return base::Error();
    };
    return edits;
  }

  quirnel::ScriptProcessor owner_;
  std::shared_ptr<FakeFrontend> frontend_ = std::make_shared<FakeFrontend>();
  std::vector<EditCall> calls_;
  std::vector<EditorSize> resize_requests_;
  ScriptEditor editor_{&owner_, frontend_, [] { return base::Error(); }, Recorder(),
                       [this](EditorSize size) {
                         resize_requests_.push_back(size);
                         return base::Error();
                       }};
  int parent_ = 0;
};

TEST_F(Knobs, TheViewGrowsByTheStripAndShrinksWithoutParameters) {
  EXPECT_EQ(KnobStripHeight(0), 0);
  EXPECT_EQ(KnobStripHeight(3), 46) << "two rows of two";
  EXPECT_EQ(KnobStripHeight(3, 3), 26) << "one row of three";
  EXPECT_EQ(KnobStripHeight(3, 1), 66);
  EXPECT_EQ(KnobColumns(568), 2);
  EXPECT_EQ(KnobColumns(900), 3);
  EXPECT_EQ(KnobColumns(400), 1);
  EXPECT_EQ(editor_.InitialSize(), (EditorSize{568, 400}));
  EXPECT_EQ(frontend_->views.back()->height, 400) << "the host view opens with the strip";
  EXPECT_EQ(Surface().width, 568);
  EXPECT_EQ(Surface().height, 400);
  EXPECT_EQ(Surface().pixel_bytes, size_t{568} * 400 * 4);
  EXPECT_EQ(editor_.ConstrainSize({568, 100}), (EditorSize{568, 240 + 46}))
      << "the strip adds to the minimum";

  // A script without parameters, compiled in the editor: the strip goes,
  // the host is asked for the smaller size and the view follows.
  editor_.Reset("procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;\n");
  editor_.Compile();
  EXPECT_EQ(resize_requests_, (std::vector<EditorSize>{{568, 354}}));
  EXPECT_EQ(frontend_->views.back()->height, 354);
  EXPECT_EQ(Surface().height, 354);
  EXPECT_EQ(Surface().pixel_bytes, kEditorPixelBytes) << "the code editor's picture alone";

  // A script installed elsewhere (the host's state) brings it back at the tick.
  ASSERT_FALSE(owner_.SetScript(kKnobScript));
  frontend_->Tick();
  EXPECT_EQ(resize_requests_.back(), (EditorSize{568, 400}));
  EXPECT_EQ(Surface().height, 400);
}

TEST_F(Knobs, ResizingThroughTheHostReflowsCodeStripAndStatusPane) {
  editor_.Reset(std::string(200, 'x') + "\n" + std::string(kKnobScript));
  const auto widest_column = [&] {
    int64_t widest = 0;
    for (const EditorGlyph& g : editor_.Frame().glyphs) widest = std::max(widest, g.column);
    return widest;
  };
  EXPECT_EQ(widest_column(), 46) << "47 columns at the initial width";
  const size_t rows_before = static_cast<size_t>(editor_.VisibleRows());

  // Wider and taller: more columns and rows, the strip in three columns
  // (one row), the status pane and the scroll bar at the new edges.
  ASSERT_FALSE(editor_.Resize({900, 700}));
  EXPECT_EQ(editor_.layout, (EditorLayout{900, 700 - 26}));
  EXPECT_EQ(widest_column(), (900 - 19 - 33 + 10) / 11 - 1);
  EXPECT_EQ(static_cast<size_t>(editor_.VisibleRows()), rows_before) << "the splitter stays where it was";
  EXPECT_EQ(frontend_->views.back()->width, 900);
  EXPECT_EQ(frontend_->views.back()->height, 700);
  ASSERT_EQ(Surface().width, 900);
  ASSERT_EQ(Surface().height, 700);
  const RgbaImage& wide = editor_.Pixels();
  EXPECT_EQ(wide.At(900 - 19 + 8, 28 + 8), kPaneWhite) << "the up arrow's box at the right edge";
  EXPECT_EQ(wide.At(900 - 19, 28), kPaneBorder);
  EXPECT_EQ(wide.At(0, 674), kPaneBorder) << "the strip's top line below the code editor";
  // The third knob now sits beside the second.
  EXPECT_EQ(KnobPlaceOf(2, 3).row.left, 568);
  Press(568 + kGainSlider, 674 + 13);
  Drag(568 + kGainSlider + 11, 674 + 13);
  Release(0, 0);
  EXPECT_EQ(Describe(calls_), "b3 p3=0.600000 e3 ");

  // The splitter can go down to the new bottom.
  editor_.PointerEvent(Surface(), kPointerPress, 100, static_cast<double>(editor_.status_top) - 1, 0);
  editor_.PointerEvent(Surface(), kPointerDrag, 100, 2000, 0);
  Release(100, 2000);
  EXPECT_EQ(editor_.status_top, 674 - 21);

  // Smaller again: the splitter comes back into the smaller range, the strip
  // takes one column.
  ASSERT_FALSE(editor_.Resize({400, 306}));
  EXPECT_EQ(editor_.layout, (EditorLayout{400, 240}));
  EXPECT_EQ(editor_.status_top, 240 - 21);
  EXPECT_EQ(Surface().height, 306);
}

TEST_F(Knobs, PointerSequencesReachTheHostAsOneGestureEach) {
  struct Step {
    ScriptPointerKind kind;
    double x;
    double y;
    uint64_t modifiers = 0;
  };
  struct GestureCase {
    const char* name;
    double before;  // of knob `index`, set by the host first
    size_t index;
    std::vector<Step> steps;
    std::string calls;
    double after;
  };
  // Gain: -24..12 dB, default -6 (0.5); its slider is 110 points wide, the
  // whole range. Shape: three options, Triangle (0.5) by default.
  const GestureCase cases[] = {
      {"a drag follows the pointer",
       0.5,
       0,
       {{kPointerPress, kGainSlider, kGainRow},
        {kPointerDrag, kGainSlider + 11, kGainRow},
        {kPointerDrag, kGainSlider + 22, kGainRow + 9},
        {kPointerRelease, kGainSlider + 22, kGainRow + 9}},
       "b1 p1=0.600000 p1=0.700000 e1 ",
       0.7},
      {"Shift makes the drag fine",
       0.5,
       0,
       {{kPointerPress, kGainSlider, kGainRow, kModifierShift},
        {kPointerDrag, kGainSlider + 22, kGainRow, kModifierShift},
        {kPointerRelease, kGainSlider + 22, kGainRow}},
       "b1 p1=0.520000 e1 ",
       0.52},
      {"Shift pressed midway goes on from where the value is",
       0.5,
       0,
       {{kPointerPress, kGainSlider, kGainRow},
        {kPointerDrag, kGainSlider + 11, kGainRow},
        {kPointerDrag, kGainSlider + 11, kGainRow, kModifierShift},
        {kPointerDrag, kGainSlider + 22, kGainRow, kModifierShift},
        {kPointerRelease, kGainSlider + 22, kGainRow}},
       "b1 p1=0.600000 p1=0.610000 e1 ",
       0.61},
      {"a drag stops at the range's ends",
       0.5,
       0,
       {{kPointerPress, kGainSlider, kGainRow},
        {kPointerDrag, kGainSlider + 200, kGainRow},
        {kPointerDrag, kGainSlider + 300, kGainRow},
        {kPointerRelease, 0, 0}},
       "b1 p1=1.000000 e1 ",
       1.0},
      {"a click that does not move tells the host nothing",
       0.5,
       0,
       {{kPointerPress, kGainSlider, kGainRow}, {kPointerRelease, kGainSlider, kGainRow}},
       "",
       0.5},
      {"Control+click resets to the default",
       0.9,
       0,
       {{kPointerPress, kGainSlider + 50, kGainRow, kModifierControl}, {kPointerRelease, 0, 0}},
       "b1 p1=0.500000 e1 ",
       0.5},
      {"the selector's right half picks the next option",
       0.5,
       1,
       {{kPointerPress, kShapeRight, kGainRow}, {kPointerRelease, kShapeRight, kGainRow}},
       "b2 p2=1.000000 e2 ",
       1.0},
      {"and its left half the previous one",
       0.5,
       1,
       {{kPointerPress, kShapeLeft, kGainRow}},
       "b2 p2=0.000000 e2 ",
       0.0},
      {"Control+click on the selector resets it",
       0.0,
       1,
       {{kPointerPress, kShapeLeft, kGainRow, kModifierControl}},
       "b2 p2=0.500000 e2 ",
       0.5},
      {"a press on the name only takes the keys",
       0.5,
       0,
       {{kPointerPress, 20, kGainRow}, {kPointerDrag, 90, kGainRow}},
       "",
       0.5},
      {"a drag that began in the code pane does not reach the strip",
       0.5,
       0,
       {{kPointerPress, 100, 100}, {kPointerDrag, 100, kGainRow}, {kPointerRelease, 100, kGainRow}},
       "",
       0.5},
  };
  for (const GestureCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostSets(c.index, c.before);
    calls_.clear();
    for (const Step& step : c.steps)
      editor_.PointerEvent(Surface(), step.kind, step.x, step.y, step.modifiers);
    EXPECT_EQ(Describe(calls_), c.calls);
    EXPECT_NEAR(Slot(c.index), c.after, 1e-12) << "the slot holds what the host was told";
    Release(0, 0);
    editor_.Knobs();
  }
}

TEST_F(Knobs, AValueTypedInTheFieldIsReadLikeTheHostsText) {
  struct TypingCase {
    const char* name;
    bool by_return;  // opened with Return on the focused knob, else by a click on the value
    std::string typed;
    uint16_t finish;
    std::string calls;
    double after;
    std::string status_start;
  };
  const TypingCase cases[] = {
      {"a number", false, "3", kKeyReturn, "b1 p1=0.750000 e1 ", 0.75, ""},
      {"a number with its unit", true, "-12 dB", kKeyReturn, "b1 p1=0.333333 e1 ", 1.0 / 3, ""},
      {"Enter takes it too", false, "12", kKeyEnter, "b1 p1=1.000000 e1 ", 1.0, ""},
      {"Escape drops it", false, "3", kKeyEscape, "", 0.5, ""},
      {"a text that does not read keeps the value", false, "loud", kKeyReturn, "", 0.5, "\"loud\""},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostSets(0, 0.5);
    calls_.clear();
    if (c.by_return) {
      Press(kGainSlider, kGainRow);
      Release(kGainSlider, kGainRow);
      ASSERT_TRUE(Type(kKeyReturn));
    } else {
      Press(kGainValue, kGainRow);
    }
    ASSERT_TRUE(editor_.Knobs().Views().at(0).typing);
    EXPECT_EQ(editor_.Knobs().Views().at(0).text, "-6.0 dB") << "the field starts with the value's text";
    EXPECT_FALSE(editor_.focused) << "the keys go to the field, not the code";
    for (char ch : c.typed) ASSERT_TRUE(Type(static_cast<uint16_t>(ch), std::string(1, ch)));
    EXPECT_EQ(editor_.Knobs().Views().at(0).text, c.typed) << "the first key replaces the text";
    ASSERT_TRUE(Type(c.finish));
    EXPECT_FALSE(editor_.Knobs().Views().at(0).typing);
    EXPECT_EQ(Describe(calls_), c.calls);
    EXPECT_NEAR(Slot(0), c.after, 1e-12);
    if (!c.status_start.empty()) {
      EXPECT_NE(editor_.Frame().status.find(c.status_start), std::string::npos) << editor_.Frame().status;
    }
  }
  // Backspace edits the field; a press in the code pane drops it and gives
  // the keys back to the text.
  calls_.clear();
  Press(kGainValue, kGainRow);
  ASSERT_TRUE(Type(kKeyBackspace));
  EXPECT_EQ(editor_.Knobs().Views().at(0).text, "");
  Type('7', "7");
  Type('1', "1");
  Type(kKeyBackspace);
  EXPECT_EQ(editor_.Knobs().Views().at(0).text, "7");
  Press(100, 100);
  EXPECT_FALSE(editor_.Knobs().Views().at(0).typing);
  EXPECT_FALSE(editor_.Knobs().HasKeys());
  EXPECT_TRUE(editor_.focused);
  EXPECT_EQ(Describe(calls_), "");
}

TEST_F(Knobs, TheWheelStepsTheKnobThatHasTheKeys) {
  HostSets(2, 0.5);
  Press(kGainSlider, kMixRow);  // Mix, continuous: a hundredth per step
  Release(kGainSlider, kMixRow);
  editor_.WheelEvent(Surface(), 1);
  editor_.WheelEvent(Surface(), -2);
  editor_.WheelEvent(Surface(), -1);
  EXPECT_EQ(Describe(calls_), "b3 p3=0.510000 e3 b3 p3=0.500000 e3 b3 p3=0.490000 e3 ");
  calls_.clear();
  Press(kShapeLeft, kGainRow);  // Shape: one option per step (the press itself steps back)
  editor_.WheelEvent(Surface(), 1);
  editor_.WheelEvent(Surface(), 1);
  editor_.WheelEvent(Surface(), 1);
  EXPECT_EQ(Describe(calls_), "b2 p2=0.000000 e2 b2 p2=0.500000 e2 b2 p2=1.000000 e2 ")
      << "the last step is at the end already";
  // Without a knob the wheel scrolls the code as before.
  Press(100, 100);
  calls_.clear();
  editor_.WheelEvent(Surface(), 1);
  EXPECT_EQ(Describe(calls_), "");
}

TEST_F(Knobs, TheHostsChangesMoveTheStrip) {
  EXPECT_EQ(editor_.Knobs().Views().at(0).text, "-6.0 dB");
  const int presents = Surface().presents;
  frontend_->Tick();
  EXPECT_EQ(Surface().presents, presents) << "nothing moved, nothing drawn";
  HostSets(0, 0.75);
  HostSets(1, 1.0);
  frontend_->Tick();
  EXPECT_EQ(Surface().presents, presents + 1);
  const std::vector<KnobView> views = editor_.Knobs().Views();
  EXPECT_EQ(views.at(0).text, "3.0 dB");
  EXPECT_EQ(views.at(1).text, "Square");
  EXPECT_EQ(views.at(2).name, "Mix");
  EXPECT_TRUE(calls_.empty()) << "the host's own changes are not echoed back";
  // The slider's fill reaches three quarters of its track.
  const RgbaImage& picture = editor_.Pixels();
  const auto fill_right = static_cast<int64_t>(kKnobSliderLeft + 1 + std::lround(0.75 * 108));
  EXPECT_NE(picture.At(fill_right - 3, 367), kPaneWhite);
  EXPECT_EQ(picture.At(fill_right + 4, 367), kPaneWhite);
}

TEST_F(Knobs, TheStripIsDrawnBelowTheUnchangedCodeEditor) {
  // The code editor's part is the picture it was without the strip.
  RgbaImage alone;
  PaintScriptFrame(alone, editor_.draft, editor_.Frame());
  const RgbaImage& picture = editor_.Pixels();
  ASSERT_EQ(picture.height, 400);
  EXPECT_EQ(picture.At(3, 200), alone.At(3, 200));
  EXPECT_EQ(picture.At(0, 354), kPaneBorder) << "the strip's top line";
  EXPECT_EQ(picture.At(300, 380), kPaneGray) << "between the rows' parts";
  // Each slider is framed; the focused one in the selection blue.
  EXPECT_EQ(picture.At(kKnobSliderLeft, 354 + 6 + 4), kPaneBorder);
  Press(kGainSlider, kGainRow);
  EXPECT_EQ(editor_.Pixels().At(kKnobSliderLeft, 354 + 6 + 4), (PaintColor{51, 153, 255}));
  // Names and values are inked.
  auto inked = [&](const PaintRect& r) {
    for (int64_t y = r.top; y < r.bottom; ++y) {
      for (int64_t x = r.left; x < r.right; ++x) {
        if (editor_.Pixels().At(x, y + 354).r < 100) return true;
      }
    }
    return false;
  };
  // QUIRNEL_KNOB_PICTURE=FILE writes the picture as raw RGBA bytes (width
  // and height in the test's output) for a look at the strip.
  if (const char* path = std::getenv("QUIRNEL_KNOB_PICTURE")) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(editor_.Pixels().pixels.data()),
               static_cast<std::streamsize>(editor_.Pixels().pixels.size()));
    std::printf("%lld x %lld\n", static_cast<long long>(editor_.Pixels().width),
                static_cast<long long>(editor_.Pixels().height));
  }
  EXPECT_TRUE(inked(KnobPlaceOf(0).name));
  EXPECT_TRUE(inked(KnobPlaceOf(0).value));
  EXPECT_TRUE(inked(KnobPlaceOf(1).slider)) << "the selector's option";
}

// The watch list: toggled from the toolbar, it shows the globals as the
// audio thread left them and follows them at the tick.
TEST(WatchList, ShowsTheValuesTheAudioThreadWrote) {
  quirnel::ScriptProcessor owner;
  ASSERT_FALSE(
      owner.SetScript("var Count : Integer; Level : Double; Trail : array[0..3] of Double;\n"
                      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
                      "begin\n  Count := Count + 1; Level := Data; Trail[0] := Count / 2;\nend;\n"));
  auto frontend = std::make_shared<FakeFrontend>();
  frontend->native_widgets = false;
  ScriptEditor editor(&owner, frontend, [] { return base::Error(); });
  int parent = 0;
  ASSERT_FALSE(editor.Attach("NSView", &parent));
  const RgbaImage hidden = editor.Pixels();

  // The Watch button of the drawn toolbar.
  const PaintRect watch = kToolbarButtons[kToolbarWatch].rect;
  editor.PointerEvent(frontend->Surface(), kPointerPress, static_cast<double>(watch.left + 5), 10, 0);
  editor.PointerEvent(frontend->Surface(), kPointerRelease, static_cast<double>(watch.left + 5), 10, 0);
  ASSERT_TRUE(editor.WatchShown());
  EXPECT_TRUE(editor.Watched().empty()) << "no block has run";
  EXPECT_NE(editor.Pixels().At(kTextPaneRight - 100, 60), hidden.At(kTextPaneRight - 100, 60))
      << "the pane covers the right of the text pane";

  // The audio thread runs a block; the tick shows what it left.
  tavrok::process::Context context(tavrok::process::Capacities::ForMaxBlockSize(512));
  std::vector<float> left(8, 0.5f), right(8, 0.5f), out_left(8), out_right(8);
  context.input.Append(left);
  context.input.Append(right);
  context.output.Append(out_left);
  context.output.Append(out_right);
  context.SetNumSamples(8);
  owner.ProcessAudio(context);
  const int presents = frontend->Surface().presents;
  frontend->Tick();
  EXPECT_EQ(frontend->Surface().presents, presents + 1);
  const std::vector<quirnel::WatchValue> expected = {
      {"count", 16, false, true}, {"level", 0.5, false, false}, {"trail", 8, true, false}};
  EXPECT_EQ(editor.Watched(), expected);
  frontend->Tick();
  EXPECT_EQ(frontend->Surface().presents, presents + 1) << "nothing new, nothing drawn";

  editor.Toolbar(kToolbarWatch);
  EXPECT_FALSE(editor.WatchShown());
  EXPECT_EQ(editor.Pixels().At(kTextPaneRight - 100, 60), hidden.At(kTextPaneRight - 100, 60));
}

}  // namespace
}  // namespace quirnel::editor
