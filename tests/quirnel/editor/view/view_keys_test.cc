// Keys: the key table, the Command combinations with the clipboard, and what
// each action does to the draft, driven through the surface's keyDown as a
// window system would.
#include <string>

#include "quirnel/processor_fixture.h"
#include "view_fake_frontend.h"

namespace quirnel::editor {
namespace {

using testing::attachedEditor;

class Keys : public attachedEditor {
 protected:
  // One key press as the surface reports it.
  bool press(uint16_t key, uint64_t modifiers = 0, std::string_view characters = {}) {
    return editor.keyDown(surface(), key, modifiers, characters);
  }
  bool type(std::string_view characters) {
    return press(static_cast<uint16_t>(characters.empty() ? 0 : characters[0]), 0, characters);
  }
};

TEST_F(Keys, ATypedScriptRunsAfterF9) {
  editor.pointerEvent(surface(), pointerPress, 40, 30, 0);
  ASSERT_TRUE(editor.focused);
  ASSERT_TRUE(press('a', kModifierCommand, "a"));
  // Return keeps the indentation of the line above, so the body lines need
  // no blanks of their own after the first.
  for (std::string_view line : {"procedure VSTProcessSample(Channel : Integer; var Data : Double);", "begin",
                                "  Data := Data * 0.5;", "Data := Data + 0.25;"}) {
    for (char c : line) ASSERT_TRUE(type(std::string(1, c)));
    ASSERT_TRUE(press(kKeyReturn));
  }
  ASSERT_TRUE(press(kKeyBackspace));
  ASSERT_TRUE(press(kKeyBackspace));
  for (char c : std::string_view("end;")) ASSERT_TRUE(type(std::string(1, c)));
  EXPECT_EQ(
      editor.draft,
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := Data * 0.5;\n"
      "  Data := Data + 0.25;\nend;");

  EXPECT_TRUE(press(kKeyF9));
  EXPECT_EQ(surface().status, "Succesfully compiled");
  ASSERT_NE(owner.active(), nullptr);
  EXPECT_EQ(owner.active()->source, editor.draft);
  quirnel::testing::stereoHarness audio(4);
  audio.in()[0] = {1.0f, 0.5f, 0.0f, -1.0f};
  audio.in()[1] = {0.0f, 2.0f, 4.0f, 8.0f};
  audio.process(owner);
  EXPECT_EQ(audio.out()[0], (std::vector<float>{0.75f, 0.5f, 0.25f, -0.25f}));
  EXPECT_EQ(audio.out()[1], (std::vector<float>{0.25f, 1.25f, 2.25f, 4.25f}));
}

TEST_F(Keys, TypingNeedsFocusButF9CompilesWithout) {
  editor.reset(std::string(kDefaultScript));
  editor.focused = false;
  EXPECT_FALSE(type("x")) << "an unfocused editor passes the key on";
  EXPECT_EQ(editor.draft, kDefaultScript);

  EXPECT_TRUE(press(kKeyF9));
  ASSERT_NE(owner.active(), nullptr);
  EXPECT_EQ(owner.active()->source, kDefaultScript);
  EXPECT_EQ(surface().status, "Succesfully compiled");
  EXPECT_EQ(dirtyMarks, 1);
}

TEST_F(Keys, TypingInsertsPrintableTextOnly) {
  edit("ab", 1);
  EXPECT_TRUE(type("x"));
  EXPECT_EQ(editor.draft, "axb");
  EXPECT_EQ(editor.caret, 2);
  EXPECT_TRUE(type("\xC3\xA9"));  // é
  EXPECT_EQ(editor.draft,
            "ax\xC3\xA9"
            "b");
  // Control characters and the function-key range are dropped; nothing left
  // means the key is not handled.
  EXPECT_FALSE(press(0x1B, 0, "\x1B"));
  EXPECT_FALSE(press(0xF704, 0, "\xEF\x9C\x84"));  // U+F704 F1
  EXPECT_TRUE(type("y\x07z"));
  EXPECT_EQ(editor.draft, "ax\xC3\xA9yzb");
  EXPECT_FALSE(press('q', kModifierCommand, "q")) << "Command-Q belongs to the host";
  EXPECT_FALSE(press('q', kModifierControl, "q"));
  EXPECT_FALSE(press(0, 0, ""));
}

TEST_F(Keys, ShiftArrowsSelectAndPlainArrowsCollapse) {
  edit("hello world", 6);
  EXPECT_TRUE(press(kKeyRightArrow, kModifierShift));
  EXPECT_TRUE(press(kKeyRightArrow, kModifierShift));
  EXPECT_EQ(editor.selected(), "wo");
  EXPECT_TRUE(press(kKeyLeftArrow));
  EXPECT_EQ(editor.caret, 6) << "Left collapses to the selection's start";
  EXPECT_FALSE(editor.hasSelection());

  EXPECT_TRUE(press(kKeyEnd, kModifierShift));
  EXPECT_EQ(editor.selected(), "world");
  type("there");
  EXPECT_EQ(editor.draft, "hello there");
}

TEST_F(Keys, WordAndLineMoves) {
  struct moveCase {
    const char* name;
    uint16_t key;
    uint64_t modifiers;
    int64_t from;
    int64_t to;
  };
  // "foo_bar baz\n  qux": the underscore belongs to the word.
  const moveCase cases[] = {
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
  for (const moveCase& c : cases) {
    SCOPED_TRACE(c.name);
    edit("foo_bar baz\n  qux", c.from);
    EXPECT_TRUE(press(c.key, c.modifiers));
    EXPECT_EQ(editor.caret, c.to);
    EXPECT_EQ(editor.anchor, c.to);

    edit("foo_bar baz\n  qux", c.from);
    EXPECT_TRUE(press(c.key, c.modifiers | kModifierShift));
    EXPECT_EQ(editor.caret, c.to);
    EXPECT_EQ(editor.anchor, c.from) << "Shift keeps the anchor";
  }
}

TEST_F(Keys, OptionBackspaceAndDeleteEraseWords) {
  edit("foo bar", 7);
  EXPECT_TRUE(press(kKeyBackspace, kModifierOption));
  EXPECT_EQ(editor.draft, "foo ");
  edit("foo bar", 0);
  EXPECT_TRUE(press(kKeyForwardDelete, kModifierOption));
  EXPECT_EQ(editor.draft, "bar");
  // With a selection Option does not widen it.
  edit("foo bar", 5);
  editor.anchor = 6;
  EXPECT_TRUE(press(kKeyBackspace, kModifierOption));
  EXPECT_EQ(editor.draft, "foo br");
  // Refused erases still count as handled.
  edit("x", 0);
  EXPECT_TRUE(press(kKeyBackspace));
  EXPECT_EQ(editor.draft, "x");
}

TEST_F(Keys, ReturnKeepsTheIndentationBeforeTheCaret) {
  edit("  \tbegin", 8);
  EXPECT_TRUE(press(kKeyReturn));
  EXPECT_EQ(editor.draft, "  \tbegin\n  \t");
  EXPECT_EQ(editor.caret, 12);

  edit("  \tbegin", 1);  // inside the blanks: only those before the caret
  EXPECT_TRUE(press(kKeyEnter));
  EXPECT_EQ(editor.draft, " \n  \tbegin");

  edit("x\n    y", 7);
  EXPECT_TRUE(press(kKeyReturn));
  EXPECT_EQ(editor.draft, "x\n    y\n    ");
  EXPECT_TRUE(press(kKeyTab));
  EXPECT_EQ(editor.draft, "x\n    y\n    \t");
}

TEST_F(Keys, VerticalMovesKeepTheVisualColumn) {
  edit("0123456789abc\nxyz\n0123456789abc", 10);
  EXPECT_TRUE(press(kKeyDownArrow));
  EXPECT_EQ(editor.caret, 17) << "a short row puts the caret at its end";
  EXPECT_TRUE(press(kKeyDownArrow));
  EXPECT_EQ(editor.caret, 21) << "column 3 is kept from the short row";
  EXPECT_TRUE(press(kKeyUpArrow, kModifierShift));
  EXPECT_EQ(editor.caret, 17);
  EXPECT_EQ(editor.anchor, 21);
  edit("abc", 2);
  EXPECT_TRUE(press(kKeyUpArrow));
  EXPECT_EQ(editor.caret, 2) << "row 0 is as high as it goes";
}

TEST_F(Keys, PageMovesByTheVisibleRows) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line\n";
  edit(text, 2);
  ASSERT_EQ(editor.visibleRows(), 16);
  EXPECT_TRUE(press(kKeyPageDown));
  EXPECT_EQ(editor.visualPosition(editor.caret), (visualPoint{16, 2}));
  EXPECT_EQ(editor.row, 1) << "the view follows the caret";
  EXPECT_TRUE(press(kKeyPageDown));
  EXPECT_TRUE(press(kKeyPageUp));
  EXPECT_EQ(editor.visualPosition(editor.caret), (visualPoint{16, 2}));
  EXPECT_TRUE(press(kKeyPageUp));
  EXPECT_TRUE(press(kKeyPageUp));
  EXPECT_EQ(editor.caret, 2);
  EXPECT_EQ(editor.row, 0);
}

TEST_F(Keys, CommandCombinationsUseTheClipboard) {
  auto& board = frontend->board;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "row\n";
  edit(text, 0);

  // Select all leaves the view where it is.
  EXPECT_TRUE(press('a', kModifierCommand, "a"));
  EXPECT_EQ(editor.anchor, 0);
  EXPECT_EQ(editor.caret, editor.size());
  EXPECT_EQ(editor.row, 0);

  edit("one two", 0);
  EXPECT_FALSE(press('c', kModifierCommand, "c")) << "nothing to copy";
  EXPECT_EQ(board.writes, 0);
  editor.caret = 3;
  EXPECT_TRUE(press('C', kModifierCommand | kModifierShift, "C"));
  EXPECT_EQ(board.contents, "one");
  EXPECT_EQ(editor.draft, "one two");

  EXPECT_TRUE(press('x', kModifierControl, "x"));
  EXPECT_EQ(board.contents, "one");
  EXPECT_EQ(editor.draft, " two");

  editor.caret = editor.anchor = editor.size();
  board.contents = "\r\nthree\rfour";
  EXPECT_TRUE(press('v', kModifierCommand, "v"));
  EXPECT_EQ(editor.draft, " two\nthree\nfour") << "pasted line endings become line feeds";

  board.contents.reset();
  EXPECT_FALSE(press('v', kModifierCommand, "v")) << "no string to paste";

  // A refused copy makes Command-X a plain (unhandled) key.
  editor.anchor = 0;
  board.refuse = true;
  EXPECT_FALSE(press('x', kModifierCommand, "x"));
  EXPECT_EQ(editor.draft, " two\nthree\nfour");
}

// A paste that would make the draft longer than a script may be is not
// made, and the status line says why; one that fits exactly, or replaces a
// selection and so grows the draft less, is made.
TEST_F(Keys, APastePastTheLimitIsRefusedAndSaidSo) {
  auto& board = frontend->board;
  edit("abc", 3);
  board.contents = std::string(static_cast<size_t>(kMaxDraftBytes) - 2, 'x');
  EXPECT_TRUE(press('v', kModifierCommand, "v"));
  EXPECT_EQ(editor.draft, "abc");
  EXPECT_EQ(editor.status, kPasteTooLongStatus);
  EXPECT_EQ(editor.status, "Paste refused: the script would be longer than 131072 bytes");

  editor.anchor = 2;  // "c" selected: the paste replaces it and fits
  EXPECT_TRUE(press('v', kModifierCommand, "v"));
  EXPECT_EQ(editor.size(), kMaxDraftBytes);
}

TEST_F(Keys, CopyNeedsFocus) {
  edit("abc", 0);
  editor.caret = 2;
  editor.focused = false;
  EXPECT_FALSE(editor.copySelection());
  EXPECT_FALSE(frontend->board.contents);
}

TEST_F(Keys, KeysGoToTheSystemWhileAPanelIsOpenOrFromAStaleSurface) {
  edit("abc", 0);
  frontend->click(kToolbarLoad);
  editor.focused = true;
  EXPECT_FALSE(type("x"));
  EXPECT_FALSE(press(kKeyF9));
  EXPECT_EQ(editor.draft, "abc");
  EXPECT_EQ(owner.active(), nullptr);
  picker().close();

  std::shared_ptr<testing::fakeSurface> old = frontend->surfaces.back();
  editor.Remove();
  ASSERT_FALSE(editor.Attach("NSView", &parent));
  edit("abc", 0);
  EXPECT_TRUE(editor.keyDown(*old, 'x', 0, "x")) << "a stale surface's key is swallowed";
  EXPECT_EQ(editor.draft, "abc");
}

TEST_F(Keys, EditsAtTheSizeLimitAreRefusedButHandled) {
  edit(std::string(131072, 'a'), 0);
  EXPECT_TRUE(type("b"));
  EXPECT_EQ(editor.size(), 131072);
  EXPECT_EQ(editor.draft[0], 'a');
}

TEST_F(Keys, UnknownActionsAreNotHandled) {
  edit("abc", 0);
  EXPECT_FALSE(editor.key(static_cast<scriptCocoaAction>(17), "x", false, false, false));
  EXPECT_EQ(editor.draft, "abc");
}

}  // namespace
}  // namespace quirnel::editor
