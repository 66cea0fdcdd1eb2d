// Undo and redo as a user meets them: keys and clicks through the surface,
// then undo and redo keys, with the text, caret and selection after each;
// whole-draft replacements (Load Script, a state loaded by the host, the
// editor attached again) taken back; the history's bound and the draft limit.
#include <string>
#include <vector>

#include "view_fake_frontend.h"
#include "view_scratch_directory.h"

namespace quirnel::editor {
namespace {

using testing::AttachedEditor;

// One key (or a press and release in the text pane) as the surface reports it.
struct Input {
  uint16_t unit = 0;
  uint64_t modifiers = 0;
  std::string characters;
  // Chooses how the entry is replayed: a click uses the row and column, a key uses the fields
  // above them.
  bool click = false;
  int64_t row = 0;
  int64_t column = 0;
};
using Inputs = std::vector<Input>;

Inputs operator+(Inputs a, const Inputs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Lets a table say 5 * Key(kKeyBackspace). A count of zero gives no keys.
Inputs operator*(int times, const Inputs& each) {
  Inputs all;
  for (int i = 0; i < times; ++i) all = all + each;
  return all;
}

// One key per byte of ASCII `text`, as a keyboard types it; a line feed is
// the Return key.
Inputs Typed(std::string_view text) {
  Inputs keys;
  for (char c : text) {
    if (c == '\n') {
      keys.push_back({kKeyReturn, 0, "\r"});
    } else {
      // The byte serves both as the key's unit and as its text. This holds for ASCII only, since a
      // longer character would be split into separate keys.
      keys.push_back({static_cast<uint16_t>(c), 0, std::string(1, c)});
    }
  }
  return keys;
}
Inputs Key(uint16_t unit, uint64_t modifiers = 0, std::string characters = {}) {
  return {{unit, modifiers, std::move(characters)}};
}
// A click on the character boundary at a row and visual column of the
// unscrolled text pane.
Inputs ClickAt(int64_t row, int64_t column) {
  Input press;
  press.click = true;
  press.row = row;
  press.column = column;
  return {press};
}

// These are ordinary key inputs and go through KeyDown like the rest, so undo is tested by way of
// the keyboard and not by calling the history.
const Inputs kUndo = Key('z', kModifierCommand, "z");
const Inputs kRedo = Key('Z', kModifierCommand | kModifierShift, "Z");

// The draft with its caret and selection anchor.
struct Shown {
  std::string text;
  // Caret and anchor are offsets into the text, and the selection lies between them. In "abcdef"
  // with caret 3 and anchor 1 the selection is "bc"; equal values mean that nothing is selected.
  int64_t caret = 0;
  int64_t anchor = 0;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << '"' << s.text << "\" caret " << s.caret << " anchor " << s.anchor;
}
bool operator==(const Shown& a, const Shown& b) {
  return a.text == b.text && a.caret == b.caret && a.anchor == b.anchor;
}

class Undo : public AttachedEditor {
 protected:
  // A fresh draft with the caret and anchor, focused and with no history.
  void Start(const Shown& s) {
    // The order matters: the caret is moved away from the anchor after the text is in, and the
    // history is cleared last so that nothing done here can be undone.
    Edit(s.text, s.anchor);
    editor_.caret = s.caret;
    editor_.history.Clear();
  }
  void Run(const Inputs& all) {
    for (const Input& in : all) {
      if (in.click) {
        // The left edge of the cell is the boundary before that column, and one point below the
        // row's top is safely inside the row.
        const double x = static_cast<double>(kTextLeft + in.column * kCellWidth);
        const double y = static_cast<double>(kTextTop + in.row * kCellHeight + 1);
        editor_.PointerEvent(Surface(), kPointerPress, x, y, 0);
        editor_.PointerEvent(Surface(), kPointerRelease, x, y, 0);
      } else {
        // The editor must report the key as taken even when it changes nothing, such as an undo
        // with an empty history.
        EXPECT_TRUE(editor_.KeyDown(Surface(), in.unit, in.modifiers, in.characters)) << "key " << in.unit;
      }
    }
  }
  Shown Now() const { return {editor_.draft, editor_.caret, editor_.anchor}; }
  // Whether the caret's row and column lie in the visible part of the pane.
  bool CaretVisible() const {
    // Both ranges exclude their end: with the first row at 10 and 20 rows visible, rows 10 to 29
    // count as visible.
    VisualPoint at = editor_.VisualPosition(editor_.caret);
    return at.row >= editor_.row && at.row < editor_.row + editor_.VisibleRows() &&
           at.column >= editor_.column && at.column < editor_.column + kVisibleColumns;
  }
};

TEST_F(Undo, StepsMergeAndCloseByTheKeysAlone) {
  struct Then {
    Inputs keys;
    Shown want;
  };
  // The edits run once, then the steps run one after another on the same editor, so each expected
  // state builds on the one before it.
  struct HistoryCase {
    const char* name;
    Shown start;
    Inputs edits;
    std::vector<Then> steps;
  };
  // A space or a punctuation mark joins the open step and closes it. In "x:=1;" the steps are
  // "x:", "=" and "1;", so undo passes through "x:=" and "x:" to the empty draft. An undo also
  // restores the caret and anchor from before the step, so a replaced selection is selected again,
  // while a redo puts the caret after the text it restores. Typing "bb" into "abc" at 1 checks
  // that the place is remembered, because comparing "abbbc" with "abc" could not tell where the
  // new letters went.
  const std::vector<HistoryCase> cases = {
      {"typed word characters are one step",
       {"", 0, 0},
       Typed("hello"),
       {{kUndo, {"", 0, 0}}, {kRedo, {"hello", 5, 5}}, {kRedo, {"hello", 5, 5}}}},
      {"a space ends the step it joins",
       {"", 0, 0},
       Typed("hello world"),
       {{kUndo, {"hello ", 6, 6}},
        {kUndo, {"", 0, 0}},
        {kUndo, {"", 0, 0}},
        {kRedo, {"hello ", 6, 6}},
        {kRedo, {"hello world", 11, 11}}}},
      {"punctuation ends the step",
       {"", 0, 0},
       Typed("x:=1;"),
       {{kUndo, {"x:=", 3, 3}}, {kUndo, {"x:", 2, 2}}, {kUndo, {"", 0, 0}}}},
      {"a caret move ends the step",
       {"", 0, 0},
       Typed("ab") + Key(kKeyLeftArrow) + Key(kKeyRightArrow) + Typed("cd"),
       {{kUndo, {"ab", 2, 2}}, {kUndo, {"", 0, 0}}}},
      {"a click ends the step, even where the caret is",
       {"", 0, 0},
       Typed("ab") + ClickAt(0, 2) + Typed("cd"),
       {{kUndo, {"ab", 2, 2}}, {kUndo, {"", 0, 0}}}},
      {"select all ends the step",
       {"", 0, 0},
       Typed("ab") + Key('a', kModifierCommand, "a") + Key(kKeyRightArrow) + Typed("cd"),
       {{kUndo, {"ab", 2, 2}}, {kUndo, {"", 0, 0}}}},
      {"a change of kind ends the step",
       {"", 0, 0},
       Typed("abc") + 2 * Key(kKeyBackspace) + Typed("x"),
       {{kUndo, {"a", 1, 1}}, {kUndo, {"abc", 3, 3}}, {kUndo, {"", 0, 0}}}},
      {"backspaces one after another are one step",
       {"hello world", 11, 11},
       5 * Key(kKeyBackspace),
       {{kUndo, {"hello world", 11, 11}}, {kRedo, {"hello ", 6, 6}}}},
      {"deletes one after another are one step",
       {"hello world", 0, 0},
       6 * Key(kKeyForwardDelete),
       {{kUndo, {"hello world", 0, 0}}, {kRedo, {"world", 0, 0}}}},
      {"backspace and delete at one place are one step",
       {"abcd", 2, 2},
       Key(kKeyBackspace) + Key(kKeyForwardDelete),
       {{kUndo, {"abcd", 2, 2}}}},
      {"option-backspace words join too",
       {"foo bar baz", 11, 11},
       2 * Key(kKeyBackspace, kModifierOption),
       {{kUndo, {"foo bar baz", 11, 11}}, {kRedo, {"foo ", 4, 4}}}},
      {"a deleted selection is a step of its own",
       {"abcdef", 3, 1},
       2 * Key(kKeyBackspace),
       {{kUndo, {"adef", 1, 1}}, {kUndo, {"abcdef", 3, 1}}, {kRedo, {"adef", 1, 1}}}},
      {"typing over a selection brings the selection back",
       {"abc def", 7, 4},
       Typed("xyz"),
       {{kUndo, {"abc def", 7, 4}}, {kRedo, {"abc xyz", 7, 7}}}},
      {"Return with its indentation is one step",
       {"  begin", 7, 7},
       Key(kKeyReturn) + Typed("x"),
       {{kUndo, {"  begin\n  ", 10, 10}}, {kUndo, {"  begin", 7, 7}}}},
      {"each Tab is one step",
       {"", 0, 0},
       Typed("a") + 2 * Key(kKeyTab),
       {{kUndo, {"a\t", 2, 2}}, {kUndo, {"a", 1, 1}}, {kUndo, {"", 0, 0}}}},
      {"typed text like its neighbours stays where it was typed",
       {"abc", 1, 1},
       Typed("bb"),
       {{kUndo, {"abc", 1, 1}}, {kRedo, {"abbbc", 3, 3}}}},
      {"a new edit drops the redo steps",
       {"", 0, 0},
       Typed("ab cd"),
       {{kUndo, {"ab ", 3, 3}},
        {Typed("x"), {"ab x", 4, 4}},
        {kRedo, {"ab x", 4, 4}},
        {kUndo, {"ab ", 3, 3}},
        {kUndo, {"", 0, 0}}}},
      {"nothing to take back changes nothing",
       {"abc", 1, 1},
       {},
       {{kUndo, {"abc", 1, 1}}, {kRedo, {"abc", 1, 1}}}},
      {"a caret moved after the step comes back with the undo",
       {"", 0, 0},
       Typed("ab") + Key(kKeyHome),
       {{kUndo, {"", 0, 0}}, {kRedo, {"ab", 2, 2}}}},
      {"compiling leaves the step open where the caret stays",
       {"", 0, 0},
       Typed("var") + Key(kKeyF9) + Typed("cd"),
       {{kUndo, {"", 0, 0}}}},
      {"a failed compile moves the caret to the error and ends the step",
       {"", 0, 0},
       Typed("ab") + Key(kKeyF9) + Typed("cd"),
       {{kUndo, {"ab", 0, 0}}, {kUndo, {"", 0, 0}}}},
      {"Control for Command",
       {"", 0, 0},
       Typed("ab"),
       {{Key('z', kModifierControl, "z"), {"", 0, 0}},
        {Key('z', kModifierControl | kModifierShift, "Z"), {"ab", 2, 2}}}},
      {"the upper-case unit without Shift undoes",
       {"", 0, 0},
       Typed("ab"),
       {{Key('Z', kModifierCommand, "Z"), {"", 0, 0}}}},
      {"the Undo and Redo keys",
       {"", 0, 0},
       Typed("ab"),
       {{Key(kKeyUndo, 0, "\xEF\x9D\x83"), {"", 0, 0}}, {Key(kKeyRedo, 0, "\xEF\x9D\x82"), {"ab", 2, 2}}}},
  };
  for (const HistoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.start);
    ::testing::internal::CaptureStderr();
    Run(c.edits);
    // Some edits compile and leave a message. The status is taken after them, so that only what
    // undo and redo add would show as a difference.
    const std::string said = Surface().status;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      Run(c.steps[i].keys);
      EXPECT_EQ(Now(), c.steps[i].want) << "after step " << i;
      EXPECT_TRUE(CaretVisible()) << "after step " << i;
    }
    // Reading the output also ends the capture, which has to happen before the next case starts a
    // new one.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing is logged";
    EXPECT_EQ(Surface().status, said) << "the status line says nothing new";
  }
}

TEST_F(Undo, KeysNeedTheTextPanesFocus) {
  Start({"", 0, 0});
  Run(Typed("ab"));
  // False from KeyDown means the key was not taken, so the host can use it. The draft must be
  // unchanged as well.
  editor_.focused = false;
  EXPECT_FALSE(editor_.KeyDown(Surface(), 'z', kModifierCommand, "z")) << "the host may have its own undo";
  EXPECT_EQ(editor_.draft, "ab");
  frontend_->Click(kToolbarLoad);
  // Focus is given back by hand so that the open file panel is the one reason left for refusing
  // the key.
  editor_.focused = true;
  EXPECT_FALSE(editor_.KeyDown(Surface(), 'z', kModifierCommand, "z")) << "a file panel is open";
  EXPECT_EQ(editor_.draft, "ab");
}

TEST_F(Undo, TheCaretIsScrolledIntoView) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line\n";
  const auto end = static_cast<int64_t>(text.size());
  // Sixty lines of five bytes make 300, so the caret starts at offset 300 on the empty row after
  // the last line.
  Start({text, end, end});
  editor_.ShowCaret();
  Run(Typed("end"));
  Run(Key(kKeyHome, kModifierCommand));
  // Makes sure the view really has left the caret's place; without that, the visibility check
  // after the undo would prove nothing.
  ASSERT_EQ(editor_.row, 0);
  Run(kUndo);
  EXPECT_EQ(editor_.caret, end);
  EXPECT_TRUE(CaretVisible());
  EXPECT_GT(editor_.row, 0);

  // A long line scrolls sideways too.
  Start({std::string(200, 'a'), 0, 0});
  // End, one letter and Home leave a step at column 200 with the view back at column 0, so the
  // undo has to scroll sideways.
  Run(Key(kKeyEnd) + Typed("b") + Key(kKeyHome));
  ASSERT_EQ(editor_.column, 0);
  Run(kUndo);
  EXPECT_TRUE(CaretVisible());
  EXPECT_GT(editor_.column, 0);
}

TEST_F(Undo, CutAndPasteAreOneStepEach) {
  Start({"one two", 7, 4});
  frontend_->board.contents = "PASTE";
  Run(Key('v', kModifierCommand, "v"));
  // The paste replaces "two" from offset 4, and its five letters put the caret at 9.
  EXPECT_EQ(Now(), (Shown{"one PASTE", 9, 9}));
  Run(Key('a', kModifierCommand, "a") + Key('x', kModifierCommand, "x"));
  EXPECT_EQ(Now(), (Shown{"", 0, 0}));
  Run(kUndo);
  // The cut was made with everything selected, so its undo brings back the text and that
  // selection, from 0 to 9.
  EXPECT_EQ(Now(), (Shown{"one PASTE", 9, 0}));
  Run(kUndo);
  EXPECT_EQ(Now(), (Shown{"one two", 7, 4}));
  Run(kRedo + kRedo);
  EXPECT_EQ(Now(), (Shown{"", 0, 0}));
  EXPECT_EQ(frontend_->board.contents, "one PASTE") << "undo leaves the clipboard alone";
}

TEST_F(Undo, LoadScriptIsOneStepThatBringsTheDraftBack) {
  testing::ScratchDirectory dir;
  const std::string path = dir.File("Loaded.qnl");
  testing::Write(path, "loaded\r\ntext", 0644);
  Start({"", 0, 0});
  // The arrow key leaves the caret at 3, inside "mine", so that the undo of the load can be told
  // from one that puts the caret at the end.
  Run(Typed("mine") + Key(kKeyLeftArrow));
  frontend_->Click(kToolbarLoad);
  Picker().Choose(path);
  // The file's carriage return and line feed become a single line feed, and the caret goes to the
  // start.
  EXPECT_EQ(Now(), (Shown{"loaded\ntext", 0, 0}));
  // Undo keys are refused without focus, so it is set here before they are sent.
  editor_.focused = true;
  Run(kUndo);
  EXPECT_EQ(Now(), (Shown{"mine", 3, 3})) << "the caret as it was before the load";
  Run(kUndo);
  EXPECT_EQ(Now(), (Shown{"", 0, 0}));
  Run(kRedo + kRedo);
  EXPECT_EQ(Now(), (Shown{"loaded\ntext", 0, 0}));
  EXPECT_EQ(Surface().status, "");
}

TEST_F(Undo, AStateTheHostLoadsIsOneStepAndCompilingIsNone) {
  const std::string script = "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;";
  Start({"", 0, 0});
  Run(Typed(script));
  // The typed steps are counted before compiling, because the tick after it is where the editor
  // picks up a script that changed in the processor. A compiled script equal to the draft must not
  // be recorded there.
  const size_t typed_steps = editor_.history.UndoSteps();
  Run(Key(kKeyF9));
  ASSERT_EQ(Surface().status, kCompiledStatus);
  frontend_->Tick();
  EXPECT_EQ(editor_.history.UndoSteps(), typed_steps) << "the compiled draft is no new step";
  EXPECT_EQ(editor_.draft, script);

  // The two slashes make the draft differ from the compiled script, so the undo must bring back
  // the unsaved edit and not just the last script that compiled.
  Run(Typed("//"));
  LoadState("procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := 0;\nend;");
  frontend_->Tick();
  ASSERT_NE(editor_.draft.find("Data := 0;"), std::string::npos);
  Run(kUndo);
  // Two past the script's length is the end of the added slashes, where the caret stood before the
  // state was loaded.
  const auto edited = static_cast<int64_t>(script.size()) + 2;
  EXPECT_EQ(Now(), (Shown{script + "//", edited, edited}));
  Run(kRedo);
  EXPECT_NE(editor_.draft.find("Data := 0;"), std::string::npos);
  EXPECT_EQ(editor_.caret, 0);
}

TEST_F(Undo, AttachingAgainIsOneStepOnceTheDraftWasEdited) {
  Start({"", 0, 0});
  Run(Typed("draft"));
  editor_.Remove();
  ASSERT_FALSE(editor_.Attach("NSView", &parent_));
  // Attaching shows the processor's script again, here the default one. The typed draft lives on
  // in the history, which survives Remove.
  EXPECT_EQ(editor_.draft, kDefaultScript);
  editor_.focused = true;
  Run(kUndo);
  EXPECT_EQ(Now(), (Shown{"draft", 5, 5}));
  Run(kRedo);
  EXPECT_EQ(editor_.draft, kDefaultScript);

  // An editor first attached has nothing to take back.
  ScriptEditor fresh(&owner_, frontend_, [] { return base::Error(); });
  ASSERT_FALSE(fresh.Attach("NSView", &parent_));
  // Filling an untouched editor with its first script records no step, or the first undo would
  // empty the draft.
  EXPECT_TRUE(fresh.history.empty());
}

TEST_F(Undo, TheOldestStepsGoFirstPastTheStepBound) {
  Start({"", 0, 0});
  const int total = static_cast<int>(kMaxHistorySteps) + 5;
  // The space closes the step, so each "a " is exactly one step and the history receives five more
  // than it may keep.
  Run(total * Typed("a "));
  EXPECT_EQ(editor_.history.UndoSteps(), kMaxHistorySteps);
  for (size_t i = 0; i < kMaxHistorySteps; ++i) Run(kUndo);
  std::string left;
  for (int i = 0; i < 5; ++i) left += "a ";
  EXPECT_EQ(editor_.draft, left) << "the first five steps are gone";
  // One undo beyond the bound finds no step and must leave the ten remaining characters alone.
  Run(kUndo);
  EXPECT_EQ(editor_.draft, left);
  EXPECT_EQ(editor_.history.RedoSteps(), kMaxHistorySteps);
}

TEST_F(Undo, TheOldestStepsGoFirstPastTheByteBudget) {
  Start({"", 0, 0});
  // Each replacement holds the draft it removed and the one it put in.
  const int64_t full = kMaxDraftBytes;
  // Each draft is one letter repeated up to the limit, 'a' for 0 to 'i' for 8, so that
  // neighbouring drafts share no text.
  auto draft_of = [&](int i) { return std::string(static_cast<size_t>(full), static_cast<char>('a' + i)); };
  for (int i = 0; i < 9; ++i) {
    editor_.ReplaceDraft(draft_of(i));
    EXPECT_LE(editor_.history.Bytes(), kHistoryByteBudget);
  }
  // The first step held one draft, every later one two: after the ninth
  // the first no longer fits.
  EXPECT_EQ(editor_.history.UndoSteps(), 8u);
  // After eight replacements the history holds 1 + 7 * 2 = 15 drafts. The ninth makes 17, which is
  // over the budget; dropping the first step leaves 8 * 2 = 16, exactly the budget.
  EXPECT_EQ(editor_.history.Bytes(), kHistoryByteBudget);
  // Eight of these undo a step and the ninth finds none. The draft ends as the first replacement,
  // since the step that led back to the empty draft was dropped.
  for (int i = 0; i < 9; ++i) Run(kUndo);
  EXPECT_EQ(editor_.draft, draft_of(0));
  EXPECT_EQ(editor_.history.RedoSteps(), 8u);
}

TEST_F(Undo, NoUndoOrRedoGrowsTheDraftPastTheLimit) {
  // Opening a script never makes a draft longer than the limit; a draft
  // replaced whole by a longer text is the history's guard's case.
  const std::string attached(static_cast<size_t>(kMaxDraftBytes) + 4, 'x');
  Start({"", 0, 0});
  Run(Typed("mine"));
  editor_.ReplaceDraft(attached);
  ASSERT_GT(editor_.size(), kMaxDraftBytes);
  editor_.focused = true;

  Run(kUndo);
  EXPECT_EQ(editor_.draft, "mine") << "shrinking is allowed";
  // The redo would take the draft from four bytes to four past the limit. It is refused with a
  // status, and the step stays in the history instead of being used up.
  Run(kRedo);
  EXPECT_EQ(editor_.draft, "mine") << "the redo stays";
  EXPECT_EQ(editor_.history.RedoSteps(), 1u);
  EXPECT_EQ(Surface().status, kRedoTooLargeStatus);

  editor_.history.Clear();
  editor_.Reset(attached);
  // The backspace leaves the draft at three bytes past the limit. Undoing it would make it longer
  // still, so a draft already too long may not grow either, and the undo step is kept.
  Run(Key(kKeyEnd, kModifierCommand) + Key(kKeyBackspace));
  ASSERT_EQ(editor_.size(), static_cast<int64_t>(attached.size()) - 1);
  Run(kUndo);
  EXPECT_EQ(editor_.size(), static_cast<int64_t>(attached.size()) - 1);
  EXPECT_EQ(editor_.history.UndoSteps(), 1u);
  EXPECT_EQ(Surface().status, kUndoTooLargeStatus);
}

}  // namespace
}  // namespace quirnel::editor
