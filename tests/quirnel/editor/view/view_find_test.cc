// The find field: the key and pointer sequences that open it, search forward
// and back, replace one match or all, and go to a line, driven through the
// surface as a window system would.
#include <string>
#include <vector>

#include "quirnel/editor/paint/paint_snapshot.h"
#include "view_fake_frontend.h"

namespace quirnel::editor {
namespace {

using testing::AttachedEditor;

// The expected positions are byte offsets into this text. Its lines start at 0, 20, 28 and 42, and
// data, in either case, stands at 0 to 4, 8 to 12, 23 to 27 and 36 to 40.
const std::string kText = "Data := Data * 0.5;\n// data\nTemp := data;\nend;";

// One key as the surface reports it.
struct Stroke {
  uint16_t unit = 0;
  uint64_t modifiers = 0;
  std::string characters;
};
Stroke Ch(char c, uint64_t modifiers = 0) { return {static_cast<uint16_t>(c), modifiers, std::string(1, c)}; }
Stroke Fn(uint16_t unit, uint64_t modifiers = 0) { return {unit, modifiers, {}}; }
// Each byte becomes a stroke of its own, so the text has to be ASCII: a longer UTF-8 sequence
// would be split over several keys.
std::vector<Stroke> Typed(std::string_view text) {
  std::vector<Stroke> out;
  for (char c : text) out.push_back(Ch(c));
  return out;
}
// The left side is taken by value, so adding to kFind or another constant leaves the constant as
// it was.
std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const std::vector<Stroke> kFind = {Ch('f', kModifierCommand)};
const std::vector<Stroke> kReplace = {Ch('h', kModifierControl)};
const std::vector<Stroke> kGoTo = {Ch('g', kModifierControl)};
const std::vector<Stroke> kEnter = {Fn(kKeyReturn)};
const std::vector<Stroke> kShiftEnter = {Fn(kKeyReturn, kModifierShift)};
const std::vector<Stroke> kF3 = {Fn(kKeyF3)};
const std::vector<Stroke> kShiftF3 = {Fn(kKeyF3, kModifierShift)};
const std::vector<Stroke> kTab = {Fn(kKeyTab)};
const std::vector<Stroke> kEscape = {Fn(kKeyEscape)};
const std::vector<Stroke> kBackspace = {Fn(kKeyBackspace)};
const std::vector<Stroke> kReplaceAll = {Fn(kKeyReturn, kModifierCommand)};

class Find : public AttachedEditor {
 protected:
  // Every stroke has to be reported as handled, even one that changes nothing in the draft. A
  // refused key fails the test, but the remaining keys are still sent.
  void Run(const std::vector<Stroke>& keys) {
    for (const Stroke& k : keys) EXPECT_TRUE(editor_.KeyDown(Surface(), k.unit, k.modifiers, k.characters));
  }
};

// Each case starts from kText with the caret at a given offset. In the F3 case the selection goes
// from 0 to 4 after typing, to 8 to 12, to 23 to 27, then back to 8 to 12 with Shift. In the
// single replacement, x is three bytes shorter than data, so the next match moves from 8 to 5.
TEST_F(Find, KeySequences) {
  struct Case {
    const char* name;
    int64_t caret;
    std::vector<Stroke> keys;
    std::string draft;  // empty: kText unchanged
    int64_t anchor, want_caret;
    FindMode mode;
    bool field_focused;
  };
  const std::vector<Case> cases = {
      {"typing selects the first match from the caret", 0, kFind + Typed("data"), "", 0, 4, kFindText, true},
      {"Enter finds the next, ignoring case", 0, kFind + Typed("data") + kEnter, "", 8, 12, kFindText, true},
      {"Shift+Enter finds the previous, wrapping", 0, kFind + Typed("data") + kShiftEnter, "", 36, 40,
       kFindText, true},
      {"F3 and Shift+F3 from the text pane", 0, kFind + Typed("data") + kEscape + kF3 + kF3 + kShiftF3, "", 8,
       12, kFindClosed, false},
      {"a query without a match selects nothing", 3, kFind + Typed("zz"), "", 3, 3, kFindText, true},
      {"Escape closes and gives the keys back", 0, kFind + Typed("d") + kEscape + Typed("X"),
       "Xata := Data * 0.5;\n// data\nTemp := data;\nend;", 1, 1, kFindClosed, false},
      {"replace: Tab to the replacement, Enter replaces and finds the next", 0,
       kReplace + Typed("data") + kTab + Typed("x") + kEnter,
       "x := Data * 0.5;\n// data\nTemp := data;\nend;", 5, 9, kFindReplace, true},
      {"replace all with Command+Enter", 0, kReplace + Typed("data") + kTab + Typed("v") + kReplaceAll,
       "v := v * 0.5;\n// v\nTemp := v;\nend;", 0, 0, kFindReplace, true},
      {"go to line 3", 0, kGoTo + Typed("3") + kEnter, "", 28, 28, kFindClosed, false},
      {"a line past the end goes to the last", 0, kGoTo + Typed("x99") + kEnter, "", 42, 42, kFindClosed,
       false},
      {"reopening selects the old query: typing replaces it", 0,
       kFind + Typed("end") + kEscape + kFind + Typed("temp"), "", 28, 32, kFindText, true},
      {"Backspace edits the query", 0, kFind + Typed("tempx") + kBackspace, "", 28, 32, kFindText, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one editor, so a field that the previous case left open is closed before the
    // draft and caret are set.
    editor_.CloseFind();
    editor_.Reset(kText);
    editor_.caret = editor_.anchor = c.caret;
    editor_.focused = true;
    Run(c.keys);
    EXPECT_EQ(editor_.draft, c.draft.empty() ? kText : c.draft);
    EXPECT_EQ(editor_.anchor, c.anchor);
    EXPECT_EQ(editor_.caret, c.want_caret);
    EXPECT_EQ(editor_.FindField().mode, c.mode);
    EXPECT_EQ(editor_.FindField().focused, c.field_focused);
    // The field and the text pane do not hold the keys together: one is focused exactly when the
    // other is not.
    EXPECT_EQ(editor_.focused, !c.field_focused);
  }
}

TEST_F(Find, ReplaceAllIsOneUndoStepAndSaysHowMany) {
  editor_.Reset(kText);
  editor_.focused = true;
  // DATA finds all four spellings in kText, at 0, 8, 23 and 36, which gives the count in the
  // status.
  Run(kReplace + Typed("DATA") + kTab + Typed("Signal") + kReplaceAll);
  EXPECT_EQ(editor_.draft, "Signal := Signal * 0.5;\n// Signal\nTemp := Signal;\nend;");
  EXPECT_EQ(Surface().status, "Replaced 4");
  Run(kEscape);
  // One Command-Z has to bring all four back; Escape has returned the keys to the text first.
  Run({Ch('z', kModifierCommand)});
  EXPECT_EQ(editor_.draft, kText);
}

TEST_F(Find, ASelectionWithinALineIsTheQueryAndTheMissingQueryShows) {
  editor_.Reset(kText);
  editor_.focused = true;
  editor_.anchor = 29;
  editor_.caret = 33;  // "emp " of "Temp :="
  Run(kFind);
  EXPECT_EQ(editor_.FindField().query, "emp ");
  Run(Typed("zz"));
  EXPECT_TRUE(editor_.FindField().missing);
  // Removing both z's takes away the text that had no match, and the missing mark goes with it.
  Run({Fn(kKeyBackspace), Fn(kKeyBackspace)});
  EXPECT_FALSE(editor_.FindField().missing);
}

TEST_F(Find, PressesMoveTheKeysBetweenTheFieldAndTheText) {
  editor_.Reset(kText);
  editor_.focused = true;
  Run(kReplace + Typed("data"));
  // Box 1 is the replacement, as the q typed after this press shows; box 0 is the query.
  const PaintRect with = FindBox(kFindReplace, 1);
  editor_.PointerEvent(Surface(), kPointerPress, static_cast<double>(with.left + 5), 10, 0);
  editor_.PointerEvent(Surface(), kPointerRelease, static_cast<double>(with.left + 5), 10, 0);
  EXPECT_TRUE(editor_.FindField().focused);
  EXPECT_EQ(editor_.FindField().box, 1);
  Run(Typed("q"));
  EXPECT_EQ(editor_.FindField().replacement, "q");
  // A press in the text pane takes the keys back; the field stays open.
  editor_.PointerEvent(Surface(), kPointerPress, 40, 30, 0);
  editor_.PointerEvent(Surface(), kPointerRelease, 40, 30, 0);
  EXPECT_FALSE(editor_.FindField().focused);
  EXPECT_EQ(editor_.FindField().mode, kFindReplace);
  EXPECT_TRUE(editor_.focused);
  Run(Typed("k"));
  // Typing the query had selected the match at 0 to 4. The k lands after the D, at offset 1, so
  // the press dropped that selection and put the caret there.
  EXPECT_EQ(editor_.draft.substr(0, 2), "Dk") << "typed into the text";
  // The field's box is drawn into the picture.
  const PaintRect query = FindBox(kFindReplace, 0);
  EXPECT_EQ(editor_.Pixels().At(query.left, query.top), kPaneBorder);
  EXPECT_EQ(editor_.Pixels().At(query.left + 1, query.bottom - 2), kPaneWhite);
}

TEST_F(Find, AFailedCompileMovesTheCaretToTheErrorAndMarksIt) {
  // The script declares x but assigns to y, so the compile fails; F9 still counts as handled.
  editor_.Reset("var\n  x : Double;\nbegin\n  y := 1;\nend;");
  editor_.focused = true;
  EXPECT_TRUE(editor_.KeyDown(Surface(), kKeyF9, 0, {}));
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(Surface().status.rfind("[Error] (", 0), 0u) << Surface().status;
  // at throws when there is no underline, where plain indexing would be undefined; the size is
  // asserted before the indexing below.
  EXPECT_EQ(editor_.VisualPosition(editor_.caret).row + 1, editor_.Frame().underlines.at(0).row + 1);
  const EditorFrame frame = editor_.Frame();
  ASSERT_EQ(frame.underlines.size(), 1u);
  EXPECT_EQ(frame.gutter.at(static_cast<size_t>(frame.underlines[0].row)).mark, kMarkError);
  // The gutter row's paper is painted.
  const int64_t y = kTextTop + kCellHeight * frame.underlines[0].row + 1;
  EXPECT_EQ(editor_.Pixels().At(3, y), kErrorPaper);
}

}  // namespace
}  // namespace quirnel::editor
