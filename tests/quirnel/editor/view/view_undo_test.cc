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

using testing::attachedEditor;

// One key (or a press and release in the text pane) as the surface reports it.
struct input {
  uint16_t unit = 0;
  uint64_t modifiers = 0;
  std::string characters;
  bool click = false;
  int64_t row = 0;
  int64_t column = 0;
};
using inputs = std::vector<input>;

inputs operator+(inputs a, const inputs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inputs operator*(int times, const inputs& each) {
  inputs all;
  for (int i = 0; i < times; ++i) all = all + each;
  return all;
}

// One key per byte of ASCII `text`, as a keyboard types it; a line feed is
// the Return key.
inputs typed(std::string_view text) {
  inputs keys;
  for (char c : text) {
    if (c == '\n') {
      keys.push_back({kKeyReturn, 0, "\r"});
    } else {
      keys.push_back({static_cast<uint16_t>(c), 0, std::string(1, c)});
    }
  }
  return keys;
}
inputs key(uint16_t unit, uint64_t modifiers = 0, std::string characters = {}) {
  return {{unit, modifiers, std::move(characters)}};
}
// A click on the character boundary at a row and visual column of the
// unscrolled text pane.
inputs clickAt(int64_t row, int64_t column) {
  input press;
  press.click = true;
  press.row = row;
  press.column = column;
  return {press};
}

const inputs kUndo = key('z', kModifierCommand, "z");
const inputs kRedo = key('Z', kModifierCommand | kModifierShift, "Z");

// The draft with its caret and selection anchor.
struct shown {
  std::string text;
  int64_t caret = 0;
  int64_t anchor = 0;
};

std::ostream& operator<<(std::ostream& out, const shown& s) {
  return out << '"' << s.text << "\" caret " << s.caret << " anchor " << s.anchor;
}
bool operator==(const shown& a, const shown& b) {
  return a.text == b.text && a.caret == b.caret && a.anchor == b.anchor;
}

class Undo : public attachedEditor {
 protected:
  // A fresh draft with the caret and anchor, focused and with no history.
  void start(const shown& s) {
    edit(s.text, s.anchor);
    editor.caret = s.caret;
    editor.history.clear();
  }
  void run(const inputs& all) {
    for (const input& in : all) {
      if (in.click) {
        const double x = static_cast<double>(kTextLeft + in.column * kCellWidth);
        const double y = static_cast<double>(kTextTop + in.row * kCellHeight + 1);
        editor.pointerEvent(surface(), pointerPress, x, y, 0);
        editor.pointerEvent(surface(), pointerRelease, x, y, 0);
      } else {
        EXPECT_TRUE(editor.keyDown(surface(), in.unit, in.modifiers, in.characters)) << "key " << in.unit;
      }
    }
  }
  shown now() const { return {editor.draft, editor.caret, editor.anchor}; }
  // Whether the caret's row and column lie in the visible part of the pane.
  bool caretVisible() const {
    visualPoint at = editor.visualPosition(editor.caret);
    return at.row >= editor.row && at.row < editor.row + editor.visibleRows() && at.column >= editor.column &&
           at.column < editor.column + kVisibleColumns;
  }
};

TEST_F(Undo, StepsMergeAndCloseByTheKeysAlone) {
  struct then {
    inputs keys;
    shown want;
  };
  struct historyCase {
    const char* name;
    shown start;
    inputs edits;
    std::vector<then> steps;
  };
  const std::vector<historyCase> cases = {
      {"typed word characters are one step",
       {"", 0, 0},
       typed("hello"),
       {{kUndo, {"", 0, 0}}, {kRedo, {"hello", 5, 5}}, {kRedo, {"hello", 5, 5}}}},
      {"a space ends the step it joins",
       {"", 0, 0},
       typed("hello world"),
       {{kUndo, {"hello ", 6, 6}},
        {kUndo, {"", 0, 0}},
        {kUndo, {"", 0, 0}},
        {kRedo, {"hello ", 6, 6}},
        {kRedo, {"hello world", 11, 11}}}},
      {"punctuation ends the step",
       {"", 0, 0},
       typed("x:=1;"),
       {{kUndo, {"x:=", 3, 3}}, {kUndo, {"x:", 2, 2}}, {kUndo, {"", 0, 0}}}},
      {"a caret move ends the step",
       {"", 0, 0},
       typed("ab") + key(kKeyLeftArrow) + key(kKeyRightArrow) + typed("cd"),
       {{kUndo, {"ab", 2, 2}}, {kUndo, {"", 0, 0}}}},
      {"a click ends the step, even where the caret is",
       {"", 0, 0},
       typed("ab") + clickAt(0, 2) + typed("cd"),
       {{kUndo, {"ab", 2, 2}}, {kUndo, {"", 0, 0}}}},
      {"select all ends the step",
       {"", 0, 0},
       typed("ab") + key('a', kModifierCommand, "a") + key(kKeyRightArrow) + typed("cd"),
       {{kUndo, {"ab", 2, 2}}, {kUndo, {"", 0, 0}}}},
      {"a change of kind ends the step",
       {"", 0, 0},
       typed("abc") + 2 * key(kKeyBackspace) + typed("x"),
       {{kUndo, {"a", 1, 1}}, {kUndo, {"abc", 3, 3}}, {kUndo, {"", 0, 0}}}},
      {"backspaces one after another are one step",
       {"hello world", 11, 11},
       5 * key(kKeyBackspace),
       {{kUndo, {"hello world", 11, 11}}, {kRedo, {"hello ", 6, 6}}}},
      {"deletes one after another are one step",
       {"hello world", 0, 0},
       6 * key(kKeyForwardDelete),
       {{kUndo, {"hello world", 0, 0}}, {kRedo, {"world", 0, 0}}}},
      {"backspace and delete at one place are one step",
       {"abcd", 2, 2},
       key(kKeyBackspace) + key(kKeyForwardDelete),
       {{kUndo, {"abcd", 2, 2}}}},
      {"option-backspace words join too",
       {"foo bar baz", 11, 11},
       2 * key(kKeyBackspace, kModifierOption),
       {{kUndo, {"foo bar baz", 11, 11}}, {kRedo, {"foo ", 4, 4}}}},
      {"a deleted selection is a step of its own",
       {"abcdef", 3, 1},
       2 * key(kKeyBackspace),
       {{kUndo, {"adef", 1, 1}}, {kUndo, {"abcdef", 3, 1}}, {kRedo, {"adef", 1, 1}}}},
      {"typing over a selection brings the selection back",
       {"abc def", 7, 4},
       typed("xyz"),
       {{kUndo, {"abc def", 7, 4}}, {kRedo, {"abc xyz", 7, 7}}}},
      {"Return with its indentation is one step",
       {"  begin", 7, 7},
       key(kKeyReturn) + typed("x"),
       {{kUndo, {"  begin\n  ", 10, 10}}, {kUndo, {"  begin", 7, 7}}}},
      {"each Tab is one step",
       {"", 0, 0},
       typed("a") + 2 * key(kKeyTab),
       {{kUndo, {"a\t", 2, 2}}, {kUndo, {"a", 1, 1}}, {kUndo, {"", 0, 0}}}},
      {"typed text like its neighbours stays where it was typed",
       {"abc", 1, 1},
       typed("bb"),
       {{kUndo, {"abc", 1, 1}}, {kRedo, {"abbbc", 3, 3}}}},
      {"a new edit drops the redo steps",
       {"", 0, 0},
       typed("ab cd"),
       {{kUndo, {"ab ", 3, 3}},
        {typed("x"), {"ab x", 4, 4}},
        {kRedo, {"ab x", 4, 4}},
        {kUndo, {"ab ", 3, 3}},
        {kUndo, {"", 0, 0}}}},
      {"nothing to take back changes nothing",
       {"abc", 1, 1},
       {},
       {{kUndo, {"abc", 1, 1}}, {kRedo, {"abc", 1, 1}}}},
      {"a caret moved after the step comes back with the undo",
       {"", 0, 0},
       typed("ab") + key(kKeyHome),
       {{kUndo, {"", 0, 0}}, {kRedo, {"ab", 2, 2}}}},
      {"compiling leaves the step open",
       {"", 0, 0},
       typed("ab") + key(kKeyF9) + typed("cd"),
       {{kUndo, {"", 0, 0}}}},
      {"Control for Command",
       {"", 0, 0},
       typed("ab"),
       {{key('z', kModifierControl, "z"), {"", 0, 0}},
        {key('z', kModifierControl | kModifierShift, "Z"), {"ab", 2, 2}}}},
      {"the upper-case unit without Shift undoes",
       {"", 0, 0},
       typed("ab"),
       {{key('Z', kModifierCommand, "Z"), {"", 0, 0}}}},
      {"the Undo and Redo keys",
       {"", 0, 0},
       typed("ab"),
       {{key(kKeyUndo, 0, "\xEF\x9D\x83"), {"", 0, 0}}, {key(kKeyRedo, 0, "\xEF\x9D\x82"), {"ab", 2, 2}}}},
  };
  for (const historyCase& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.start);
    ::testing::internal::CaptureStderr();
    run(c.edits);
    const std::string said = surface().status;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      run(c.steps[i].keys);
      EXPECT_EQ(now(), c.steps[i].want) << "after step " << i;
      EXPECT_TRUE(caretVisible()) << "after step " << i;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing is logged";
    EXPECT_EQ(surface().status, said) << "the status line says nothing new";
  }
}

TEST_F(Undo, KeysNeedTheTextPanesFocus) {
  start({"", 0, 0});
  run(typed("ab"));
  editor.focused = false;
  EXPECT_FALSE(editor.keyDown(surface(), 'z', kModifierCommand, "z")) << "the host may have its own undo";
  EXPECT_EQ(editor.draft, "ab");
  frontend->click(kToolbarLoad);
  editor.focused = true;
  EXPECT_FALSE(editor.keyDown(surface(), 'z', kModifierCommand, "z")) << "a file panel is open";
  EXPECT_EQ(editor.draft, "ab");
}

TEST_F(Undo, TheCaretIsScrolledIntoView) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line\n";
  const auto end = static_cast<int64_t>(text.size());
  start({text, end, end});
  editor.showCaret();
  run(typed("end"));
  run(key(kKeyHome, kModifierCommand));
  ASSERT_EQ(editor.row, 0);
  run(kUndo);
  EXPECT_EQ(editor.caret, end);
  EXPECT_TRUE(caretVisible());
  EXPECT_GT(editor.row, 0);

  // A long line scrolls sideways too.
  start({std::string(200, 'a'), 0, 0});
  run(key(kKeyEnd) + typed("b") + key(kKeyHome));
  ASSERT_EQ(editor.column, 0);
  run(kUndo);
  EXPECT_TRUE(caretVisible());
  EXPECT_GT(editor.column, 0);
}

TEST_F(Undo, CutAndPasteAreOneStepEach) {
  start({"one two", 7, 4});
  frontend->board.contents = "PASTE";
  run(key('v', kModifierCommand, "v"));
  EXPECT_EQ(now(), (shown{"one PASTE", 9, 9}));
  run(key('a', kModifierCommand, "a") + key('x', kModifierCommand, "x"));
  EXPECT_EQ(now(), (shown{"", 0, 0}));
  run(kUndo);
  EXPECT_EQ(now(), (shown{"one PASTE", 9, 0}));
  run(kUndo);
  EXPECT_EQ(now(), (shown{"one two", 7, 4}));
  run(kRedo + kRedo);
  EXPECT_EQ(now(), (shown{"", 0, 0}));
  EXPECT_EQ(frontend->board.contents, "one PASTE") << "undo leaves the clipboard alone";
}

TEST_F(Undo, LoadScriptIsOneStepThatBringsTheDraftBack) {
  testing::scratchDirectory dir;
  const std::string path = dir.file("Loaded.qnl");
  testing::write(path, "loaded\r\ntext", 0644);
  start({"", 0, 0});
  run(typed("mine") + key(kKeyLeftArrow));
  frontend->click(kToolbarLoad);
  picker().choose(path);
  EXPECT_EQ(now(), (shown{"loaded\ntext", 0, 0}));
  editor.focused = true;
  run(kUndo);
  EXPECT_EQ(now(), (shown{"mine", 3, 3})) << "the caret as it was before the load";
  run(kUndo);
  EXPECT_EQ(now(), (shown{"", 0, 0}));
  run(kRedo + kRedo);
  EXPECT_EQ(now(), (shown{"loaded\ntext", 0, 0}));
  EXPECT_EQ(surface().status, "");
}

TEST_F(Undo, AStateTheHostLoadsIsOneStepAndCompilingIsNone) {
  const std::string script = "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;";
  start({"", 0, 0});
  run(typed(script));
  const size_t typedSteps = editor.history.undoSteps();
  run(key(kKeyF9));
  ASSERT_EQ(surface().status, kCompiledStatus);
  frontend->tick();
  EXPECT_EQ(editor.history.undoSteps(), typedSteps) << "the compiled draft is no new step";
  EXPECT_EQ(editor.draft, script);

  run(typed("//"));
  loadState("procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := 0;\nend;");
  frontend->tick();
  ASSERT_NE(editor.draft.find("Data := 0;"), std::string::npos);
  run(kUndo);
  const auto edited = static_cast<int64_t>(script.size()) + 2;
  EXPECT_EQ(now(), (shown{script + "//", edited, edited}));
  run(kRedo);
  EXPECT_NE(editor.draft.find("Data := 0;"), std::string::npos);
  EXPECT_EQ(editor.caret, 0);
}

TEST_F(Undo, AttachingAgainIsOneStepOnceTheDraftWasEdited) {
  start({"", 0, 0});
  run(typed("draft"));
  editor.Remove();
  ASSERT_FALSE(editor.Attach("NSView", &parent));
  EXPECT_EQ(editor.draft, kDefaultScript);
  editor.focused = true;
  run(kUndo);
  EXPECT_EQ(now(), (shown{"draft", 5, 5}));
  run(kRedo);
  EXPECT_EQ(editor.draft, kDefaultScript);

  // An editor first attached has nothing to take back.
  scriptCocoa fresh(&owner, frontend, [] { return base::Error(); });
  ASSERT_FALSE(fresh.Attach("NSView", &parent));
  EXPECT_TRUE(fresh.history.empty());
}

TEST_F(Undo, TheOldestStepsGoFirstPastTheStepBound) {
  start({"", 0, 0});
  const int total = static_cast<int>(kMaxHistorySteps) + 5;
  run(total * typed("a "));
  EXPECT_EQ(editor.history.undoSteps(), kMaxHistorySteps);
  for (size_t i = 0; i < kMaxHistorySteps; ++i) run(kUndo);
  std::string left;
  for (int i = 0; i < 5; ++i) left += "a ";
  EXPECT_EQ(editor.draft, left) << "the first five steps are gone";
  run(kUndo);
  EXPECT_EQ(editor.draft, left);
  EXPECT_EQ(editor.history.redoSteps(), kMaxHistorySteps);
}

TEST_F(Undo, TheOldestStepsGoFirstPastTheByteBudget) {
  start({"", 0, 0});
  // Each replacement holds the draft it removed and the one it put in.
  const int64_t full = kMaxDraftBytes;
  auto draftOf = [&](int i) { return std::string(static_cast<size_t>(full), static_cast<char>('a' + i)); };
  for (int i = 0; i < 9; ++i) {
    editor.replaceDraft(draftOf(i));
    EXPECT_LE(editor.history.bytes(), kHistoryByteBudget);
  }
  // The first step held one draft, every later one two: after the ninth
  // the first no longer fits.
  EXPECT_EQ(editor.history.undoSteps(), 8u);
  EXPECT_EQ(editor.history.bytes(), kHistoryByteBudget);
  for (int i = 0; i < 9; ++i) run(kUndo);
  EXPECT_EQ(editor.draft, draftOf(0));
  EXPECT_EQ(editor.history.redoSteps(), 8u);
}

TEST_F(Undo, NoUndoOrRedoGrowsTheDraftPastTheLimit) {
  // A script of the largest size opens with the default script's tail behind
  // it, beyond the limit.
  std::string script = "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;\n{";
  script += std::string(static_cast<size_t>(kMaxDraftBytes) - script.size() - 1, 'x') + "}";
  ASSERT_FALSE(owner.setScript(script));
  start({"", 0, 0});
  run(typed("mine"));
  editor.Remove();
  ASSERT_FALSE(editor.Attach("NSView", &parent));
  ASSERT_GT(editor.size(), kMaxDraftBytes);
  const std::string attached = editor.draft;
  editor.focused = true;

  run(kUndo);
  EXPECT_EQ(editor.draft, "mine") << "shrinking is allowed";
  run(kRedo);
  EXPECT_EQ(editor.draft, "mine") << "the redo stays";
  EXPECT_EQ(editor.history.redoSteps(), 1u);
  EXPECT_EQ(surface().status, kRedoTooLargeStatus);

  editor.history.clear();
  editor.reset(attached);
  run(key(kKeyEnd, kModifierCommand) + key(kKeyBackspace));
  ASSERT_EQ(editor.size(), static_cast<int64_t>(attached.size()) - 1);
  run(kUndo);
  EXPECT_EQ(editor.size(), static_cast<int64_t>(attached.size()) - 1);
  EXPECT_EQ(editor.history.undoSteps(), 1u);
  EXPECT_EQ(surface().status, kUndoTooLargeStatus);
}

}  // namespace
}  // namespace quirnel::editor
