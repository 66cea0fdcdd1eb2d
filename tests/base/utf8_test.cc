/*
 * Checks UTF-8 decoding and encoding, and the conversions to and from UTF-16, against literal byte
 * strings. Tables of cases drive the decoder and the encoder, and each encoded result goes back
 * through the decoder, so the two have to agree. The conversions must turn malformed input into
 * U+FFFD and carry on with the text after it. The last test sends valid text through both
 * conversions and wants the same bytes back.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

TEST(DecodeUtf8Test, ValidAndInvalidSequences) {
  struct DecodeCase {
    const char* name;
    // A std::string, since the Nul case carries a zero byte that would end a plain C string.
    std::string text;
    size_t offset;
    uint32_t code_point;
    // Bytes consumed. Each invalid case expects 1, even after a lead byte that promises more, so a
    // loop advancing by it resumes at the very next byte.
    size_t length;
    // Checked beside the code point because U+FFFD may also stand in the text as a valid
    // character.
    bool valid;
  };
  const DecodeCase cases[] = {
      {"Ascii", "A", 0, 'A', 1, true},
      {"Nul", std::string("\0", 1), 0, 0, 1, true},
      {"TwoBytes", "\xC3\xA9", 0, 0xE9, 2, true},
      {"ThreeBytes", "\xE2\x82\xAC", 0, 0x20AC, 3, true},
      {"FourBytes", "\xF0\x9F\x98\x80", 0, 0x1F600, 4, true},
      {"LargestCodePoint", "\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4, true},
      {"AtOffset", "ab\xC3\xA9", 2, 0xE9, 2, true},
      {"LoneContinuation", "\x80", 0, 0xFFFD, 1, false},
      {"InvalidLeadByte", "\xFF", 0, 0xFFFD, 1, false},
      {"FiveByteLead", "\xF8\x88\x80\x80\x80", 0, 0xFFFD, 1, false},
      {"OverlongTwo", "\xC0\x80", 0, 0xFFFD, 1, false},
      {"OverlongThree", "\xE0\x80\xAF", 0, 0xFFFD, 1, false},
      {"OverlongFour", "\xF0\x80\x80\xAF", 0, 0xFFFD, 1, false},
      {"Surrogate", "\xED\xA0\x80", 0, 0xFFFD, 1, false},
      {"AboveRange", "\xF4\x90\x80\x80", 0, 0xFFFD, 1, false},
      {"TruncatedAtEnd", "\xE2\x82", 0, 0xFFFD, 1, false},
      {"BadContinuation", "\xE2\x28\xA1", 0, 0xFFFD, 1, false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedRune r = DecodeUtf8(c.text, c.offset);
    EXPECT_EQ(r.code_point, c.code_point);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.valid, c.valid);
  }
}

TEST(AppendUtf8Test, EncodesEachLengthBoundary) {
  struct EncodeCase {
    uint32_t code_point;
    std::string bytes;
  };
  // Pairs on either side of each length change: 0x7F is the last value in one byte and 0x80 the
  // first in two, then 0x7FF and 0x800, 0xFFFF and 0x10000.
  const EncodeCase cases[] = {
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.code_point);
    std::string out;
    AppendUtf8(out, c.code_point);
    EXPECT_EQ(out, c.bytes);
    DecodedRune back = DecodeUtf8(out, 0);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.code_point, c.code_point);
  }
}

TEST(Utf16Test, ToUtf16ReplacesInvalidBytes) {
  EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9"), u"a\u00e9");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf8ToUtf16("x\xFFy"), u"x\uFFFDy");
  // A truncated sequence costs one replacement per byte, not the rest of the text.
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82z"), u"\uFFFD\uFFFDz");
  EXPECT_EQ(Utf8ToUtf16(""), u"");
}

TEST(Utf16Test, ToUtf8ReplacesUnpairedSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  const char16_t low_first[] = {0xDC00, 0xD800, 'a', 0};
  // The literal is split before the letter because a hex escape takes in all hex digits that
  // follow it, and 'a' is one.
  EXPECT_EQ(Utf16ToUtf8(low_first),
            "\xEF\xBF\xBD\xEF\xBF\xBD"
            "a");
  const char16_t high_at_end[] = {'b', 0xD83D, 0};
  EXPECT_EQ(Utf16ToUtf8(high_at_end), "b\xEF\xBF\xBD");
  // The unit after an unpaired high surrogate must survive: only the surrogate is replaced, and
  // 'c' is kept.
  const char16_t high_then_letter[] = {0xD83D, 'c', 0};
  EXPECT_EQ(Utf16ToUtf8(high_then_letter),
            "\xEF\xBF\xBD"
            "c");
}

TEST(Utf16Test, RoundTripOfValidText) {
  const std::string text = "Quirnel \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
}

}  // namespace
}  // namespace base
