/*
 * Pins down how stream result codes turn into errors and back: CodeText and ErrorOf give the text,
 * CodeOf recovers the code from an error, and StreamError reports a host's raw result as a stream
 * failure.
 */
#include "vst3/errors.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "base/io.h"

namespace tavrok::vst3 {
namespace {

TEST(ErrorsTest, EveryCodeHasItsText) {
  struct Case {
    int32_t code;
    const char* text;
  };
  // The known codes run from -1 to -7; 0 and -8 check the values just outside, and INT32_MIN one
  // that cannot be negated in 32 bits.
  const Case cases[] = {
      {-1, "not implemented"}, {-2, "invalid argument"}, {-3, "nil stream"},           {-4, "short read"},
      {-5, "invalid length"},  {-6, "stream failure"},   {-7, "short write"},          {0, "unknown error"},
      {-8, "unknown error"},   {1, "unknown error"},     {INT32_MIN, "unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CodeText(c.code), c.text);
    EXPECT_EQ(ErrorOf(c.code).Message(), c.text);
  }
}

TEST(ErrorsTest, CodesAreFoundThroughWrapping) {
  for (int32_t code = -7; code <= -1; ++code) {
    SCOPED_TRACE(code);
    base::Error wrapped = base::Errorf("load: %w", ErrorOf(code));
    ASSERT_TRUE(CodeOf(wrapped).has_value());
    EXPECT_EQ(static_cast<int32_t>(*CodeOf(wrapped)), code);
  }
  EXPECT_FALSE(CodeOf(base::Error()).has_value());
  EXPECT_FALSE(CodeOf(base::Error::New("not implemented")).has_value());  // same text, other error
  // ErrorOf gives an error for 42 too, but it carries no code.
  EXPECT_FALSE(CodeOf(ErrorOf(42)).has_value());
}

TEST(ErrorsTest, ShortWriteIsAlsoTheGeneralShortWrite) {
  EXPECT_TRUE(err_short_write.Is(base::err_short_write));
  EXPECT_EQ(CodeOf(err_short_write), Code::kShortWrite);
}

TEST(ErrorsTest, StreamErrorShowsTheResultPatternAndIsAStreamFailure) {
  struct Case {
    const char* op;
    int32_t result;
    const char* text;
  };
  // The result is printed as its unsigned 32-bit pattern in eight uppercase hex digits: -1 becomes
  // 0xFFFFFFFF, and 1 is padded to 0x00000001.
  const Case cases[] = {
      {"read", 1, "vst3: stream read failed with tresult 0x00000001"},
      {"write", -1, "vst3: stream write failed with tresult 0xFFFFFFFF"},
      {"seek", INT32_MIN, "vst3: stream seek failed with tresult 0x80000000"},
      {"tell", 0x7FFFFFFF, "vst3: stream tell failed with tresult 0x7FFFFFFF"},
      {"read", 0x00ABCDEF, "vst3: stream read failed with tresult 0x00ABCDEF"},
  };
  for (const Case& c : cases) {
    base::Error err = StreamError(c.op, c.result);
    EXPECT_EQ(err.Message(), c.text);
    EXPECT_TRUE(err.Is(err_stream_failure));
    EXPECT_EQ(CodeOf(err), Code::kStreamFailure);
  }
}

}  // namespace
}  // namespace tavrok::vst3
