/*
 * Compares Md5Digest with known digests, first for the standard's own strings and then for runs of
 * one letter whose lengths sit near the edges of the 64-byte block. Hex turns the raw digest into
 * text, so a mismatch prints in the usual notation.
 */
#include "framework/plugin/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrok::plugin {
namespace {

std::string Hex(const std::array<uint8_t, 16>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    // The high half goes first, so the byte 0x90 becomes "90" and not "09".
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

TEST(Md5Test, MatchesTheRfc1321Vectors) {
  struct Case {
    const char* input;
    const char* digest;
  };
  // The last two inputs, 62 and 80 bytes long, are the ones here that need a second block.
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Hex(Md5Digest(c.input)), c.digest);
  }
}

// Lengths around the padding boundaries: the tail needs one block below 56
// remaining bytes and two from 56 on.
TEST(Md5Test, PaddingBoundaries) {
  struct Case {
    size_t length;
    const char* digest;
  };
  // Padding adds one marker byte and an 8-byte length: 55 + 9 = 64 fills one block exactly, while
  // 56 spills into a second. 119 and 120 repeat this edge after one full block.
  const Case cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"},  {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {120, "5f61c0ccad4cac44c75ff505e1f1e537"}, {128, "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(Hex(Md5Digest(std::string(c.length, 'a'))), c.digest);
  }
}

}  // namespace
}  // namespace tavrok::plugin
