// Keys: the key table, the Command combinations with the clipboard, and what
// each action does to the draft, driven through the surface's keyDown as a
// window system would.
#include <string>

#include "quirnel/processor_fixture.h"
#include "view_fake_frontend.h"

namespace quirnel::editor {
namespace {

using testing::AttachedEditor;

// Keys go in through KeyDown, and the tests then read the draft, the selection, the status or the
// clipboard. The result says whether the editor handled the key; false leaves it to the host.
class Keys : public AttachedEditor {
 protected:
  // One key press as the surface reports it.
  bool Press(uint16_t key, uint64_t modifiers = 0, std::string_view characters = {}) {
    return editor_.KeyDown(Surface(), key, modifiers, characters);
  }
  // The unit is only the first byte of the text, or 0 when there is none. For a character of
  // several bytes that is not the whole character, so the text to insert has to come from the
  // characters argument.
  bool Type(std::string_view characters) {
    return Press(static_cast<uint16_t>(characters.empty() ? 0 : characters[0]), 0, characters);
  }
};

TEST_F(Keys, ATypedScriptRunsAfterF9) {
  // Typed text needs focus, which a press in the text pane gives.
  editor_.PointerEvent(Surface(), kPointerPress, 40, 30, 0);
  ASSERT_TRUE(editor_.focused);
  // Selecting everything makes the first typed letter replace the draft the editor opened with.
  ASSERT_TRUE(Press('a', kModifierCommand, "a"));
  // Return keeps the indentation of the line above, so the body lines need
  // no blanks of their own after the first.
  for (std::string_view line : {"procedure VSTProcessSample(Channel : Integer; var Data : Double);", "begin",
                                "  Data := Data * 0.5;", "Data := Data + 0.25;"}) {
    for (char c : line) ASSERT_TRUE(Type(std::string(1, c)));
    ASSERT_TRUE(Press(kKeyReturn));
  }
  // The last Return carried two blanks onto the new line. Each Backspace removes one, so end;
  // starts at the line's beginning.
  ASSERT_TRUE(Press(kKeyBackspace));
  ASSERT_TRUE(Press(kKeyBackspace));
  for (char c : std::string_view("end;")) ASSERT_TRUE(Type(std::string(1, c)));
  EXPECT_EQ(
      editor_.draft,
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := Data * 0.5;\n"
      "  Data := Data + 0.25;\nend;");

  EXPECT_TRUE(Press(kKeyF9));
  EXPECT_EQ(Surface().status, "Succesfully compiled");
  ASSERT_NE(owner_.Active(), nullptr);
  EXPECT_EQ(owner_.Active()->source, editor_.draft);
  quirnel::testing::StereoHarness audio(4);
  audio.In()[0] = {1.0f, 0.5f, 0.0f, -1.0f};
  audio.In()[1] = {0.0f, 2.0f, 4.0f, 8.0f};
  audio.Process(owner_);
  // Each sample is halved and raised by 0.25: 1.0 gives 0.75, -1.0 gives -0.25 and, on the other
  // channel, 8.0 gives 4.25. These values are exact in binary, so they can be compared for
  // equality.
  EXPECT_EQ(audio.Out()[0], (std::vector<float>{0.75f, 0.5f, 0.25f, -0.25f}));
  EXPECT_EQ(audio.Out()[1], (std::vector<float>{0.25f, 1.25f, 2.25f, 4.25f}));
}

TEST_F(Keys, TypingNeedsFocusButF9CompilesWithout) {
  editor_.Reset(std::string(kDefaultScript));
  editor_.focused = false;
  EXPECT_FALSE(Type("x")) << "an unfocused editor passes the key on";
  EXPECT_EQ(editor_.draft, kDefaultScript);

  EXPECT_TRUE(Press(kKeyF9));
  ASSERT_NE(owner_.Active(), nullptr);
  EXPECT_EQ(owner_.Active()->source, kDefaultScript);
  EXPECT_EQ(Surface().status, "Succesfully compiled");
  EXPECT_EQ(dirty_marks_, 1);
}

TEST_F(Keys, TypingInsertsPrintableTextOnly) {
  Edit("ab", 1);
  EXPECT_TRUE(Type("x"));
  EXPECT_EQ(editor_.draft, "axb");
  EXPECT_EQ(editor_.caret, 2);
  EXPECT_TRUE(Type("\xC3\xA9"));  // é
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(editor_.draft,
            "ax\xC3\xA9"
            "b");
  // Control characters and the function-key range are dropped; nothing left
  // means the key is not handled.
  EXPECT_FALSE(Press(0x1B, 0, "\x1B"));
  EXPECT_FALSE(Press(0xF704, 0, "\xEF\x9C\x84"));  // U+F704 F1
  // The bell is dropped and the letters around it stay, so the key counts as handled.
  EXPECT_TRUE(Type("y\x07z"));
  EXPECT_EQ(editor_.draft, "ax\xC3\xA9yzb");
  EXPECT_FALSE(Press('q', kModifierCommand, "q")) << "Command-Q belongs to the host";
  EXPECT_FALSE(Press('q', kModifierControl, "q"));
  EXPECT_FALSE(Press(0, 0, ""));
}

TEST_F(Keys, ShiftArrowsSelectAndPlainArrowsCollapse) {
  Edit("hello world", 6);
  EXPECT_TRUE(Press(kKeyRightArrow, kModifierShift));
  EXPECT_TRUE(Press(kKeyRightArrow, kModifierShift));
  EXPECT_EQ(editor_.Selected(), "wo");
  // Two steps right put the caret at 8, so a plain step left would give 7 and not 6.
  EXPECT_TRUE(Press(kKeyLeftArrow));
  EXPECT_EQ(editor_.caret, 6) << "Left collapses to the selection's start";
  EXPECT_FALSE(editor_.HasSelection());

  EXPECT_TRUE(Press(kKeyEnd, kModifierShift));
  EXPECT_EQ(editor_.Selected(), "world");
  Type("there");
  EXPECT_EQ(editor_.draft, "hello there");
}

// In the text below foo_bar takes 0 to 7, baz 8 to 11, the line feed is at 11 and the second line
// runs from 12 to 17. A word move to the right passes the blank and lands on the next word, from 0
// to 8. The start of a line is its first byte, 12, and not the q at 14 behind the blanks.
TEST_F(Keys, WordAndLineMoves) {
  struct MoveCase {
    const char* name;
    uint16_t key;
    uint64_t modifiers;
    int64_t from;
    int64_t to;
  };
  // "foo_bar baz\n  qux": the underscore belongs to the word.
  const MoveCase cases[] = {
      {"option left to word start", kKeyLeftArrow, kModifierOption, 3, 0},
      {"option right to next word", kKeyRightArrow, kModifierOption, 0, 8},
      {"option right at the end stays", kKeyRightArrow, kModifierOption, 17, 17},
      {"command left to line start", kKeyLeftArrow, kModifierCommand, 16, 12},
      {"control right to line end", kKeyRightArrow, kModifierControl, 13, 17},
      {"home to line start", kKeyHome, 0, 16, 12},
      {"end to line end", kKeyEnd, 0, 2, 11},
      {"command home to document start", kKeyHome, kModifierCommand, 16, 0},
      {"command end to document end", kKeyEnd, kModifierCommand, 2, 17},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Edit("foo_bar baz\n  qux", c.from);
    EXPECT_TRUE(Press(c.key, c.modifiers));
    EXPECT_EQ(editor_.caret, c.to);
    EXPECT_EQ(editor_.anchor, c.to);

    Edit("foo_bar baz\n  qux", c.from);
    EXPECT_TRUE(Press(c.key, c.modifiers | kModifierShift));
    EXPECT_EQ(editor_.caret, c.to);
    EXPECT_EQ(editor_.anchor, c.from) << "Shift keeps the anchor";
  }
}

// Each erase covers the way to a word's start: back from 7 to 4, which keeps the blank, and
// forward from 0 to 4, which takes it.
TEST_F(Keys, OptionBackspaceAndDeleteEraseWords) {
  Edit("foo bar", 7);
  EXPECT_TRUE(Press(kKeyBackspace, kModifierOption));
  EXPECT_EQ(editor_.draft, "foo ");
  Edit("foo bar", 0);
  EXPECT_TRUE(Press(kKeyForwardDelete, kModifierOption));
  EXPECT_EQ(editor_.draft, "bar");
  // With a selection Option does not widen it.
  Edit("foo bar", 5);
  editor_.anchor = 6;
  EXPECT_TRUE(Press(kKeyBackspace, kModifierOption));
  EXPECT_EQ(editor_.draft, "foo br");
  // Refused erases still count as handled.
  Edit("x", 0);
  EXPECT_TRUE(Press(kKeyBackspace));
  EXPECT_EQ(editor_.draft, "x");
}

TEST_F(Keys, ReturnKeepsTheIndentationBeforeTheCaret) {
  // Two blanks and a tab stand before the caret on this line, so the Return inserts four bytes and
  // moves the caret from 8 to 12.
  Edit("  \tbegin", 8);
  EXPECT_TRUE(Press(kKeyReturn));
  EXPECT_EQ(editor_.draft, "  \tbegin\n  \t");
  EXPECT_EQ(editor_.caret, 12);

  // The one blank before the caret is repeated after the break, and the blank and tab behind the
  // caret follow it, so the new line has two blanks and the tab.
  Edit("  \tbegin", 1);  // inside the blanks: only those before the caret
  EXPECT_TRUE(Press(kKeyEnter));
  EXPECT_EQ(editor_.draft, " \n  \tbegin");

  // The indentation comes from the caret's own line, four blanks, and not from the x line above.
  // Tab without a selection then inserts a tab character.
  Edit("x\n    y", 7);
  EXPECT_TRUE(Press(kKeyReturn));
  EXPECT_EQ(editor_.draft, "x\n    y\n    ");
  EXPECT_TRUE(Press(kKeyTab));
  EXPECT_EQ(editor_.draft, "x\n    y\n    \t");

  // The Linefeed key, as typing tools send a line break, is a Return.
  Edit("  x", 3);
  EXPECT_TRUE(Press(kKeyLinefeed, 0, "\n"));
  EXPECT_EQ(editor_.draft, "  x\n  ");
  EXPECT_EQ(editor_.caret, 6);
}

// Tab on a selection indents the lines it touches and Shift+Tab outdents
// them (or the caret's line), each one step, the lines left selected.
TEST_F(Keys, TabIndentsAndShiftTabOutdentsTheSelectedLines) {
  struct Case {
    const char* name;
    std::string draft;
    int64_t anchor, caret;
    uint16_t key;
    uint64_t modifiers;
    std::string want;
    int64_t want_anchor, want_caret;
  };
  const Case cases[] = {
      {"indent two lines", "a\nb\nc", 0, 3, kKeyTab, 0, "\ta\n\tb\nc", 0, 5},
      {"backwards selection", "a\nb\nc", 3, 0, kKeyTab, 0, "\ta\n\tb\nc", 0, 5},
      {"a selection ending at a line start leaves that line", "a\nb\nc", 0, 4, kKeyTab, 0, "\ta\n\tb\nc", 0,
       5},
      {"empty lines stay empty", "a\n\nb", 0, 4, kKeyTab, 0, "\ta\n\n\tb", 0, 6},
      {"within one line", "  abc", 3, 4, kKeyTab, 0, "\t  abc", 0, 6},
      {"outdent a tab, eight spaces at most", "\ta\n  b\n         c", 0, 16, kKeyBackTab, kModifierShift,
       "a\nb\n c", 0, 6},
      {"outdent with Shift and the plain Tab unit", "\ta\n\tb", 1, 5, kKeyTab, kModifierShift, "a\nb", 0, 3},
      {"outdent the caret's line", "x\n    y\nz", 7, 7, kKeyBackTab, kModifierShift, "x\ny\nz", 2, 3},
  };
  for (const Case& c : cases) {
    Edit(c.draft, c.caret);
    editor_.anchor = c.anchor;
    EXPECT_TRUE(Press(c.key, c.modifiers)) << c.name;
    EXPECT_EQ(editor_.draft, c.want) << c.name;
    EXPECT_EQ(editor_.anchor, c.want_anchor) << c.name;
    EXPECT_EQ(editor_.caret, c.want_caret) << c.name;
    // A single undo has to restore all the lines at once, so an indent of several lines may not be
    // recorded line by line.
    EXPECT_TRUE(Press('z', kModifierCommand, "z")) << c.name;
    EXPECT_EQ(editor_.draft, c.draft) << c.name << ": one undo step";
  }
  // Nothing to outdent: handled, nothing changes, no step.
  Edit("x", 1);
  // The count is compared because an undo step without a change would not show in the draft.
  const size_t steps = editor_.history.UndoSteps();
  EXPECT_TRUE(Press(kKeyBackTab, kModifierShift));
  EXPECT_EQ(editor_.draft, "x");
  EXPECT_EQ(editor_.history.UndoSteps(), steps);
}

// The rows start at 0, 14 and 18. Down from column 10 stops at the end of xyz, offset 17. The next
// move starts from that column 3 and gives 18 + 3 = 21, so the earlier column 10 is not
// remembered.
TEST_F(Keys, VerticalMovesKeepTheVisualColumn) {
  Edit("0123456789abc\nxyz\n0123456789abc", 10);
  EXPECT_TRUE(Press(kKeyDownArrow));
  EXPECT_EQ(editor_.caret, 17) << "a short row puts the caret at its end";
  EXPECT_TRUE(Press(kKeyDownArrow));
  EXPECT_EQ(editor_.caret, 21) << "column 3 is kept from the short row";
  EXPECT_TRUE(Press(kKeyUpArrow, kModifierShift));
  EXPECT_EQ(editor_.caret, 17);
  EXPECT_EQ(editor_.anchor, 21);
  Edit("abc", 2);
  EXPECT_TRUE(Press(kKeyUpArrow));
  EXPECT_EQ(editor_.caret, 2) << "row 0 is as high as it goes";
}

// A page is the 16 visible rows, and the column stays 2. With the caret on row 16 the view shows
// rows 1 to 16, so it scrolls only as far as needed. The last Page Up starts on row 0 and stays
// there.
TEST_F(Keys, PageMovesByTheVisibleRows) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line\n";
  Edit(text, 2);
  ASSERT_EQ(editor_.VisibleRows(), 16);
  EXPECT_TRUE(Press(kKeyPageDown));
  EXPECT_EQ(editor_.VisualPosition(editor_.caret), (VisualPoint{16, 2}));
  EXPECT_EQ(editor_.row, 1) << "the view follows the caret";
  EXPECT_TRUE(Press(kKeyPageDown));
  EXPECT_TRUE(Press(kKeyPageUp));
  EXPECT_EQ(editor_.VisualPosition(editor_.caret), (VisualPoint{16, 2}));
  EXPECT_TRUE(Press(kKeyPageUp));
  EXPECT_TRUE(Press(kKeyPageUp));
  EXPECT_EQ(editor_.caret, 2);
  EXPECT_EQ(editor_.row, 0);
}

TEST_F(Keys, CommandCombinationsUseTheClipboard) {
  auto& board = frontend_->board;
  std::string text;
  // More rows than the view shows, so that following the caret to the end would scroll.
  for (int i = 0; i < 40; ++i) text += "row\n";
  Edit(text, 0);

  // Select all leaves the view where it is.
  EXPECT_TRUE(Press('a', kModifierCommand, "a"));
  EXPECT_EQ(editor_.anchor, 0);
  EXPECT_EQ(editor_.caret, editor_.size());
  EXPECT_EQ(editor_.row, 0);

  Edit("one two", 0);
  EXPECT_FALSE(Press('c', kModifierCommand, "c")) << "nothing to copy";
  EXPECT_EQ(board.writes, 0);
  editor_.caret = 3;
  // Shift and the capital letter make no difference to copying, and the selection stays, so the
  // cut below takes the same three bytes.
  EXPECT_TRUE(Press('C', kModifierCommand | kModifierShift, "C"));
  EXPECT_EQ(board.contents, "one");
  EXPECT_EQ(editor_.draft, "one two");

  EXPECT_TRUE(Press('x', kModifierControl, "x"));
  EXPECT_EQ(board.contents, "one");
  EXPECT_EQ(editor_.draft, " two");

  editor_.caret = editor_.anchor = editor_.size();
  board.contents = "\r\nthree\rfour";
  EXPECT_TRUE(Press('v', kModifierCommand, "v"));
  EXPECT_EQ(editor_.draft, " two\nthree\nfour") << "pasted line endings become line feeds";

  board.contents.reset();
  EXPECT_FALSE(Press('v', kModifierCommand, "v")) << "no string to paste";

  // A refused copy makes Command-X a plain (unhandled) key.
  editor_.anchor = 0;
  // Cut erases only after the copy has worked; with the clipboard refusing, the selected text has
  // to stay.
  board.refuse = true;
  EXPECT_FALSE(Press('x', kModifierCommand, "x"));
  EXPECT_EQ(editor_.draft, " two\nthree\nfour");
}

// A paste that would make the draft longer than a script may be is not
// made, and the status line says why; one that fits exactly, or replaces a
// selection and so grows the draft less, is made.
TEST_F(Keys, APastePastTheLimitIsRefusedAndSaidSo) {
  auto& board = frontend_->board;
  Edit("abc", 3);
  // With the three bytes already there, 3 + 131070 is one byte over the limit of 131072.
  board.contents = std::string(static_cast<size_t>(kMaxDraftBytes) - 2, 'x');
  EXPECT_TRUE(Press('v', kModifierCommand, "v"));
  EXPECT_EQ(editor_.draft, "abc");
  EXPECT_EQ(editor_.status, kPasteTooLongStatus);
  EXPECT_EQ(editor_.status, "Paste refused: the script would be longer than 131072 bytes");

  editor_.anchor = 2;  // "c" selected: the paste replaces it and fits
  EXPECT_TRUE(Press('v', kModifierCommand, "v"));
  EXPECT_EQ(editor_.size(), kMaxDraftBytes);
}

// Every edit refused, in an editor that has not shown a status yet, says so
// on a status line that shows; the draft stays as it was.
struct RefusalCase {
  const char* name;
  int64_t free;  // bytes left below the limit
  std::optional<size_t> pasted;
  // A refusal that comes from the clipboard itself; kNone leaves it to the editor's own limit to
  // refuse the edit.
  ClipboardRefusal clipboard;
  uint16_t key;
  const char* characters;
  std::string_view shown;
};

class Refusals : public AttachedEditor, public ::testing::WithParamInterface<RefusalCase> {};

// Fills the draft to the given number of bytes below the limit and presses one key, which counts
// as handled although nothing changes. The status line must be hidden beforehand, so that its
// showing at the end is the refusal's doing.
TEST_P(Refusals, AreShown) {
  const RefusalCase& c = GetParam();
  const std::string draft(static_cast<size_t>(kMaxDraftBytes - c.free), 'a');
  Edit(draft, static_cast<int64_t>(draft.size()));
  ASSERT_FALSE(editor_.display_status);
  auto& board = frontend_->board;
  if (c.pasted) board.contents = std::string(*c.pasted, 'x');
  board.refusal = c.clipboard;
  const uint64_t modifiers = c.key == 'v' ? kModifierCommand : 0;
  EXPECT_TRUE(editor_.KeyDown(Surface(), c.key, modifiers, c.characters));
  EXPECT_EQ(editor_.draft, draft);
  EXPECT_EQ(editor_.status, c.shown);
  EXPECT_TRUE(editor_.display_status);
}

// With two bytes free, three pasted bytes are one too many; with none free, a single typed letter,
// line break or tab is. A text the clipboard reports as too long gives the same message as the
// editor's own limit. The names become parts of the test names, where gtest takes only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"PasteTooLong", 2, 3, ClipboardRefusal::kNone, 'v', "v", kPasteTooLongStatus},
        RefusalCase{"PasteTooLongForTheWindowSystem",
                    2,
                    {},
                    ClipboardRefusal::kTooLong,
                    'v',
                    "v",
                    kPasteTooLongStatus},
        RefusalCase{"PasteCutShort",
                    2,
                    {},
                    ClipboardRefusal::kUnreadable,
                    'v',
                    "v",
                    "Paste refused: the clipboard's text could not be read"},
        RefusalCase{"TypedAtTheLimit", 0, {}, ClipboardRefusal::kNone, 'q', "q", kEditTooLongStatus},
        RefusalCase{"LineBreakAtTheLimit",
                    0,
                    {},
                    ClipboardRefusal::kNone,
                    kKeyReturn,
                    "\r",
                    "Edit refused: the script would be longer than 131072 bytes"},
        RefusalCase{"TabAtTheLimit", 0, {}, ClipboardRefusal::kNone, kKeyTab, "\t", kEditTooLongStatus}),
    [](const auto& c) { return c.param.name; });

TEST_F(Keys, CopyNeedsFocus) {
  Edit("abc", 0);
  editor_.caret = 2;
  // There is a selection, ab, so the lost focus alone makes the copy fail.
  editor_.focused = false;
  EXPECT_FALSE(editor_.CopySelection());
  EXPECT_FALSE(frontend_->board.contents);
}

TEST_F(Keys, KeysGoToTheSystemWhileAPanelIsOpenOrFromAStaleSurface) {
  Edit("abc", 0);
  frontend_->Click(kToolbarLoad);
  // Focus is set again so that the open panel alone turns the keys away. That includes F9, which
  // otherwise compiles even without focus.
  editor_.focused = true;
  EXPECT_FALSE(Type("x"));
  EXPECT_FALSE(Press(kKeyF9));
  EXPECT_EQ(editor_.draft, "abc");
  EXPECT_EQ(owner_.Active(), nullptr);
  Picker().Close();

  // The shared pointer keeps the removed surface alive, so that a key can still arrive from it
  // after the editor has been attached again.
  std::shared_ptr<testing::FakeSurface> old = frontend_->surfaces.back();
  editor_.Remove();
  ASSERT_FALSE(editor_.Attach("NSView", &parent_));
  Edit("abc", 0);
  EXPECT_TRUE(editor_.KeyDown(*old, 'x', 0, "x")) << "a stale surface's key is swallowed";
  EXPECT_EQ(editor_.draft, "abc");
}

TEST_F(Keys, EditsAtTheSizeLimitAreRefusedButHandled) {
  Edit(std::string(131072, 'a'), 0);
  EXPECT_TRUE(Type("b"));
  EXPECT_EQ(editor_.size(), 131072);
  // The b would have gone in at offset 0, so the first byte shows whether anything was inserted.
  EXPECT_EQ(editor_.draft[0], 'a');
}

TEST_F(Keys, UnknownActionsAreNotHandled) {
  Edit("abc", 0);
  // Key is called directly because the key table gives kActionText for codes without an action of
  // their own, so a key press would not bring an unknown action here.
  EXPECT_FALSE(editor_.Key(static_cast<EditorAction>(17), "x", false, false, false));
  EXPECT_EQ(editor_.draft, "abc");
}

}  // namespace
}  // namespace quirnel::editor
