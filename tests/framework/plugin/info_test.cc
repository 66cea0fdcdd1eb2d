#include "framework/plugin/info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavrok::plugin {
namespace {

using testing::ElementsAre;

Info WithId(std::string id) {
  Info info;
  info.id = std::move(id);
  return info;
}

TEST(InfoTest, EmptyIdFailsValidation) {
  EXPECT_EQ(Info{}.ValidateUid().Message(), "plugin ID cannot be empty");
  EXPECT_FALSE(WithId("x").ValidateUid());
}

TEST(InfoTest, IdentifierOfAbcSetsOnlyTheVariantBits) {
  // MD5("abc") = 90 01 50 98 3c d2 4f b0 d6 96 ...: byte 6 already reads 4x,
  // byte 8 loses its second bit.
  EXPECT_THAT(WithId("abc").GenerateDeterministicUid(),
              ElementsAre(0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0x96, 0x96, 0x3f, 0x7d, 0x28, 0xe1,
                          0x7f, 0x72));
}

TEST(InfoTest, IdentifierRewritesTheVersionNibbleAndVariantBits) {
  // MD5 = 2a d5 d8 61 e0 4e b1 31 46 da 30 1b 7b 5d 8e 71: byte 6 0xb1 -> 0x41,
  // byte 8 0x46 -> 0x86.
  EXPECT_THAT(WithId("org.example.chorus").GenerateDeterministicUid(),
              ElementsAre(0x2a, 0xd5, 0xd8, 0x61, 0xe0, 0x4e, 0x41, 0x31, 0x86, 0xda, 0x30, 0x1b, 0x7b, 0x5d,
                          0x8e, 0x71));
}

TEST(InfoTest, IdentifierDependsOnlyOnTheId) {
  Info a{"org.example.chorus", "A", "1", "V", "Fx"};
  Info b{"org.example.chorus", "B", "2", "W", "Fx|Tools"};
  EXPECT_EQ(a.GenerateDeterministicUid(), b.GenerateDeterministicUid());
  EXPECT_NE(a.GenerateDeterministicUid(), WithId("org.example.chorus2").GenerateDeterministicUid());
}

}  // namespace
}  // namespace tavrok::plugin
