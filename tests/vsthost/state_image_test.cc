/*
 * Checks the byte format of a saved state in both directions: encoding against literal bytes, a
 * round trip, and the refusal of damaged images. An image holds parameter records and an optional
 * custom chunk, and a script is wrapped in that chunk with a tag of its own.
 */
#include "vsthost/state_image.h"

#include <gtest/gtest.h>

#include "vsthost/errors.h"

namespace vsthost {
namespace {

TEST(StateImageTest, EmptyScriptStateHasTheEffectsLayout) {
  // magic, version, count 1, one record, marker 1, length 8, the 8-byte chunk.
  const std::vector<uint8_t> bytes = ScriptState("");
  // 6 + 4 + 4 + 12 + 4 + 8 + 8 = 46, in the order listed above; the slices below start at the sums
  // 6, 26 and 38.
  ASSERT_EQ(bytes.size(), 46u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "TAVROK");
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 14),
            (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 26, bytes.begin() + 38),
            (std::vector<uint8_t>{1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 38, bytes.end()),
            (std::vector<uint8_t>{'Q', 'N', 'L', '1', 0, 0, 0, 0}));
}

TEST(StateImageTest, RoundTripsRecordsAndScript) {
  StateImage image;
  image.parameters = {{0, 0.0}, {17, 0.625}};
  image.custom = ScriptChunk("var x : Double;");
  auto decoded = DecodeStateImage(EncodeStateImage(image));
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(decoded->parameters, image.parameters);
  ASSERT_TRUE(decoded->custom);
  auto source = DecodeScriptChunk(*decoded->custom);
  ASSERT_TRUE(source) << source.error().Message();
  EXPECT_EQ(*source, "var x : Double;");
}

TEST(StateImageTest, WithoutCustomDataTheMarkerIsZero) {
  const std::vector<uint8_t> bytes = EncodeStateImage({});
  // 6 magic, 4 version, 4 count and 4 marker bytes; no length follows a zero marker.
  EXPECT_EQ(bytes.size(), 18u);
  auto decoded = DecodeStateImage(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->custom);
}

TEST(StateImageTest, DecodingRefusesDamagedImages) {
  std::vector<uint8_t> good = ScriptState("x");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> bad_magic = {'X', 'A', 'V', 'R', 'O', 'K'};
  bad_magic.insert(bad_magic.end(), good.begin() + 6, good.end());
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  StateImage v3;
  v3.version = 3;
  // The good image has 47 bytes, one more than with an empty script. Truncation is reported at 38,
  // where the chunk begins, not where the bytes run out.
  const Case cases[] = {
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated custom data at byte 38"},
      {"bad magic", bad_magic, "bad magic"},
      {"trailing", trailing, "trailing bytes after byte 47"},
      {"version", EncodeStateImage(v3), "version 3, expected 2"},
      {"empty", {}, "truncated magic at byte 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = DecodeStateImage(c.bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().Message(), c.message);
    EXPECT_TRUE(decoded.error().Is(kErrMisuse));
  }
  // The chunk's tag is checked apart from the image: QNL2 instead of QNL1 is refused.
  EXPECT_FALSE(DecodeScriptChunk(std::vector<uint8_t>{'Q', 'N', 'L', '2', 0, 0, 0, 0}));
}

}  // namespace
}  // namespace vsthost
