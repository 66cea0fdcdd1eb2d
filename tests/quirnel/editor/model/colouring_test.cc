#include "quirnel/editor/model/colouring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lexer.h"
#include "quirnel/editor/model/document.h"

namespace quirnel::editor {
namespace {

struct ColouringCase {
  const char* name;
  std::string text;
  std::vector<inkSpan> spans;
};

class Colouring : public ::testing::TestWithParam<ColouringCase> {};

TEST_P(Colouring, GivesTheExpectedSpans) {
  const ColouringCase& c = GetParam();
  EXPECT_EQ(sourceSyntax(c.text), c.spans) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Colouring,
    ::testing::Values(
        ColouringCase{"Empty", "", {}},
        ColouringCase{"KeywordsAndNumber",
                      "BEGIN x := 1.5; end",
                      {{0, 5, inkKeyword}, {11, 14, inkNumber}, {16, 19, inkKeyword}}},
        ColouringCase{"IntegersArePlain", "10 0..1", {}},
        ColouringCase{
            "Exponents", "1e5 1E5 2.5e-3", {{0, 3, inkNumber}, {4, 7, inkNumber}, {8, 14, inkNumber}}},
        ColouringCase{"TrailingPoint", "2. x", {{0, 2, inkNumber}}},
        ColouringCase{"MalformedExponentIsANumber", "2e+", {{0, 3, inkNumber}}},
        ColouringCase{"LineCommentAtEnd", "x // note", {{2, 9, inkComment}}},
        ColouringCase{"LineCommentStopsAtLineFeed", "// a\nend", {{0, 4, inkComment}, {5, 8, inkKeyword}}},
        ColouringCase{"BraceComment", "{ a } b", {{0, 5, inkComment}}},
        ColouringCase{"OpenBraceToEnd", "x { never", {{2, 9, inkComment}}},
        ColouringCase{"ParenStarDoesNotCloseItself", "(*)x*) y", {{0, 6, inkComment}}},
        ColouringCase{"OpenParenStarToEnd", "(* and", {{0, 6, inkComment}}},
        ColouringCase{"DoubledQuote", "'it''s' x", {{0, 7, inkString}}},
        ColouringCase{"UnterminatedStringEndsAtLine", "'abc\nvar", {{0, 4, inkString}, {5, 8, inkKeyword}}},
        ColouringCase{"UnterminatedStringToEnd", "x 'ab", {{2, 5, inkString}}},
        ColouringCase{"TypeNamesStayPlain", "integer Double VSTProcessSample true", {}},
        ColouringCase{"QuoteInsideComment", "{ ' } 'a'", {{0, 5, inkComment}, {6, 9, inkString}}},
        ColouringCase{"CommentInsideString", "'{ (* //' x", {{0, 9, inkString}}},
        ColouringCase{
            "BracesIndependentOfParenStar", "(* } *) {*)}", {{0, 7, inkComment}, {8, 12, inkComment}}},
        ColouringCase{"WordEndsWhereTheLexerSaysSo", "1_000 end_ _end", {}},
        ColouringCase{"NumberThenWord", "0x10 1.5e3do", {{5, 10, inkNumber}, {10, 12, inkKeyword}}},
        ColouringCase{"RangeIsNotANumber", "[0..1]", {}},
        ColouringCase{"MultiByteIsPlain", "\xC3\xA9 of", {{3, 5, inkKeyword}}},
        ColouringCase{"PredeclaredNames",
                      "Data := SIN(Pi * Tempo) + EnsureRange(x, 0, 1);",
                      {{8, 11, inkString}, {12, 14, inkString}, {17, 22, inkString}, {26, 37, inkString}}},
        ColouringCase{
            "DeclaredNamesHidePredeclaredOnes",
            "var Sin, max : Double;\nprocedure VSTProcessSample(Tempo : Integer; var Data : Double);\n"
            "begin Data := Sin + Max + Tempo + Cos(1) end",
            {{0, 3, inkKeyword},
             {23, 32, inkKeyword},
             {67, 70, inkKeyword},
             {87, 92, inkKeyword},
             {121, 124, inkString},
             {128, 131, inkKeyword}}}),
    [](const ::testing::TestParamInfo<ColouringCase>& testInfo) { return testInfo.param.name; });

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
  ASSERT_EQ(keywords.size(), 61u);
  for (const std::string& word : keywords) {
    EXPECT_TRUE(isKeyword(word)) << word;
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(sourceSyntax(upper), (std::vector<inkSpan>{{0, static_cast<int64_t>(word.size()), inkKeyword}}))
        << upper;
  }
  for (const char* plain :
       {"integer", "double", "single", "longint", "true", "false", "vstprocesssample", "ends"}) {
    EXPECT_FALSE(isKeyword(plain)) << plain;
  }
}

TEST(ThroughDelimiter, EndsBehindTheFirstOccurrenceFromStart) {
  EXPECT_EQ(throughDelimiter("{ a } }", 1, "}"), 5);
  EXPECT_EQ(throughDelimiter("(*)", 2, "*)"), 3);
  EXPECT_EQ(throughDelimiter("(*)", 1, "*)"), 3);
  EXPECT_EQ(throughDelimiter("(*) x", 2, "*)"), 5);
  EXPECT_EQ(throughDelimiter("abc", 1, "}"), 3);
  EXPECT_EQ(throughDelimiter("abc", 9, "}"), 3);
}

// The colouring's words and numbers end where the compiler's lexer ends
// them, over a text that mixes every token class.
TEST(Colouring, SpansCoverWholeLexerTokens) {
  const std::string text = std::string(kDefaultScript) + "\n x := 1.5e3 + 2. * 3E4 - 0..1 + Begin1 + end_;";
  lexer lex(text);
  std::vector<inkSpan> spans = sourceSyntax(text);
  for (;;) {
    tokenResult next = lex.next();
    ASSERT_FALSE(next.err) << next.err.Message();
    if (next.tok.text == kEndToken) break;
    // Position of the token's first byte: count from the lexer's position back.
    int64_t end = lex.position;
    int64_t start = end - static_cast<int64_t>(next.tok.text.size());
    for (const inkSpan& span : spans) {
      if (span.ink == inkComment) continue;
      bool overlaps = span.first < end && start < span.last;
      if (overlaps) {
        EXPECT_EQ(span.first, start) << next.tok.text;
        EXPECT_EQ(span.last, end) << next.tok.text;
      }
    }
  }
}

TEST(InkAt, WalksSpansInOffsetOrder) {
  const std::vector<inkSpan> spans = {{2, 4, inkKeyword}, {4, 6, inkNumber}, {9, 10, inkString}};
  const std::vector<editorInk> expected = {inkPlain, inkPlain, inkKeyword, inkKeyword, inkNumber, inkNumber,
                                           inkPlain, inkPlain, inkPlain,   inkString,  inkPlain};
  size_t index = 0;
  for (int64_t offset = 0; offset < static_cast<int64_t>(expected.size()); ++offset) {
    EXPECT_EQ(inkAt(spans, index, offset), expected[static_cast<size_t>(offset)]) << offset;
  }
  // Skipping offsets (invisible characters) still finds the right span.
  index = 0;
  EXPECT_EQ(inkAt(spans, index, 5), inkNumber);
  EXPECT_EQ(inkAt(spans, index, 9), inkString);
}

}  // namespace
}  // namespace quirnel::editor
