#include "quirnel/editor/paint/glyph_atlas.h"

#include <zlib.h>

#include <cstring>

namespace quirnel::editor {

std::string DecodeCodeGlyphs(std::span<const unsigned char> compressed) {
  // One byte of room beyond a whole atlas tells a long stream from an exact one.
  std::string out(kCodeGlyphsSize + 1, '\0');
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
  if (rc != Z_STREAM_END || produced != kCodeGlyphsSize) return {};
  out.resize(produced);
  return out;
}

std::string_view CodeGlyphs() {
  // A function-local static is initialised exactly once, thread-safely; it
  // is never destroyed, so an editor a host closes from its exit handlers
  // still has its glyphs.
  static const std::string& atlas = *new std::string(
      DecodeCodeGlyphs(std::span<const unsigned char>(kCompressedCodeGlyphs, kCompressedCodeGlyphsSize)));
  return atlas;
}

}  // namespace quirnel::editor
