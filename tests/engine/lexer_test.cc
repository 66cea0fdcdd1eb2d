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
std::vector<std::string> lexAll(std::string_view text) {
  lexer lex(text);
  std::vector<std::string> out;
  for (int guard = 0; guard < 1000; ++guard) {
    tokenResult r = lex.next();
    if (r.err) {
      out.push_back("error " + r.err.Message());
      return out;
    }
    out.push_back(r.tok.text + "@" + std::to_string(r.tok.line) + ":" + std::to_string(r.tok.column));
    if (r.tok.text == kEndToken) return out;
  }
  out.push_back("no end");
  return out;
}

struct lexCase {
  const char* name;
  std::string text;
  std::vector<std::string> tokens;
};

class LexerTokens : public ::testing::TestWithParam<lexCase> {};

TEST_P(LexerTokens, ProducesTokensWithPositions) {
  EXPECT_THAT(lexAll(GetParam().text), ElementsAreArray(GetParam().tokens));
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerTokens,
    ::testing::Values(
        lexCase{"Empty", "", {"<end>@1:1"}},
        lexCase{"BlanksAndCommentsOnly", " \t\r\n{ a }\n(* b *) // c", {"<end>@3:13"}},
        lexCase{"LowerCasesWords",
                "VSTProcessSample vstPROCESSsample BEGIN",
                {"vstprocesssample@1:1", "vstprocesssample@1:18", "begin@1:35", "<end>@1:40"}},
        lexCase{"RangeBetweenNumbers", "1..5", {"1@1:1", "..@1:2", "5@1:4", "<end>@1:5"}},
        lexCase{"NumberForms",
                "1.5 1. 1.5e-3 2E7",
                {"1.5@1:1", "1.@1:5", "1.5e-3@1:8", "2e7@1:15", "<end>@1:18"}},
        lexCase{"MalformedNumbersStayWhole", "1e 2e+", {"1e@1:1", "2e+@1:4", "<end>@1:7"}},
        lexCase{"UnderscoreEndsNumber", "1_000", {"1@1:1", "_000@1:2", "<end>@1:6"}},
        lexCase{"NoHexadecimal", "0x10", {"0@1:1", "x10@1:2", "<end>@1:5"}},
        lexCase{"ExponentAfterFraction", "1.e5 3e+", {"1.e5@1:1", "3e+@1:6", "<end>@1:9"}},
        lexCase{"Assignment", "x:=1", {"x@1:1", ":=@1:2", "1@1:4", "<end>@1:5"}},
        lexCase{"NotEqual", "a<>b", {"a@1:1", "<>@1:2", "b@1:4", "<end>@1:5"}},
        lexCase{"GreaterThenLess", "><", {">@1:1", "<@1:2", "<end>@1:3"}},
        lexCase{"TwoEquals", "==", {"=@1:1", "=@1:2", "<end>@1:3"}},
        lexCase{"LeadingDot", ".5", {".@1:1", "5@1:2", "<end>@1:3"}},
        lexCase{"DotBetweenWords", "a.b", {"a@1:1", ".@1:2", "b@1:3", "<end>@1:4"}},
        lexCase{"TwoByteSymbols", "<= >= :", {"<=@1:1", ">=@1:4", ":@1:7", "<end>@1:8"}},
        lexCase{"SymbolAtEnd", "x<", {"x@1:1", "<@1:2", "<end>@1:3"}},
        lexCase{"OneByteSymbols",
                ";,()[]+-*/",
                {";@1:1", ",@1:2", "(@1:3", ")@1:4", "[@1:5", "]@1:6", "+@1:7", "-@1:8", "*@1:9", "/@1:10",
                 "<end>@1:11"}},
        lexCase{"TabCountsOneColumn", "\tx", {"x@1:2", "<end>@1:3"}},
        lexCase{"CarriageReturnCountsOneColumn", "a\r\nb", {"a@1:1", "b@2:1", "<end>@2:2"}},
        lexCase{"LineFeedResetsColumn", "a\n  b", {"a@1:1", "b@2:3", "<end>@2:4"}},
        lexCase{"MultiByteCharacterInCommentCountsBytes", "{\xC3\xA9} x", {"x@1:6", "<end>@1:7"}},
        lexCase{"TextAfterBraceComment", "{ a } b", {"b@1:7", "<end>@1:8"}},
        lexCase{"CommentsDoNotNest", "{ (* } x (* { *) y", {"x@1:8", "y@1:18", "<end>@1:19"}},
        lexCase{"BraceInsideParenComment", "(* } *)z", {"z@1:8", "<end>@1:9"}},
        lexCase{"LineCommentWithoutFinalLineFeed", "x // rest", {"x@1:1", "<end>@1:10"}},
        lexCase{"LineCommentKeepsLineFeed", "x // rest\ny", {"x@1:1", "y@2:1", "<end>@2:2"}},
        lexCase{"SlashAloneIsDivision", "a/b", {"a@1:1", "/@1:2", "b@1:3", "<end>@1:4"}},
        lexCase{"ParenWithoutStarIsSymbol", "(x)", {"(@1:1", "x@1:2", ")@1:3", "<end>@1:4"}},
        lexCase{"UnfinishedBrace", "{ open", {"error 1:1: unfinished comment"}},
        lexCase{"UnfinishedParenComment", "x (* y", {"x@1:1", "error 1:3: unfinished comment"}},
        lexCase{"ParenStarParenDoesNotCloseItself", "(*)", {"error 1:1: unfinished comment"}},
        lexCase{"UnfinishedCommentOnLaterLine", "a\n  { b *)", {"a@1:1", "error 2:3: unfinished comment"}},
        lexCase{"Dollar", "$FF", {"error 1:1: unsupported character '$'"}},
        lexCase{"SingleQuote", "'", {"error 1:1: unsupported character '\\''"}},
        lexCase{"Backslash", "a \\", {"a@1:1", "error 1:3: unsupported character '\\\\'"}},
        lexCase{"FormFeed", "\f", {"error 1:1: unsupported character '\\f'"}},
        lexCase{"VerticalTab", "\v", {"error 1:1: unsupported character '\\v'"}},
        lexCase{"NulByte", std::string("x\0", 2), {"x@1:1", "error 1:2: unsupported character '\\x00'"}},
        lexCase{"Delete", "\x7F", {"error 1:1: unsupported character '\\x7f'"}},
        // A UTF-8 character is named whole, with its code point; a byte that
        // begins no valid sequence is still shown as its own code point.
        lexCase{"TwoByteUtf8", "\xC3\xA9", {"error 1:1: unsupported character '\xC3\xA9' (U+00E9)"}},
        lexCase{"ThreeByteUtf8",
                "x \xE2\x82\xAC",
                {"x@1:1", "error 1:3: unsupported character '\xE2\x82\xAC' (U+20AC)"}},
        lexCase{"FourByteUtf8",
                "\xF0\x9F\x8E\xB5",
                {"error 1:1: unsupported character '\xF0\x9F\x8E\xB5' (U+1F3B5)"}},
        lexCase{"LoneLeadByte", "\xC3 ", {"error 1:1: unsupported character '\xC3\x83'"}},
        lexCase{"C1ControlByte", "\x80", {"error 1:1: unsupported character '\\u0080'"}},
        lexCase{"NoBreakSpaceByte", "\xA0", {"error 1:1: unsupported character '\\u00a0'"}},
        lexCase{"SoftHyphenByte", "\xAD", {"error 1:1: unsupported character '\\u00ad'"}},
        lexCase{"LatinOneByte", "\xFF", {"error 1:1: unsupported character '\xC3\xBF'"}},
        lexCase{"OtherPunctuation", "x # @ ^", {"x@1:1", "error 1:3: unsupported character '#'"}},
        lexCase{"DoubleQuote", "\"", {"error 1:1: unsupported character '\"'"}}),
    [](const ::testing::TestParamInfo<lexCase>& p) { return p.param.name; });

TEST(LexerTest, EndRepeatsAtTheSamePosition) {
  lexer lex("x ");
  EXPECT_EQ(lex.next().tok.text, "x");
  for (int i = 0; i < 3; ++i) {
    tokenResult r = lex.next();
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.tok.text, kEndToken);
    EXPECT_EQ(r.tok.line, 1);
    EXPECT_EQ(r.tok.column, 3);
  }
}

TEST(LexerTest, ErrorTokenHasEmptyText) {
  lexer lex("$");
  tokenResult r = lex.next();
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.tok.text, "");
}

// The syntax colouring measures words and numbers with word() alone and
// relies on it stopping just behind the token.
TEST(LexerTest, WordConsumesExactlyOneTokenWithoutSkipping) {
  struct wordCase {
    std::string text;
    int64_t start;
    std::string token;
    int64_t end;
  };
  const wordCase cases[] = {
      {"Alpha_9+b", 0, "alpha_9", 7}, {"12.5e+3x", 0, "12.5e+3", 7}, {"1..2", 0, "1", 1},
      {"a := b", 2, ":=", 4},         {"x<>y", 1, "<>", 3},          {"(*", 0, "(", 1},
  };
  for (const wordCase& c : cases) {
    SCOPED_TRACE(c.text);
    lexer lex(c.text);
    lex.position = c.start;
    lex.column = c.start + 1;
    tokenResult r = lex.word();
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.tok.text, c.token);
    EXPECT_EQ(r.tok.column, c.start + 1);
    EXPECT_EQ(lex.position, c.end);
    EXPECT_EQ(lex.column, c.end + 1);
  }
}

TEST(LexerTest, PositionsAfterMultiLineComment) {
  EXPECT_THAT(lexAll("(* a\nbc\n*)x"), ElementsAreArray({"x@3:3", "<end>@3:4"}));
}

}  // namespace
}  // namespace quirnel
