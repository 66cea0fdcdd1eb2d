// Texts toward the host: 128-unit buffers, cut without splitting a
// surrogate pair and always zero-terminated.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "component/utf16_text.h"

namespace tavrok::component {
namespace {

// U+1F600 in UTF-8; two UTF-16 units (a surrogate pair).
const std::string kAstral = "\xF0\x9F\x98\x80";

struct CutCase {
  const char* name;
  std::string text;
  size_t units;  // kept before the terminating zero
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class PutUtf16Cut : public ::testing::TestWithParam<CutCase> {};

TEST_P(PutUtf16Cut, KeepsWholeCharactersAndTerminates) {
  char16_t buffer[kString128Units + 1];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  PutUtf16(buffer, GetParam().text);
  const std::u16string kept(buffer, GetParam().units);
  EXPECT_EQ(kept.find(u'\0'), std::u16string::npos);
  EXPECT_EQ(buffer[GetParam().units], 0);
  EXPECT_EQ(buffer[kString128Units], u'#');  // nothing past the buffer
  // What was kept reads back as the start of the text.
  EXPECT_EQ(GetParam().text.rfind(TakeUtf16(buffer), 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PutUtf16Cut,
    ::testing::Values(CutCase{"Empty", "", 0}, CutCase{"Short", "Program", 7},
                      CutCase{"ExactlyFits", std::string(127, 'a'), 127},
                      CutCase{"OneTooLong", std::string(128, 'a'), 127},
                      CutCase{"ThreeTooLong", std::string(130, 'a'), 127},
                      // Units 126 and 127 form a pair: the whole pair goes.
                      CutCase{"PairAcrossTheCut", std::string(126, 'a') + kAstral + "tail", 126},
                      // Units 125 and 126 form a pair: it fits before the zero.
                      CutCase{"PairBeforeTheCut", std::string(125, 'a') + kAstral + "tail", 127},
                      CutCase{"OnlyPairs",
                              [] {
                                std::string text;
                                for (int i = 0; i < 70; ++i) text += kAstral;
                                return text;
                              }(),
                              126}),
    [](const ::testing::TestParamInfo<CutCase>& param) { return std::string(param.param.name); });

TEST(TakeUtf16, ReadsToTheZeroOrTheEndOfTheBuffer) {
  char16_t buffer[kString128Units];
  std::fill(std::begin(buffer), std::end(buffer), u'x');
  EXPECT_EQ(TakeUtf16(buffer), std::string(128, 'x'));
  buffer[3] = 0;
  EXPECT_EQ(TakeUtf16(buffer), "xxx");
  EXPECT_EQ(TakeUtf16(nullptr), "");
}

TEST(TakeUtf16, UnpairedSurrogateBecomesReplacementCharacter) {
  const char16_t buffer[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(TakeUtf16(buffer),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tavrok::component
