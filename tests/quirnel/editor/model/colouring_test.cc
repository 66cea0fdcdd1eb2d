/*
 * Checks how script text is split into coloured spans, from whole texts down to the helpers. A
 * table of small texts fixes the exact output of SourceSyntax, and further tests cover the keyword
 * list, the search for a closing delimiter and the lookup of one offset's ink. Another test runs
 * the compiler's Lexer over the same text as SourceSyntax and requires both to agree on where
 * tokens begin and end. Spans are byte offsets with the end excluded, sorted by position, and text
 * without a span is plain.
 */
#include "quirnel/editor/model/colouring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lexer.h"
#include "quirnel/editor/model/document.h"

namespace quirnel::editor {
namespace {

// One text and the complete list of spans it must give. The name becomes part of the generated
// test name, so it has to be unique and made of letters, digits or underscores.
struct ColouringCase {
  const char* name;
  std::string text;
  std::vector<InkSpan> spans;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const ColouringCase& c, std::ostream* os) { *os << c.name; }
};

class Colouring : public ::testing::TestWithParam<ColouringCase> {};

// The whole vectors are compared, so a surplus span fails as surely as a missing one. That is what
// gives the cases with an empty list their meaning: nothing in their text may be coloured.
TEST_P(Colouring, GivesTheExpectedSpans) {
  const ColouringCase& c = GetParam();
  EXPECT_EQ(SourceSyntax(c.text), c.spans) << c.text;
}

// Offsets count bytes, so the two-byte letter in MultiByteIsPlain puts "of" at 3 to 5. Integers
// stay plain; a point or an exponent makes a coloured number, but "0..1" is a range. In "(*)x*)"
// the star of the opener cannot also close it, so the comment runs to 6. Predeclared names share
// the string ink. A declaration hides them whatever the case: "max" hides Max and the parameter
// Tempo hides the predeclared one, which leaves only Cos, at 121 to 124.
INSTANTIATE_TEST_SUITE_P(
    Texts, Colouring,
    ::testing::Values(
        ColouringCase{"Empty", "", {}},
        ColouringCase{"KeywordsAndNumber",
                      "BEGIN x := 1.5; end",
                      {{0, 5, kInkKeyword}, {11, 14, kInkNumber}, {16, 19, kInkKeyword}}},
        ColouringCase{"IntegersArePlain", "10 0..1", {}},
        ColouringCase{
            "Exponents", "1e5 1E5 2.5e-3", {{0, 3, kInkNumber}, {4, 7, kInkNumber}, {8, 14, kInkNumber}}},
        ColouringCase{"TrailingPoint", "2. x", {{0, 2, kInkNumber}}},
        ColouringCase{"MalformedExponentIsANumber", "2e+", {{0, 3, kInkNumber}}},
        ColouringCase{"LineCommentAtEnd", "x // note", {{2, 9, kInkComment}}},
        ColouringCase{"LineCommentStopsAtLineFeed", "// a\nend", {{0, 4, kInkComment}, {5, 8, kInkKeyword}}},
        ColouringCase{"BraceComment", "{ a } b", {{0, 5, kInkComment}}},
        ColouringCase{"OpenBraceToEnd", "x { never", {{2, 9, kInkComment}}},
        ColouringCase{"ParenStarDoesNotCloseItself", "(*)x*) y", {{0, 6, kInkComment}}},
        ColouringCase{"OpenParenStarToEnd", "(* and", {{0, 6, kInkComment}}},
        ColouringCase{"DoubledQuote", "'it''s' x", {{0, 7, kInkString}}},
        ColouringCase{"UnterminatedStringEndsAtLine", "'abc\nvar", {{0, 4, kInkString}, {5, 8, kInkKeyword}}},
        ColouringCase{"UnterminatedStringToEnd", "x 'ab", {{2, 5, kInkString}}},
        ColouringCase{"TypeNamesStayPlain", "integer Double VSTProcessSample true", {}},
        ColouringCase{"QuoteInsideComment", "{ ' } 'a'", {{0, 5, kInkComment}, {6, 9, kInkString}}},
        ColouringCase{"CommentInsideString", "'{ (* //' x", {{0, 9, kInkString}}},
        ColouringCase{
            "BracesIndependentOfParenStar", "(* } *) {*)}", {{0, 7, kInkComment}, {8, 12, kInkComment}}},
        ColouringCase{"WordEndsWhereTheLexerSaysSo", "1_000 end_ _end", {}},
        ColouringCase{"NumberThenWord", "0x10 1.5e3do", {{5, 10, kInkNumber}, {10, 12, kInkKeyword}}},
        ColouringCase{"RangeIsNotANumber", "[0..1]", {}},
        ColouringCase{"MultiByteIsPlain", "\xC3\xA9 of", {{3, 5, kInkKeyword}}},
        ColouringCase{
            "PredeclaredNames",
            "Data := SIN(Pi * Tempo) + EnsureRange(x, 0, 1);",
            {{8, 11, kInkString}, {12, 14, kInkString}, {17, 22, kInkString}, {26, 37, kInkString}}},
        ColouringCase{
            "DeclaredNamesHidePredeclaredOnes",
            "var Sin, max : Double;\nprocedure VSTProcessSample(Tempo : Integer; var Data : Double);\n"
            "begin Data := Sin + Max + Tempo + Cos(1) end",
            {{0, 3, kInkKeyword},
             {23, 32, kInkKeyword},
             {67, 70, kInkKeyword},
             {87, 92, kInkKeyword},
             {121, 124, kInkString},
             {128, 131, kInkKeyword}}}),
    [](const ::testing::TestParamInfo<ColouringCase>& testInfo) { return testInfo.param.name; });

// IsKeyword is asked with lower-case words only; the upper-case forms go through SourceSyntax,
// which has to ignore case itself.
TEST(Keywords, AllSixtyOneMatchInAnyCaseAndNothingElse) {
  const std::vector<std::string> keywords = {"as",
                                             "do",
                                             "if",
                                             "in",
                                             "is",
                                             "of",
                                             "or",
                                             "to",
                                             "and",
                                             "asm",
                                             "div",
                                             "end",
                                             "for",
                                             "mod",
                                             "nil",
                                             "not",
                                             "set",
                                             "shl",
                                             "shr",
                                             "try",
                                             "var",
                                             "xor",
                                             "case",
                                             "else",
                                             "file",
                                             "goto",
                                             "then",
                                             "type",
                                             "unit",
                                             "uses",
                                             "with",
                                             "array",
                                             "begin",
                                             "class",
                                             "const",
                                             "label",
                                             "raise",
                                             "until",
                                             "while",
                                             "downto",
                                             "except",
                                             "inline",
                                             "object",
                                             "packed",
                                             "record",
                                             "repeat",
                                             "string",
                                             "exports",
                                             "finally",
                                             "library",
                                             "program",
                                             "function",
                                             "property",
                                             "inherited",
                                             "interface",
                                             "procedure",
                                             "destructor",
                                             "constructor",
                                             "finalization",
                                             "implementation",
                                             "initialization"};
  // Guards the list above, since a word dropped from it would otherwise go untested without
  // notice.
  ASSERT_EQ(keywords.size(), 61u);
  for (const std::string& word : keywords) {
    EXPECT_TRUE(IsKeyword(word)) << word;
    std::string upper = word;
    // Plain arithmetic is enough because the list holds nothing but lower-case ASCII letters.
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(SourceSyntax(upper),
              (std::vector<InkSpan>{{0, static_cast<int64_t>(word.size()), kInkKeyword}}))
        << upper;
  }
  // Type names and literals are not keywords, and "ends" shows that a word must match as a whole
  // and not just begin with "end".
  for (const char* plain :
       {"integer", "double", "single", "longint", "true", "false", "vstprocesssample", "ends"}) {
    EXPECT_FALSE(IsKeyword(plain)) << plain;
  }
}

// The result is the offset just past the delimiter, or the length of the text when there is none.
// In "{ a } }" the search from 1 finds the brace at 4 and gives 5, ignoring the later one.
TEST(ThroughDelimiter, EndsBehindTheFirstOccurrenceFromStart) {
  EXPECT_EQ(ThroughDelimiter("{ a } }", 1, "}"), 5);
  EXPECT_EQ(ThroughDelimiter("(*)", 2, "*)"), 3);
  EXPECT_EQ(ThroughDelimiter("(*)", 1, "*)"), 3);
  // From 2 the star at 1 is already behind, so nothing is found and the result is the length, 5.
  // The shorter "(*)" cannot show this, as both outcomes give 3 there.
  EXPECT_EQ(ThroughDelimiter("(*) x", 2, "*)"), 5);
  EXPECT_EQ(ThroughDelimiter("abc", 1, "}"), 3);
  // A start beyond the end is allowed and also gives the length.
  EXPECT_EQ(ThroughDelimiter("abc", 9, "}"), 3);
}

// The colouring's words and numbers end where the compiler's lexer ends
// them, over a text that mixes every token class.
TEST(Colouring, SpansCoverWholeLexerTokens) {
  // The tail adds forms the default script may lack: an exponent, a trailing point, a range, and
  // words that merely begin with a keyword, such as Begin1 and end_.
  const std::string text = std::string(kDefaultScript) + "\n x := 1.5e3 + 2. * 3E4 - 0..1 + Begin1 + end_;";
  Lexer lex(text);
  std::vector<InkSpan> spans = SourceSyntax(text);
  for (;;) {
    TokenResult next = lex.Next();
    ASSERT_FALSE(next.err) << next.err.Message();
    if (next.tok.text == kEndToken) break;
    // Position of the token's first byte: count from the lexer's position back.
    int64_t end = lex.position;
    // This relies on the lexer stopping right behind the token and on the token's text having the
    // same length as its source: five bytes ending at 9 start at 4.
    int64_t start = end - static_cast<int64_t>(next.tok.text.size());
    for (const InkSpan& span : spans) {
      // Comments are left out; the other inks are the ones held to token bounds.
      if (span.ink == kInkComment) continue;
      // Both ranges exclude their end, so a token and a span that merely touch do not overlap. A
      // token that no span overlaps is plain and passes unchecked.
      bool overlaps = span.first < end && start < span.last;
      if (overlaps) {
        EXPECT_EQ(span.first, start) << next.tok.text;
        EXPECT_EQ(span.last, end) << next.tok.text;
      }
    }
  }
}

// The index is carried from call to call and moves forward through the spans, so offsets must not
// decrease unless it is set back to 0. Offset 4 already belongs to the second span because the
// first excludes its end, and offset 10 lies behind the last span and is plain.
TEST(InkAt, WalksSpansInOffsetOrder) {
  const std::vector<InkSpan> spans = {{2, 4, kInkKeyword}, {4, 6, kInkNumber}, {9, 10, kInkString}};
  const std::vector<EditorInk> expected = {kInkPlain,  kInkPlain,  kInkKeyword, kInkKeyword,
                                           kInkNumber, kInkNumber, kInkPlain,   kInkPlain,
                                           kInkPlain,  kInkString, kInkPlain};
  size_t index = 0;
  for (int64_t offset = 0; offset < static_cast<int64_t>(expected.size()); ++offset) {
    EXPECT_EQ(InkAt(spans, index, offset), expected[static_cast<size_t>(offset)]) << offset;
  }
  // Skipping offsets (invisible characters) still finds the right span.
  index = 0;
  // Starting at 5 passes over the span from 2 to 4 in a single call.
  EXPECT_EQ(InkAt(spans, index, 5), kInkNumber);
  EXPECT_EQ(InkAt(spans, index, 9), kInkString);
}

}  // namespace
}  // namespace quirnel::editor
