/*
 * Checks the compressed glyph atlases built into the program and the decoder that unpacks them.
 * CodeGlyphs hands out the decoded bytes at a scale, and the tests walk them cell by cell for
 * size, ink, colour and density. DecodeCodeGlyphs is fed streams made by Gzipped, or altered
 * copies of the program's own, and must return an empty string unless the stream holds exactly one
 * atlas of the requested scale. Cell does the address arithmetic for the 1x layout: inks
 * outermost, then characters, then rows of RGB pixels.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "quirnel/editor/paint/glyph_atlas.h"

namespace quirnel::editor {
namespace {

std::vector<unsigned char> Gzipped(const std::string& data) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // wrapper.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound is asked after deflateInit2 so that it counts the gzip wrapper. The output must
  // fit in one go, because the single Z_FINISH call below returns Z_STREAM_END only if nothing is
  // left over.
  std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Does no bounds check, so callers assert the atlas size first; ch must lie in the atlas's
// character range.
const unsigned char* Cell(std::string_view atlas, int ink, char ch) {
  return reinterpret_cast<const unsigned char*>(atlas.data()) + ink * kGlyphInkBytes +
         static_cast<size_t>(ch - kGlyphFirst) * kGlyphCellBytes;
}

TEST(GlyphAtlasTest, ProgramAtlasDecodesToTheWholeLayout) {
  std::string_view atlas = CodeGlyphs();
  // 5 inks x 95 characters x 495 bytes, where a cell is 11 x 15 pixels of 3 bytes.
  ASSERT_EQ(atlas.size(), 235125u);
  EXPECT_EQ(kGlyphInkBytes, 47025u);
  EXPECT_EQ(kGlyphCellBytes, 495u);
  // Decoded once: every call gives the same bytes.
  EXPECT_EQ(CodeGlyphs().data(), atlas.data());
}

TEST(GlyphAtlasTest, EveryCharacterHasInkExceptSpaceInEveryInk) {
  std::string_view atlas = CodeGlyphs();
  ASSERT_EQ(atlas.size(), kCodeGlyphsSize);
  for (int ink = 0; ink < kGlyphInks; ++ink) {
    for (int ch = kGlyphFirst; ch < kGlyphFirst + kGlyphCount; ++ch) {
      const unsigned char* p = Cell(atlas, ink, static_cast<char>(ch));
      bool all_white = std::all_of(p, p + kGlyphCellBytes, [](unsigned char b) { return b == 255; });
      // Comparing the two flags checks both directions: a blank letter fails, and so does a space
      // with a mark in it.
      EXPECT_EQ(all_white, ch == ' ') << "ink " << ink << " character " << static_cast<char>(ch);
    }
  }
}

// Each ink's cells are that ink over white: a pixel's channels all sit at the
// same fraction of the way from white to the ink colour, and every ink shares
// the plain ink's shapes.
TEST(GlyphAtlasTest, InksAreTheirColoursOverWhiteWithTheSameShapes) {
  struct Ink {
    int index;
    int r, g, b;
  };
  const Ink inks[] = {{0, 0, 0, 0}, {1, 51, 153, 255}, {2, 0, 128, 0}, {3, 128, 128, 0}, {4, 0, 128, 128}};
  std::string_view atlas = CodeGlyphs();
  ASSERT_EQ(atlas.size(), kCodeGlyphsSize);
  for (const Ink& k : inks) {
    // The largest possible distance summed over three channels, so any pixel can lower it.
    int darkest = 255 * 3;
    for (char ch : std::string("AEMgW|#_")) {
      const unsigned char* plain = Cell(atlas, 0, ch);
      const unsigned char* p = Cell(atlas, k.index, ch);
      for (size_t i = 0; i < size_t{kGlyphWidth} * kGlyphHeight; ++i) {
        // The plain ink is black, so its red channel gives the coverage directly. A plain value of
        // 128 means 127/255, about 0.498; ink 1 then expects red 255 - 204 x 0.498, about 153.4,
        // while its blue stays 255. The tolerance of 1.0 absorbs rounding to whole bytes.
        double coverage = (255.0 - plain[i * 3]) / 255.0;
        EXPECT_NEAR(p[i * 3 + 0], 255 - (255 - k.r) * coverage, 1.0) << "ink " << k.index << " char " << ch;
        EXPECT_NEAR(p[i * 3 + 1], 255 - (255 - k.g) * coverage, 1.0) << "ink " << k.index << " char " << ch;
        EXPECT_NEAR(p[i * 3 + 2], 255 - (255 - k.b) * coverage, 1.0) << "ink " << k.index << " char " << ch;
        darkest = std::min(
            darkest, std::abs(p[i * 3] - k.r) + std::abs(p[i * 3 + 1] - k.g) + std::abs(p[i * 3 + 2] - k.b));
      }
    }
    // Solid strokes reach the ink colour itself.
    EXPECT_LE(darkest, 6) << "ink " << k.index;
  }
}

TEST(GlyphAtlasTest, OnlyAStreamOfExactlyOneAtlasDecodes) {
  std::string exact(kCodeGlyphsSize, '\x7f');
  std::vector<unsigned char> good = Gzipped(exact);
  // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 235125 bytes.
  EXPECT_TRUE(DecodeCodeGlyphs(good) == exact);

  // The first half keeps a valid gzip header but loses the trailer, so decoding starts well and
  // never reaches the stream's end.
  std::vector<unsigned char> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  // Damage inside the program's own stream, whose data is not uniform.
  std::vector<unsigned char> flipped(kCompressedCodeGlyphs,
                                     kCompressedCodeGlyphs + kCompressedCodeGlyphsSize);
  flipped[flipped.size() / 2] ^= 0x55;
  // A gzip stream ends with four CRC bytes and then four length bytes, so the sixth byte from the
  // end belongs to the CRC; the compressed data and the length stay intact.
  std::vector<unsigned char> bad_trailer = good;
  bad_trailer[bad_trailer.size() - 6] ^= 0x01;  // the CRC no longer matches
  std::vector<unsigned char> not_gzip = {'Q', 'N', 'L', '1', 0, 0, 0, 0};
  const struct {
    const char* name;
    std::vector<unsigned char> stream;
  } cases[] = {
      {"empty stream", {}},
      {"one byte short", Gzipped(std::string(kCodeGlyphsSize - 1, 'a'))},
      {"one byte long", Gzipped(std::string(kCodeGlyphsSize + 1, 'a'))},
      {"twice as long", Gzipped(std::string(2 * kCodeGlyphsSize, 'a'))},
      {"empty atlas", Gzipped("")},
      {"truncated", truncated},
      {"damaged data", flipped},
      {"damaged check sum", bad_trailer},
      {"not gzip", not_gzip},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCodeGlyphs(c.stream).size(), 0u) << c.name;
}

// The 2x and 3x atlases: each of its own size, rendered at its density (a
// cell is not the 1x cell enlarged), ink in every cell but the space's, and
// a stream decodes only as the scale it was made for.
TEST(GlyphAtlasTest, EachScaleHasAnAtlasOfItsOwn) {
  std::string_view one = CodeGlyphs(1);
  for (int scale = 2; scale <= kMaxPaintScale; ++scale) {
    SCOPED_TRACE(scale);
    std::string_view atlas = CodeGlyphs(scale);
    // 940500 bytes at 2x and 2116125 at 3x. Asserted because the loops below read through raw
    // pointers.
    ASSERT_EQ(atlas.size(), kCodeGlyphsSize * static_cast<size_t>(scale * scale));
    EXPECT_EQ(CodeGlyphs(scale).data(), atlas.data()) << "decoded once";
    const size_t cell = kGlyphCellBytes * static_cast<size_t>(scale * scale);
    const int width = kGlyphWidth * scale;
    for (int ink = 0; ink < kGlyphInks; ++ink) {
      for (int ch = kGlyphFirst; ch < kGlyphFirst + kGlyphCount; ++ch) {
        const auto* p = reinterpret_cast<const unsigned char*>(atlas.data()) +
                        static_cast<size_t>(ink) * cell * kGlyphCount +
                        static_cast<size_t>(ch - kGlyphFirst) * cell;
        const bool all_white = std::all_of(p, p + cell, [](unsigned char b) { return b == 255; });
        EXPECT_EQ(all_white, ch == ' ') << "ink " << ink << " character " << static_cast<char>(ch);
        // Density is compared in the plain ink alone. The space is skipped because a blank cell
        // equals its own enlargement.
        if (ink != 0 || ch == ' ') continue;
        // Against the 1x cell with each pixel repeated scale x scale times.
        const unsigned char* small = Cell(one, 0, static_cast<char>(ch));
        int differing = 0;
        for (int y = 0; y < kGlyphHeight * scale; ++y) {
          for (int x = 0; x < width; ++x) {
            // Integer division maps a pixel back to its 1x source: at scale 2, x 5 and y 3 read
            // column 2 of row 1. The red channel is enough, as the plain ink is black.
            if (p[(y * width + x) * 3] != small[((y / scale) * kGlyphWidth + x / scale) * 3]) ++differing;
          }
        }
        EXPECT_GT(differing, 0) << static_cast<char>(ch) << " is the 1x cell enlarged";
      }
    }
  }
  EXPECT_EQ(CodeGlyphs(0).data(), one.data()) << "scales out of range clamp";
  EXPECT_EQ(CodeGlyphs(9).data(), CodeGlyphs(3).data());
  // The content is all 'a', so acceptance here depends on the length and not on what the pixels
  // show. Unlike CodeGlyphs, which clamps, decoding with scale 4 yields an empty string.
  const std::vector<unsigned char> two_sized = Gzipped(std::string(CodeGlyphsSize(2), 'a'));
  EXPECT_EQ(DecodeCodeGlyphs(two_sized, 2).size(), CodeGlyphsSize(2));
  EXPECT_EQ(DecodeCodeGlyphs(two_sized, 1).size(), 0u);
  EXPECT_EQ(DecodeCodeGlyphs(two_sized, 3).size(), 0u);
  EXPECT_EQ(DecodeCodeGlyphs(two_sized, 4).size(), 0u);
  // The program's own 3x stream is intact, yet it must be refused as 2x because it unpacks to more
  // bytes than a 2x atlas holds.
  EXPECT_EQ(DecodeCodeGlyphs(
                std::span<const unsigned char>(kCompressedCodeGlyphs3x, kCompressedCodeGlyphs3xSize), 2)
                .size(),
            0u);
}

}  // namespace
}  // namespace quirnel::editor
