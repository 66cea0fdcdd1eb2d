#include "quirnel/editor/model/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quirnel::editor {
namespace {

EditorDocument WithText(std::string text, int64_t caret, int64_t anchor = -1) {
  EditorDocument d;
  d.draft = std::move(text);
  d.caret = caret;
  d.anchor = anchor < 0 ? caret : anchor;
  return d;
}

TEST(DefaultScript, HasNineLinesAndTheDocumentedSizes) {
  EXPECT_EQ(kDefaultScript.size(), 207u);
  EXPECT_EQ(kDefaultScriptTail.size(), 203u);
  EXPECT_TRUE(kDefaultScriptTail.starts_with("  Temp : Array [0..1] of Double;\n"));
  EXPECT_FALSE(kDefaultScript.ends_with("\n"));
}

TEST(NormalizeSource, TurnsEveryCarriageReturnIntoOneLineFeed) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{{"a\r\nb", "a\nb"},
                                         {"a\rb", "a\nb"},
                                         {"a\r\r\nb", "a\n\nb"},
                                         {"a\n\rb", "a\n\nb"},
                                         {"\r", "\n"},
                                         {"\t x \t", "\t x \t"}}) {
    EXPECT_EQ(NormalizeSource(c.in), c.out) << c.in;
  }
}

TEST(Attach, EmptySourceShowsTheDefaultScriptWithoutMergedLine) {
  EditorDocument d = WithText("junk", 3);
  d.first_line_end = 2;
  d.Attach("");
  EXPECT_EQ(d.draft, kDefaultScript);
  EXPECT_EQ(d.caret, 0);
  EXPECT_EQ(d.anchor, 0);
  EXPECT_EQ(d.first_line_end, 0);
}

TEST(Attach, SourceBecomesOneMergedFirstLine) {
  EditorDocument d;
  d.Attach("x\r\ny\n\n");
  EXPECT_EQ(d.draft, "x\ny\n\n" + std::string(kDefaultScriptTail));
  EXPECT_EQ(d.first_line_end, 4);
  EXPECT_EQ(d.LineBounds(0), (LineRange{0, 4}));
  EXPECT_EQ(d.draft.substr(0, 4), "x\ny\n");
  LineRange one = d.LineBounds(1);
  EXPECT_EQ(d.draft.substr(one.start, one.end - one.start), "  Temp : Array [0..1] of Double;");
  LineRange two = d.LineBounds(2);
  EXPECT_EQ(two.start, two.end);
  LineRange three = d.LineBounds(3);
  EXPECT_EQ(d.draft.substr(three.start, three.end - three.start),
            "procedure VSTProcessSample(Channel : Integer; var Data : Double);");
  EXPECT_EQ(SourceOnAttach("x\r\ny\n\n"), d.draft);
}

TEST(Reset, NormalisesAndDropsTheMergedLine) {
  EditorDocument d;
  d.Attach("a\nb");
  d.caret = d.anchor = 5;
  d.Reset("p\r\nq");
  EXPECT_EQ(d.draft, "p\nq");
  EXPECT_EQ(d.caret, 0);
  EXPECT_EQ(d.anchor, 0);
  EXPECT_EQ(d.first_line_end, 0);
}

// Attaching "a\nb" merges "a\nb\n" into line 0; its end is the line feed at 4.
struct MergedEdit {
  const char* name;
  int64_t caret, anchor;
  std::string text;
  int64_t first_line_end;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const MergedEdit& c, std::ostream* os) { *os << c.name; }
};

class MergedFirstLine : public ::testing::TestWithParam<MergedEdit> {};

TEST_P(MergedFirstLine, FollowsOrDissolves) {
  const MergedEdit& c = GetParam();
  EditorDocument d;
  d.Attach("a\nb");
  ASSERT_EQ(d.first_line_end, 4);
  d.caret = c.caret;
  d.anchor = c.anchor;
  bool changed = c.text.empty() ? d.Erase(-1) : d.Replace(c.text);
  EXPECT_TRUE(changed);
  EXPECT_EQ(d.first_line_end, c.first_line_end);
  if (d.first_line_end > 0) {
    EXPECT_EQ(d.draft[static_cast<size_t>(d.first_line_end)], '\n');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, MergedFirstLine,
    ::testing::Values(MergedEdit{"TypeInside", 1, 1, "z", 5}, MergedEdit{"TypeAtEnd", 4, 4, "zz", 6},
                      MergedEdit{"ReplaceInside", 0, 3, "q", 2}, MergedEdit{"LineFeedInside", 1, 1, "\n", 0},
                      MergedEdit{"LineFeedAtEnd", 4, 4, "\n", 0},
                      MergedEdit{"CarriageReturnInside", 0, 0, "\r", 0},
                      MergedEdit{"DeleteItsLineFeed", 5, 5, "", 0},
                      MergedEdit{"SelectAcrossEnd", 6, 3, "k", 0}, MergedEdit{"TypeAfter", 5, 5, "y", 4},
                      MergedEdit{"LineFeedAfter", 6, 6, "\n", 4}, MergedEdit{"BackspaceInside", 2, 2, "", 3}),
    [](const ::testing::TestParamInfo<MergedEdit>& testInfo) { return testInfo.param.name; });

TEST(Replace, EmptyTextWithoutSelectionChangesNothing) {
  EditorDocument d = WithText("abc", 1);
  EXPECT_FALSE(d.Replace(""));
  EXPECT_EQ(d.draft, "abc");
  EXPECT_EQ(d.caret, 1);
}

TEST(Replace, NormalisesLineEndingsAndPutsTheCaretBehind) {
  EditorDocument d = WithText("xy", 1);
  EXPECT_TRUE(d.Replace("a\r\nb"));
  EXPECT_EQ(d.draft, "xa\nby");
  EXPECT_EQ(d.caret, 4);
  EXPECT_EQ(d.anchor, 4);
}

TEST(Replace, SelectionIsReplacedWhicheverEndTheCaretIsAt) {
  EditorDocument d = WithText("hello world", 11, 6);
  EXPECT_TRUE(d.Replace("there"));
  EXPECT_EQ(d.draft, "hello there");
  d = WithText("hello world", 0, 6);
  EXPECT_TRUE(d.Replace(""));
  EXPECT_EQ(d.draft, "world");
  EXPECT_EQ(d.caret, 0);
}

TEST(SizeLimit, NeverGrowsBeyondTheLimitButMayShrink) {
  struct Case {
    const char* name;
    int64_t size;
    int64_t selection;
    std::string text;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"FullInsertOne", kMaxDraftBytes, 0, "x", false},
      {"FullTenByFive", kMaxDraftBytes, 10, "12345", true},
      {"FullSameSize", kMaxDraftBytes, 3, "abc", true},
      {"OneBelowInsertOne", kMaxDraftBytes - 1, 0, "x", true},
      {"OneBelowInsertTwo", kMaxDraftBytes - 1, 0, "xy", false},
      {"OverLongSameSize", kMaxDraftBytes + 10, 2, "ab", false},
      {"OverLongGrow", kMaxDraftBytes + 10, 0, "a", false},
      {"OverLongShrink", kMaxDraftBytes + 10, 2, "a", true},
      {"OverLongErase", kMaxDraftBytes + 10, 1, "", true},
  };
  for (const Case& c : cases) {
    EditorDocument d = WithText(std::string(static_cast<size_t>(c.size), 'q'), c.selection, 0);
    EXPECT_EQ(d.Replace(c.text), c.changed) << c.name;
    EXPECT_EQ(d.size(), c.changed ? c.size - c.selection + static_cast<int64_t>(c.text.size()) : c.size)
        << c.name;
  }
}

TEST(SizeLimit, AnOverLongAttachStaysEditableByShortening) {
  EditorDocument d;
  d.Attach(std::string(static_cast<size_t>(kMaxDraftBytes), 'v'));
  ASSERT_GT(d.size(), kMaxDraftBytes);
  d.caret = d.size();
  d.anchor = d.size();
  EXPECT_FALSE(d.Replace("x"));
  EXPECT_TRUE(d.Erase(-1));
}

TEST(Stepping, MultiByteCharactersAndInvalidBytesAreOneCharacter) {
  // "aé€𝄞" then an invalid continuation byte and a truncated lead byte.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\x80z\xE2\x82";
  const std::vector<int64_t> forward = {0, 1, 3, 6, 10, 11, 12, 13, 14};
  for (size_t i = 0; i + 1 < forward.size(); ++i) {
    EditorDocument d = WithText(text, forward[i]);
    EXPECT_EQ(d.Adjacent(1), forward[i + 1]) << "forward from " << forward[i];
    d.caret = forward[i + 1];
    EXPECT_EQ(d.Adjacent(-1), forward[i]) << "backward from " << forward[i + 1];
  }
  EditorDocument end = WithText(text, static_cast<int64_t>(text.size()));
  EXPECT_EQ(end.Adjacent(1), end.size());
  EXPECT_EQ(WithText(text, 0).Adjacent(-1), 0);
}

TEST(Stepping, TwoByteCharacterIsErasedAndSelectedWhole) {
  EditorDocument d = WithText("x\xC3\xA9y", 3);
  EXPECT_TRUE(d.Erase(-1));
  EXPECT_EQ(d.draft, "xy");
  EXPECT_EQ(d.caret, 1);

  d = WithText("x\xC3\xA9y", 1);
  EXPECT_TRUE(d.Erase(1));
  EXPECT_EQ(d.draft, "xy");

  d = WithText("x\xC3\xA9y", 1);
  d.Horizontal(1, true);
  EXPECT_EQ(d.Selected(), "\xC3\xA9");
  d = WithText("x\x80y", 1);
  d.Horizontal(1, true);
  EXPECT_EQ(d.Selected(), "\x80");
}

TEST(Erase, AtTheEdgesChangesNothing) {
  EditorDocument d = WithText("ab", 0);
  EXPECT_FALSE(d.Erase(-1));
  d.caret = d.anchor = 2;
  EXPECT_FALSE(d.Erase(1));
  EXPECT_EQ(d.draft, "ab");
}

TEST(Erase, RemovesTheSelectionInsteadOfACharacter) {
  EditorDocument d = WithText("abcd", 1, 3);
  EXPECT_TRUE(d.Erase(1));
  EXPECT_EQ(d.draft, "ad");
  EXPECT_EQ(d.caret, 1);
}

TEST(Horizontal, CollapsesASelectionToTheSideOfTheArrow) {
  struct Case {
    int64_t direction;
    bool extend;
    int64_t caret, anchor;
  };
  for (const Case& c :
       std::vector<Case>{{-1, false, 2, 2}, {1, false, 5, 5}, {-1, true, 4, 2}, {1, true, 6, 2}}) {
    EditorDocument d = WithText("abcdefgh", 5, 2);
    d.Horizontal(c.direction, c.extend);
    EXPECT_EQ(d.caret, c.caret) << c.direction << c.extend;
    EXPECT_EQ(d.anchor, c.anchor) << c.direction << c.extend;
  }
  EditorDocument d = WithText("ab", 1);
  d.Horizontal(1, false);
  EXPECT_EQ(d.caret, 2);
  EXPECT_EQ(d.anchor, 2);
}

TEST(AdjacentWord, MovesByWordStarts) {
  struct Case {
    std::string text;
    int64_t caret, direction, expected;
  };
  const std::vector<Case> cases = {
      {"foo_bar baz", 3, -1, 0},  // the underscore is a word character
      {"foo_bar baz", 0, 1, 8},
      {"foo_bar baz", 11, 1, 11},
      {"foo_bar baz", 8, -1, 0},
      {"foo_bar baz", 9, -1, 8},
      {"foo_bar baz", 11, -1, 8},
      {"  (x1 + y2)", 0, 1, 3},
      {"  (x1 + y2)", 3, 1, 8},
      {"  (x1 + y2)", 11, -1, 8},
      {"a := b", 6, -1, 5},
      {"a := b", 1, 1, 5},
      {"\xC3\xA9t\xC3\xA9 x", 0, 1, 6},  // letters beyond ASCII
      {"x \xD9\xA3\xD9\xA4", 2, 1, 6},   // Arabic-Indic digits
      {"a\xE2\x80\x94"
       "b",
       0, 1, 4},  // an em dash separates
      {"a\x80"
       "b",
       0, 1, 2},  // an invalid byte separates
      {"a\xC3\xA9", 3, -1, 0},
      {"   ", 3, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithText(c.text, c.caret).AdjacentWord(c.direction), c.expected)
        << c.text << " from " << c.caret << " dir " << c.direction;
  }
}

TEST(LineBounds, PlainLines) {
  EditorDocument d = WithText("ab\n\ncd", 0);
  struct Case {
    int64_t line;
    LineRange range;
  };
  for (const Case& c :
       std::vector<Case>{{-3, {0, 2}}, {0, {0, 2}}, {1, {3, 3}}, {2, {4, 6}}, {3, {6, 6}}, {9, {6, 6}}}) {
    EXPECT_EQ(d.LineBounds(c.line), c.range) << c.line;
  }
  EXPECT_EQ(WithText("ab\n", 0).LineBounds(1), (LineRange{3, 3}));
  EXPECT_EQ(WithText("ab\n", 0).LineBounds(2), (LineRange{3, 3}));
}

TEST(LineBounds, MergedFirstLineCountsAsOne) {
  EditorDocument d;
  d.draft = "a\nb\n\nc\nd";
  d.first_line_end = 4;
  struct Case {
    int64_t line;
    LineRange range;
  };
  for (const Case& c : std::vector<Case>{{-1, {0, 4}}, {0, {0, 4}}, {1, {5, 6}}, {2, {7, 8}}, {3, {8, 8}}}) {
    EXPECT_EQ(d.LineBounds(c.line), c.range) << c.line;
  }
}

TEST(Offset, StepsCharactersWithinTheLine) {
  EditorDocument d = WithText("x\n\xC3\xA9\xC3\xA9z\nlast", 0);
  struct Case {
    int64_t line, count, expected;
  };
  for (const Case& c : std::vector<Case>{{1, 0, 2},
                                         {1, 1, 4},
                                         {1, 2, 6},
                                         {1, 3, 7},
                                         {1, 1000, 7},
                                         {1, -5, 2},
                                         {0, 1000, 1},
                                         {2, 2, 10},
                                         {7, 3, 12}}) {
    EXPECT_EQ(d.Offset(c.line, c.count), c.expected) << c.line << "," << c.count;
  }
}

TEST(LinePrefix, RowAndTextBeforeTheOffset) {
  EditorDocument plain = WithText("ab\ncd\n", 0);
  EXPECT_EQ(plain.LinePrefix(0), (RowPrefix{0, ""}));
  EXPECT_EQ(plain.LinePrefix(2), (RowPrefix{0, "ab"}));
  EXPECT_EQ(plain.LinePrefix(3), (RowPrefix{1, ""}));
  EXPECT_EQ(plain.LinePrefix(5), (RowPrefix{1, "cd"}));
  EXPECT_EQ(plain.LinePrefix(6), (RowPrefix{2, ""}));
  EXPECT_EQ(plain.LinePrefix(99), (RowPrefix{2, ""}));

  EditorDocument merged;
  merged.draft = "a\nb\n\nc\nd";
  merged.first_line_end = 4;
  EXPECT_EQ(merged.LinePrefix(3), (RowPrefix{0, "a\nb"}));
  EXPECT_EQ(merged.LinePrefix(4), (RowPrefix{0, "a\nb\n"}));
  EXPECT_EQ(merged.LinePrefix(5), (RowPrefix{1, ""}));
  EXPECT_EQ(merged.LinePrefix(6), (RowPrefix{1, "c"}));
  EXPECT_EQ(merged.LinePrefix(8), (RowPrefix{2, "d"}));
}

TEST(Selected, IsTheRangeBetweenCaretAndAnchor) {
  EXPECT_EQ(WithText("abcdef", 4, 1).Selected(), "bcd");
  EXPECT_EQ(WithText("abcdef", 1, 4).Selected(), "bcd");
  EXPECT_EQ(WithText("abcdef", 2).Selected(), "");
}

}  // namespace
}  // namespace quirnel::editor
