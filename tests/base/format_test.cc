/*
 * Pins the exact text that the formatter gives for quoted strings, characters, doubles,
 * hexadecimal codes and fixed-point numbers. Most tests run a table of inputs and expected texts,
 * with a trace that names the failing row. Where a direct function exists, QuoteText or
 * FormatDouble, the same row also goes through Sprintf, so that the two ways cannot drift apart.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace base {
namespace {

struct TextCase {
  std::string input;
  std::string quoted;
};

TEST(FormatTest, QuoteText) {
  const TextCase cases[] = {
      {"", "\"\""},
      {";", "\";\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\x00\\x01\\x1f\\x7f\""},
      {"'", "\"'\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},  // printable UTF-8 stays
      {"\xC2\x80\xC2\xA0\xC2\xAD", "\"\\u0080\\u00a0\\u00ad\""},
      {"\xE2\x80\x8B", "\"\\u200b\""},               // zero-width space
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // emoji is printable
      {"\xFF", "\"\\xff\""},                         // invalid byte
      {"a\xC3", "\"a\\xc3\""},                       // truncated sequence
      {"\xC0\xAF", "\"\\xc0\\xaf\""},                // overlong form
      {"\xED\xA0\x80", "\"\\xed\\xa0\\x80\""},       // encoded surrogate
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(QuoteText(c.input), c.quoted);
    EXPECT_EQ(Sprintf("%q", c.input), c.quoted);
  }
}

// A number under %q is a code point, not a raw byte: 0xE9 comes out as the two UTF-8 bytes C3 A9,
// whereas a lone byte FF inside a text is escaped as invalid. The single quote is escaped here and
// the double quote is not, the reverse of texts.
TEST(FormatTest, QuoteByteAsCharacter) {
  struct ByteCase {
    uint32_t byte;
    std::string quoted;
  };
  const ByteCase cases[] = {
      {'$', "'$'"},         {'\'', "'\\''"},     {'\\', "'\\\\'"},     {'"', "'\"'"},
      {'\f', "'\\f'"},      {'\a', "'\\a'"},     {'\v', "'\\v'"},      {0x00, "'\\x00'"},
      {0x1B, "'\\x1b'"},    {0x7F, "'\\x7f'"},   {0x80, "'\\u0080'"},  {0x9F, "'\\u009f'"},
      {0xA0, "'\\u00a0'"},  {0xAD, "'\\u00ad'"}, {0xA1, "'\xC2\xA1'"}, {0xE9, "'\xC3\xA9'"},
      {0xFF, "'\xC3\xBF'"},
  };
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(Sprintf("%q", c.byte), c.quoted);
    // The narrow type must give the same character as the 32-bit one, not a decimal number.
    EXPECT_EQ(Sprintf("%q", static_cast<uint8_t>(c.byte)), c.quoted);
  }
}

TEST(FormatTest, ShortestDoubles) {
  struct DoubleCase {
    double value;
    std::string text;
  };
  // The rows sit on both sides of the switch to exponents: 999999 and 0.0001 stay plain, 1e6 and
  // 1.5e-5 do not. The digits are the fewest that read back as the same double, which is why 0.1 +
  // 0.2 needs seventeen.
  const DoubleCase cases[] = {
      {1e6, "1e+06"},
      {1.5e-5, "1.5e-05"},
      {123456, "123456"},
      {0.0001, "0.0001"},
      {0.1, "0.1"},
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {1234567, "1.234567e+06"},
      {999999, "999999"},
      {1e21, "1e+21"},
      {1e-320, "1e-320"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Comparing texts also covers what comparing doubles would miss: NaN equals nothing, and -0.0
    // equals 0.
    EXPECT_EQ(FormatDouble(c.value), c.text);
    EXPECT_EQ(Sprintf("%v", c.value), c.text);
  }
}

TEST(FormatTest, HexCodes) {
  // A negative int prints as its 32-bit pattern, eight digits and not sixteen, the form in which
  // result codes are read.
  EXPECT_EQ(Sprintf("%08X", -1), "FFFFFFFF");
  EXPECT_EQ(Sprintf("%08X", int32_t{-2147483647 - 1}), "80000000");
  EXPECT_EQ(Sprintf("%08X", 255), "000000FF");
  EXPECT_EQ(Sprintf("%08X", uint32_t{0x80004002}), "80004002");
  // The 8 is a minimum width, so nine digits are not cut.
  EXPECT_EQ(Sprintf("%08X", int64_t{0x123456789}), "123456789");
}

TEST(FormatTest, FixedPointRoundsHalfToEvenOnTheBinaryValue) {
  struct FixedCase {
    const char* format;
    double value;
    std::string text;
  };
  // Rounding looks at the stored binary value. 0.125 is stored exactly, so it is a true tie and
  // goes to the even digit, 0.12; 2.675 is stored slightly below the tie and gives 2.67.
  const FixedCase cases[] = {
      {"%.2f", 0.125, "0.12"},  // exact tie, even digit
      {"%.2f", 0.375, "0.38"},  // exact tie, even digit
      {"%.2f", 2.675, "2.67"},  // binary value lies below the tie
      {"%.2f", 1.005, "1.00"},  // likewise
      {"%.2f", -1.5, "-1.50"},
      {"%.0f", 0.5, "0"},
      {"%.0f", 1.5, "2"},
      {"%.0f", 2.5, "2"},
      {"%.2f", 1e20, "100000000000000000000.00"},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Sprintf(c.format, c.value), c.text);
  }
}

TEST(FormatTest, IntegersTextsErrorsAndPointers) {
  EXPECT_EQ(Sprintf("%d:%d: %s", int64_t{3}, 14, "x"), "3:14: x");
  EXPECT_EQ(Sprintf("%d", -42), "-42");
  // The largest uint64_t, which would print as -1 if it passed through a signed type.
  EXPECT_EQ(Sprintf("%d", uint64_t{18446744073709551615u}), "18446744073709551615");
  EXPECT_EQ(Sprintf("%v", Error::New("boom")), "boom");
  EXPECT_EQ(Sprintf("%s", Error::New("boom")), "boom");
  EXPECT_EQ(Sprintf("100%%"), "100%");
  EXPECT_EQ(Sprintf("%p", reinterpret_cast<const void*>(0xABCDEF)), "0xabcdef");
  EXPECT_EQ(Sprintf("expected %q, found %q", ";", "y"), "expected \";\", found \"y\"");
  // A missing argument leaves a marker in the text instead of failing the call.
  EXPECT_EQ(Sprintf("%d %d", 1), "1 %!d(MISSING)");
}

}  // namespace
}  // namespace base
