/*
 * Checks the lexer's tokens, their positions and its error texts. A helper drains a lexer into a
 * list of strings, and a table of named inputs is compared with such lists, so one comparison
 * covers text, line, column, order and count. The tests after the table step the lexer by hand for
 * what a list can't show: repeated calls at the end, the token that comes with an error, and
 * measuring from a chosen offset. Lines and columns count from 1, and a column is one byte.
 */
#include "engine/lexer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quirnel {
namespace {

using ::testing::ElementsAreArray;

// Every token up to and including "<end>" as "text@line:column", or the
// lexer's error text as the last entry.
std::vector<std::string> LexAll(std::string_view text) {
  Lexer lex(text);
  std::vector<std::string> out;
  // The bound keeps a lexer that stops advancing from hanging the test: after 1000 tokens without
  // an end the list closes with "no end", which no case expects.
  for (int guard = 0; guard < 1000; ++guard) {
    TokenResult r = lex.Next();
    // An error ends the list, so "x # @ ^" reports only its first fault. Tokens in front of the
    // fault stay in the list.
    if (r.err) {
      out.push_back("error " + r.err.Message());
      return out;
    }
    out.push_back(r.tok.text + "@" + std::to_string(r.tok.line) + ":" + std::to_string(r.tok.column));
    // The end token is already in the list here, so inputs that lex without error must name the
    // end position too.
    if (r.tok.text == kEndToken) return out;
  }
  out.push_back("no end");
  return out;
}

struct LexCase {
  const char* name;
  // A std::string, because the NUL case holds a zero byte and passes its length of 2 explicitly.
  std::string text;
  std::vector<std::string> tokens;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name; }
};

class LexerTokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTokens, ProducesTokensWithPositions) {
  EXPECT_THAT(LexAll(GetParam().text), ElementsAreArray(GetParam().tokens));
}

// In BlanksAndCommentsOnly the third line has 7 bytes of comment, a blank and 4 bytes of line
// comment, so the end lies at 3:13. A dot joins the number in front of it unless a second dot
// follows: "1." is one token, but "1..5" gives three. An unfinished comment is reported where it
// opens, not where the text ends.
INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerTokens,
    ::testing::Values(
        LexCase{"Empty", "", {"<end>@1:1"}},
        LexCase{"BlanksAndCommentsOnly", " \t\r\n{ a }\n(* b *) // c", {"<end>@3:13"}},
        LexCase{"LowerCasesWords",
                "VSTProcessSample vstPROCESSsample BEGIN",
                {"vstprocesssample@1:1", "vstprocesssample@1:18", "begin@1:35", "<end>@1:40"}},
        LexCase{"RangeBetweenNumbers", "1..5", {"1@1:1", "..@1:2", "5@1:4", "<end>@1:5"}},
        LexCase{"NumberForms",
                "1.5 1. 1.5e-3 2E7",
                {"1.5@1:1", "1.@1:5", "1.5e-3@1:8", "2e7@1:15", "<end>@1:18"}},
        LexCase{"MalformedNumbersStayWhole", "1e 2e+", {"1e@1:1", "2e+@1:4", "<end>@1:7"}},
        LexCase{"UnderscoreEndsNumber", "1_000", {"1@1:1", "_000@1:2", "<end>@1:6"}},
        LexCase{"NoHexadecimal", "0x10", {"0@1:1", "x10@1:2", "<end>@1:5"}},
        LexCase{"ExponentAfterFraction", "1.e5 3e+", {"1.e5@1:1", "3e+@1:6", "<end>@1:9"}},
        LexCase{"Assignment", "x:=1", {"x@1:1", ":=@1:2", "1@1:4", "<end>@1:5"}},
        LexCase{"NotEqual", "a<>b", {"a@1:1", "<>@1:2", "b@1:4", "<end>@1:5"}},
        LexCase{"GreaterThenLess", "><", {">@1:1", "<@1:2", "<end>@1:3"}},
        LexCase{"TwoEquals", "==", {"=@1:1", "=@1:2", "<end>@1:3"}},
        LexCase{"LeadingDot", ".5", {".@1:1", "5@1:2", "<end>@1:3"}},
        LexCase{"DotBetweenWords", "a.b", {"a@1:1", ".@1:2", "b@1:3", "<end>@1:4"}},
        LexCase{"TwoByteSymbols", "<= >= :", {"<=@1:1", ">=@1:4", ":@1:7", "<end>@1:8"}},
        LexCase{"SymbolAtEnd", "x<", {"x@1:1", "<@1:2", "<end>@1:3"}},
        LexCase{"OneByteSymbols",
                ";,()[]+-*/",
                {";@1:1", ",@1:2", "(@1:3", ")@1:4", "[@1:5", "]@1:6", "+@1:7", "-@1:8", "*@1:9", "/@1:10",
                 "<end>@1:11"}},
        LexCase{"TabCountsOneColumn", "\tx", {"x@1:2", "<end>@1:3"}},
        LexCase{"CarriageReturnCountsOneColumn", "a\r\nb", {"a@1:1", "b@2:1", "<end>@2:2"}},
        LexCase{"LineFeedResetsColumn", "a\n  b", {"a@1:1", "b@2:3", "<end>@2:4"}},
        LexCase{"MultiByteCharacterInCommentCountsBytes", "{\xC3\xA9} x", {"x@1:6", "<end>@1:7"}},
        LexCase{"TextAfterBraceComment", "{ a } b", {"b@1:7", "<end>@1:8"}},
        LexCase{"CommentsDoNotNest", "{ (* } x (* { *) y", {"x@1:8", "y@1:18", "<end>@1:19"}},
        LexCase{"BraceInsideParenComment", "(* } *)z", {"z@1:8", "<end>@1:9"}},
        LexCase{"LineCommentWithoutFinalLineFeed", "x // rest", {"x@1:1", "<end>@1:10"}},
        LexCase{"LineCommentKeepsLineFeed", "x // rest\ny", {"x@1:1", "y@2:1", "<end>@2:2"}},
        LexCase{"SlashAloneIsDivision", "a/b", {"a@1:1", "/@1:2", "b@1:3", "<end>@1:4"}},
        LexCase{"ParenWithoutStarIsSymbol", "(x)", {"(@1:1", "x@1:2", ")@1:3", "<end>@1:4"}},
        LexCase{"UnfinishedBrace", "{ open", {"error 1:1: unfinished comment"}},
        LexCase{"UnfinishedParenComment", "x (* y", {"x@1:1", "error 1:3: unfinished comment"}},
        LexCase{"ParenStarParenDoesNotCloseItself", "(*)", {"error 1:1: unfinished comment"}},
        LexCase{"UnfinishedCommentOnLaterLine", "a\n  { b *)", {"a@1:1", "error 2:3: unfinished comment"}},
        LexCase{"Dollar", "$FF", {"error 1:1: unsupported character '$'"}},
        LexCase{"SingleQuote", "'", {"error 1:1: unsupported character '\\''"}},
        LexCase{"Backslash", "a \\", {"a@1:1", "error 1:3: unsupported character '\\\\'"}},
        LexCase{"FormFeed", "\f", {"error 1:1: unsupported character '\\f'"}},
        LexCase{"VerticalTab", "\v", {"error 1:1: unsupported character '\\v'"}},
        LexCase{"NulByte", std::string("x\0", 2), {"x@1:1", "error 1:2: unsupported character '\\x00'"}},
        LexCase{"Delete", "\x7F", {"error 1:1: unsupported character '\\x7f'"}},
        // A UTF-8 character is named whole, with its code point; a byte that
        // begins no valid sequence is still shown as its own code point.
        LexCase{"TwoByteUtf8", "\xC3\xA9", {"error 1:1: unsupported character '\xC3\xA9' (U+00E9)"}},
        LexCase{"ThreeByteUtf8",
                "x \xE2\x82\xAC",
                {"x@1:1", "error 1:3: unsupported character '\xE2\x82\xAC' (U+20AC)"}},
        LexCase{"FourByteUtf8",
                "\xF0\x9F\x8E\xB5",
                {"error 1:1: unsupported character '\xF0\x9F\x8E\xB5' (U+1F3B5)"}},
        LexCase{"LoneLeadByte", "\xC3 ", {"error 1:1: unsupported character '\xC3\x83'"}},
        LexCase{"C1ControlByte", "\x80", {"error 1:1: unsupported character '\\u0080'"}},
        LexCase{"NoBreakSpaceByte", "\xA0", {"error 1:1: unsupported character '\\u00a0'"}},
        LexCase{"SoftHyphenByte", "\xAD", {"error 1:1: unsupported character '\\u00ad'"}},
        LexCase{"LatinOneByte", "\xFF", {"error 1:1: unsupported character '\xC3\xBF'"}},
        LexCase{"OtherPunctuation", "x # @ ^", {"x@1:1", "error 1:3: unsupported character '#'"}},
        LexCase{"DoubleQuote", "\"", {"error 1:1: unsupported character '\"'"}}),
    [](const ::testing::TestParamInfo<LexCase>& p) { return p.param.name; });

TEST(LexerTest, EndRepeatsAtTheSamePosition) {
  Lexer lex("x ");
  EXPECT_EQ(lex.Next().tok.text, "x");
  for (int i = 0; i < 3; ++i) {
    TokenResult r = lex.Next();
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.tok.text, kEndToken);
    EXPECT_EQ(r.tok.line, 1);
    // The "x" is column 1 and the blank column 2, so the end is column 3, and asking again must
    // not move it.
    EXPECT_EQ(r.tok.column, 3);
  }
}

TEST(LexerTest, ErrorTokenHasEmptyText) {
  Lexer lex("$");
  TokenResult r = lex.Next();
  ASSERT_TRUE(r.err);
  // A caller that reads the token despite the error sees neither the faulty character nor the end
  // token.
  EXPECT_EQ(r.tok.text, "");
}

// The syntax colouring measures words and numbers with word() alone and
// relies on it stopping just behind the token.
TEST(LexerTest, WordConsumesExactlyOneTokenWithoutSkipping) {
  struct WordCase {
    std::string text;
    // A byte offset from 0, unlike the columns; the end below is the offset just behind the token.
    int64_t start;
    std::string token;
    int64_t end;
  };
  // The "(*" case gives a plain "(" because Word() does not look for comments, whereas Next()
  // treats the same two bytes as a comment's opening.
  const WordCase cases[] = {
      {"Alpha_9+b", 0, "alpha_9", 7}, {"12.5e+3x", 0, "12.5e+3", 7}, {"1..2", 0, "1", 1},
      {"a := b", 2, ":=", 4},         {"x<>y", 1, "<>", 3},          {"(*", 0, "(", 1},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.text);
    Lexer lex(c.text);
    lex.position = c.start;
    // Position and column are separate state and must be moved together. Each text is a single
    // line, so the column is the offset plus 1.
    lex.column = c.start + 1;
    TokenResult r = lex.Word();
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.tok.text, c.token);
    EXPECT_EQ(r.tok.column, c.start + 1);
    EXPECT_EQ(lex.position, c.end);
    EXPECT_EQ(lex.column, c.end + 1);
  }
}

TEST(LexerTest, PositionsAfterMultiLineComment) {
  EXPECT_THAT(LexAll("(* a\nbc\n*)x"), ElementsAreArray({"x@3:3", "<end>@3:4"}));
}

}  // namespace
}  // namespace quirnel
