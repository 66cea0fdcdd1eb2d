#include "quirnel/editor/paint/glyph_atlas.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace quirnel::editor {

std::string DecodeCodeGlyphs(std::span<const unsigned char> compressed, int scale) {
  if (scale < kMinPaintScale || scale > kMaxPaintScale) return {};
  const size_t expected = CodeGlyphsSize(scale);
  // One byte of room beyond a whole atlas tells a long stream from an exact one.
  std::string out(expected + 1, '\0');
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit2(&z, 15 + 16) != Z_OK) return {};  // 15 + 16: gzip wrapper only
  // zlib's interface is not const-correct; inflate never writes to its input.
  z.next_in = const_cast<Bytef*>(compressed.data());
  z.avail_in = static_cast<uInt>(compressed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  size_t produced = z.total_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END || produced != expected) return {};
  out.resize(produced);
  return out;
}

namespace {

// Each caller's function-local static holds the pointer, so the decoded atlas
// stays reachable; it is initialised exactly once, thread-safely, and never
// destroyed, so an editor a host closes from its exit handlers still has
// its glyphs.
const std::string* DecodedOnce(const unsigned char* stream, size_t size, int scale) {
  return new std::string(DecodeCodeGlyphs(std::span<const unsigned char>(stream, size), scale));
}

}  // namespace

std::string_view CodeGlyphs(int scale) {
  switch (std::clamp(scale, kMinPaintScale, kMaxPaintScale)) {
    case 2: {
      static const std::string* const kAtlas =
          DecodedOnce(kCompressedCodeGlyphs2x, kCompressedCodeGlyphs2xSize, 2);
      return *kAtlas;
    }
    case 3: {
      static const std::string* const kAtlas =
          DecodedOnce(kCompressedCodeGlyphs3x, kCompressedCodeGlyphs3xSize, 3);
      return *kAtlas;
    }
    default: {
      static const std::string* const kAtlas =
          DecodedOnce(kCompressedCodeGlyphs, kCompressedCodeGlyphsSize, 1);
      return *kAtlas;
    }
  }
}

}  // namespace quirnel::editor
