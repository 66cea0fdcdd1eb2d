/*
 * Builds small drafts, runs one operation on an EditorDocument and compares the draft, caret and
 * anchor with exact values. Caret, anchor and every offset here count bytes, while steps move by
 * whole UTF-8 characters, so multi-byte cases decide many expected numbers. Text enters through
 * Attach, Reset or Replace, which turn carriage returns into line feeds; line, word and search
 * queries then work on the resulting draft. The selection is the range between caret and anchor in
 * either order, and Replace and Erase return whether they changed anything.
 */
#include "quirnel/editor/model/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quirnel::editor {
namespace {

// Sets the fields directly, so neither line-ending conversion nor the size limit applies and a
// case can start from a draft the editing calls would refuse. A negative anchor means no
// selection: the anchor is put on the caret.
EditorDocument WithText(std::string text, int64_t caret, int64_t anchor = -1) {
  EditorDocument d;
  d.draft = std::move(text);
  d.caret = caret;
  d.anchor = anchor < 0 ? caret : anchor;
  return d;
}

TEST(DefaultScript, HasNineLinesAndTheDocumentedSizes) {
  EXPECT_EQ(kDefaultScript.size(), 207u);
  // Eight line feeds separate nine lines because the text does not end in one.
  EXPECT_EQ(std::count(kDefaultScript.begin(), kDefaultScript.end(), '\n'), 8);
  EXPECT_FALSE(kDefaultScript.ends_with("\n"));
}

TEST(NormalizeSource, TurnsEveryCarriageReturnIntoOneLineFeed) {
  struct Case {
    std::string in, out;
  };
  // A carriage return joins only with a line feed directly behind it. In "a\r\r\nb" the first
  // return stands alone and the second forms a pair, which gives two line feeds; in "a\n\rb" the
  // order is reversed, so both count.
  for (const Case& c : std::vector<Case>{{"a\r\nb", "a\nb"},
                                         {"a\rb", "a\nb"},
                                         {"a\r\r\nb", "a\n\nb"},
                                         {"a\n\rb", "a\n\nb"},
                                         {"\r", "\n"},
                                         {"\t x \t", "\t x \t"}}) {
    EXPECT_EQ(NormalizeSource(c.in), c.out) << c.in;
  }
}

TEST(Attach, EmptySourceShowsTheDefaultScript) {
  EditorDocument d = WithText("junk", 3);
  d.Attach("");
  EXPECT_EQ(d.draft, kDefaultScript);
  EXPECT_EQ(d.caret, 0);
  EXPECT_EQ(d.anchor, 0);
}

// The editor opens on a compiled script exactly as it was compiled: one row
// per line, blank and trailing lines kept, nothing of the default script
// added, the caret at its start.
TEST(Attach, SourceShowsLineByLineAsCompiled) {
  struct Case {
    std::string source, draft;
    std::vector<std::string> rows;
  };
  // A trailing line feed opens one more, empty row: "x\ny\n\n" has the rows "x", "y", "" and "".
  for (const Case& c : std::vector<Case>{
           {"x\r\ny\n\n", "x\ny\n\n", {"x", "y", "", ""}},
           {"begin\nend;", "begin\nend;", {"begin", "end;"}},
           {"\n\nvar", "\n\nvar", {"", "", "var"}},
           {"one", "one", {"one"}},
       }) {
    EditorDocument d = WithText("junk", 2);
    d.Attach(c.source);
    EXPECT_EQ(d.draft, c.draft) << c.source;
    EXPECT_EQ(SourceOnAttach(c.source), c.draft) << c.source;
    EXPECT_EQ(d.caret, 0);
    EXPECT_EQ(d.anchor, 0);
    for (size_t line = 0; line < c.rows.size(); ++line) {
      LineRange r = d.LineBounds(static_cast<int64_t>(line));
      EXPECT_EQ(d.draft.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.end - r.start)),
                c.rows[line])
          << c.source << " line " << line;
    }
    // The loop can't notice surplus rows, as it asks just for the expected ones. The row of the
    // end of the text settles the count.
    EXPECT_EQ(d.LinePrefix(d.size()).row, static_cast<int64_t>(c.rows.size()) - 1) << c.source;
  }
}

TEST(Reset, NormalisesAndPutsTheCaretAtTheStart) {
  EditorDocument d;
  d.Attach("a\nb");
  // Offset 3 is the end of "a\nb", so a caret left in place by Reset would show.
  d.caret = d.anchor = 3;
  d.Reset("p\r\nq");
  EXPECT_EQ(d.draft, "p\nq");
  EXPECT_EQ(d.caret, 0);
  EXPECT_EQ(d.anchor, 0);
}

TEST(Replace, EmptyTextWithoutSelectionChangesNothing) {
  EditorDocument d = WithText("abc", 1);
  EXPECT_FALSE(d.Replace(""));
  EXPECT_EQ(d.draft, "abc");
  EXPECT_EQ(d.caret, 1);
}

TEST(Replace, NormalisesLineEndingsAndPutsTheCaretBehind) {
  // The caret advances by the converted length: four bytes are passed in, three are inserted, and
  // 1 + 3 gives 4.
  EditorDocument d = WithText("xy", 1);
  EXPECT_TRUE(d.Replace("a\r\nb"));
  EXPECT_EQ(d.draft, "xa\nby");
  EXPECT_EQ(d.caret, 4);
  EXPECT_EQ(d.anchor, 4);
}

TEST(Replace, SelectionIsReplacedWhicheverEndTheCaretIsAt) {
  // Caret 11 and anchor 6 select "world"; below, caret 0 and anchor 6 select "hello " from the
  // other side. An empty replacement is a real edit when there is a selection.
  EditorDocument d = WithText("hello world", 11, 6);
  EXPECT_TRUE(d.Replace("there"));
  EXPECT_EQ(d.draft, "hello there");
  d = WithText("hello world", 0, 6);
  EXPECT_TRUE(d.Replace(""));
  EXPECT_EQ(d.draft, "world");
  EXPECT_EQ(d.caret, 0);
}

// An edit is refused when its result is over the limit and no shorter than the present draft.
// Replacing two bytes by one at kMaxDraftBytes + 10 leaves kMaxDraftBytes + 9, still too long but
// accepted, so an over-long draft can be cut down step by step. Replacing two by two there is
// refused, although the same kind of swap at exactly the limit passes.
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
    // The selection runs from the anchor at 0 to the caret at c.selection; with 0 the two coincide
    // and the text is purely inserted.
    EditorDocument d = WithText(std::string(static_cast<size_t>(c.size), 'q'), c.selection, 0);
    EXPECT_EQ(d.Replace(c.text), c.changed) << c.name;
    EXPECT_EQ(d.size(), c.changed ? c.size - c.selection + static_cast<int64_t>(c.text.size()) : c.size)
        << c.name;
  }
}

TEST(SizeLimit, AScriptOfTheLargestSizeOpensWholeAndOnlyShrinks) {
  EditorDocument d;
  d.Attach(std::string(static_cast<size_t>(kMaxDraftBytes), 'v'));
  ASSERT_EQ(d.size(), kMaxDraftBytes);
  d.caret = d.size();
  d.anchor = d.size();
  EXPECT_FALSE(d.Replace("x"));
  EXPECT_TRUE(d.Erase(-1));
}

TEST(Stepping, MultiByteCharactersAndInvalidBytesAreOneCharacter) {
  // "aé€𝄞" then an invalid continuation byte and a truncated lead byte.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\x80z\xE2\x82";
  // The characters take 1, 2, 3 and 4 bytes, which gives 0, 1, 3, 6 and 10. The stray byte ends at
  // 11 and "z" at 12. The unfinished sequence at the end counts as two characters of one byte
  // each, hence 13 and 14.
  const std::vector<int64_t> forward = {0, 1, 3, 6, 10, 11, 12, 13, 14};
  for (size_t i = 0; i + 1 < forward.size(); ++i) {
    EditorDocument d = WithText(text, forward[i]);
    EXPECT_EQ(d.Adjacent(1), forward[i + 1]) << "forward from " << forward[i];
    // Stepping back must land on the offset the forward step came from, also across invalid bytes.
    d.caret = forward[i + 1];
    EXPECT_EQ(d.Adjacent(-1), forward[i]) << "backward from " << forward[i + 1];
  }
  EditorDocument end = WithText(text, static_cast<int64_t>(text.size()));
  // At either end of the text a step returns the offset it started from.
  EXPECT_EQ(end.Adjacent(1), end.size());
  EXPECT_EQ(WithText(text, 0).Adjacent(-1), 0);
}

TEST(Stepping, TwoByteCharacterIsErasedAndSelectedWhole) {
  // The two-byte character lies at offsets 1 and 2, so erasing backward from 3 must remove both
  // bytes and leave the caret at 1. Removing one byte would leave a broken sequence behind.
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
  // With a selection the direction has no effect: "bc" goes and "d" stays.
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
  // The selection is 2 to 5. Without extending, an arrow puts both ends on the near edge and takes
  // no further step; with extending, the caret moves one character from 5 and the anchor stays at
  // 2.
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
  // Forward skips the rest of the current word and then the separators, so from 0 in "foo_bar baz"
  // it reaches 8. Backward skips separators first and then goes to the start of the word before
  // them, so 11 in "  (x1 + y2)" gives 8. Without a further word the result is the end or the
  // start of the text. Two literals are split before "b" because a hexadecimal escape would
  // otherwise take that letter as another digit.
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
  // Offset 2 is the line feed itself and still belongs to row 0; the next row begins behind it, at
  // 3. Offsets past the end act like the end.
  EXPECT_EQ(plain.LinePrefix(2), (RowPrefix{0, "ab"}));
  EXPECT_EQ(plain.LinePrefix(3), (RowPrefix{1, ""}));
  EXPECT_EQ(plain.LinePrefix(5), (RowPrefix{1, "cd"}));
  EXPECT_EQ(plain.LinePrefix(6), (RowPrefix{2, ""}));
  EXPECT_EQ(plain.LinePrefix(99), (RowPrefix{2, ""}));
}

TEST(Find, MatchesIgnoringAsciiCaseAndWrapsAround) {
  EditorDocument d = WithText("Data := data * DATA;", 0);
  struct Case {
    const char* query;
    int64_t from;
    bool forward;
    int64_t want;
  };
  // Matches start at 0, 8 and 15. A forward search accepts a match at the starting offset itself,
  // a backward one just those before it: from 15 it finds 8. Past the last match either direction
  // goes round to the other end. An empty query and one longer than the text give -1.
  for (const Case& c : std::vector<Case>{{"data", 0, true, 0},
                                         {"data", 1, true, 8},
                                         {"data", 9, true, 15},
                                         {"data", 16, true, 0},
                                         {"data", 15, false, 8},
                                         {"data", 8, false, 0},
                                         {"data", 0, false, 15},
                                         {"DaTa", 20, false, 15},
                                         {"x", 0, true, -1},
                                         {"", 0, true, -1},
                                         {"Data := data * DATA; and more", 0, true, -1}}) {
    EXPECT_EQ(d.Find(c.query, c.from, c.forward), c.want)
        << c.query << " from " << c.from << " " << c.forward;
  }
  EXPECT_TRUE(d.MatchesAt(":=", 5));
  EXPECT_FALSE(d.MatchesAt(":=", 6));
  // One byte is left at 19, so a query of two cannot match there.
  EXPECT_FALSE(d.MatchesAt("A;", 19));
}

TEST(Selected, IsTheRangeBetweenCaretAndAnchor) {
  EXPECT_EQ(WithText("abcdef", 4, 1).Selected(), "bcd");
  EXPECT_EQ(WithText("abcdef", 1, 4).Selected(), "bcd");
  EXPECT_EQ(WithText("abcdef", 2).Selected(), "");
}

}  // namespace
}  // namespace quirnel::editor
