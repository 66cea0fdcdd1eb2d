// Texts toward and from the host: 128-unit UTF-16 buffers.
#include "component/utf16_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tavrok::component::PutUtf16;
using tavrok::component::TakeUtf16;

TEST(PutUtf16Test, CutsWithoutSplittingPairs) {
  const std::string pair = "\xF0\x9F\x8E\xB5";  // U+1F3B5, two units
  struct Case {
    std::string text;
    size_t kept;  // units before the terminating zero
  };
  const Case cases[] = {
      {std::string(130, 'a'), 127},
      {std::string(127, 'a'), 127},
      {std::string(126, 'a') + pair, 126},  // the pair would be units 126 and 127
      {std::string(125, 'a') + pair, 127},  // the pair fits as units 125 and 126
      {"", 0},
      {"h\xC3\xA9", 2},
  };
  for (const Case& c : cases) {
    char16_t buffer[130];
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    PutUtf16(buffer, c.text);
    EXPECT_EQ(buffer[c.kept], 0) << c.text.size();
    for (size_t i = 0; i < c.kept; ++i) ASSERT_NE(buffer[i], 0);
    EXPECT_EQ(buffer[128], u'x') << "nothing beyond the 128 units";
  }
  PutUtf16(nullptr, "ignored");
}

TEST(TakeUtf16Test, DecodesUpToTheZeroOrTheEnd) {
  char16_t text[128] = {u'h', 0xD83C, 0xDFB5, u'!', 0, u'z'};
  EXPECT_EQ(TakeUtf16(text), "h\xF0\x9F\x8E\xB5!");
  char16_t lone[128] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(TakeUtf16(lone),
            "a\xEF\xBF\xBD"
            "b");
  char16_t full[128];
  std::fill(std::begin(full), std::end(full), u'q');
  EXPECT_EQ(TakeUtf16(full), std::string(128, 'q'));
  EXPECT_EQ(TakeUtf16(nullptr), "");
}

}  // namespace
