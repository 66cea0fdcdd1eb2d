// glyph-atlas: renders the printable ASCII characters of a monospaced font,
// once per editor ink, into RGB cells on white (11 x 15 pixels at scale 1,
// each side times the scale at 2 and 3, for screens of that density),
// compresses the atlas as one gzip stream and writes it as a C++ source file
// with a byte array.
//
//   glyph-atlas [--scale 1|2|3] [--font FILE] [--size PIXELS] [--baseline ROW] OUT.cc
//
// The size and the baseline default to 14 and 11 pixels times the scale, so
// that the cells of every scale show the same letters at their density.
//
// The output is deterministic (gzip header without time stamp), so running
// the tool twice on the same font gives the same file.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kCellWidth = 11;  // at scale 1
constexpr int kCellHeight = 15;
constexpr int kFirst = 32;
constexpr int kCount = 95;
constexpr int kInks = 5;
constexpr int kMaxScale = 3;

size_t AtlasSize(int scale) {
  return size_t{kInks} * kCount * static_cast<size_t>(kCellHeight * scale) *
         static_cast<size_t>(kCellWidth * scale) * 3;
}

struct Rgb {
  int r, g, b;
};
// The editor's inks in order: plain, keyword, comment, number, string.
constexpr Rgb kInkColours[kInks] = {{0, 0, 0}, {51, 153, 255}, {0, 128, 0}, {128, 128, 0}, {0, 128, 128}};

struct Options {
  std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  std::string font_name = "DejaVu Sans Mono";
  std::string licence = "Bitstream Vera Fonts licence (DejaVu changes in the public domain)";
  int scale = 1;
  int size = 0;       // 0: 14 times the scale
  int baseline = -1;  // -1: 11 times the scale
  std::string out;
};

// One coverage cell (0 = paper, 255 = full ink) per character.
using Coverage = std::vector<uint8_t>;

bool RenderCoverage(const Options& opt, std::vector<Coverage>& cells, std::string& family) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) {
    std::cerr << "glyph-atlas: cannot start FreeType\n";
    return false;
  }
  FT_Face face;
  if (FT_New_Face(library, opt.font.c_str(), 0, &face) != 0) {
    std::cerr << "glyph-atlas: cannot open font " << opt.font << '\n';
    FT_Done_FreeType(library);
    return false;
  }
  family = face->family_name ? face->family_name : "";
  if (face->style_name) family += std::string(" ") + face->style_name;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(opt.size));
  bool ok = true;
  long clipped = 0;
  std::set<char> clipped_chars;
  for (int ch = kFirst; ch < kFirst + kCount && ok; ++ch) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
      std::cerr << "glyph-atlas: cannot render character " << ch << '\n';
      ok = false;
      break;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0) {
      std::cerr << "glyph-atlas: character " << ch << " is not a grey bitmap\n";
      ok = false;
      break;
    }
    // Centre the advance in the cell; the caret's column stays clear on the left.
    const int cell_width = kCellWidth * opt.scale;
    const int cell_height = kCellHeight * opt.scale;
    int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    int origin_x = (cell_width - advance) / 2;
    int left = origin_x + slot->bitmap_left;
    int top = opt.baseline - slot->bitmap_top;
    Coverage cell(static_cast<size_t>(cell_width * cell_height), 0);
    for (unsigned br = 0; br < bitmap.rows; ++br) {
      for (unsigned bc = 0; bc < bitmap.width; ++bc) {
        uint8_t a = bitmap.buffer[static_cast<long>(br) * bitmap.pitch + bc];
        int r = top + static_cast<int>(br);
        int c = left + static_cast<int>(bc);
        if (r < 0 || r >= cell_height || c < 0 || c >= cell_width) {
          clipped += a;
          if (a != 0) clipped_chars.insert(static_cast<char>(ch));
          continue;
        }
        cell[static_cast<size_t>(r * cell_width + c)] = a;
      }
    }
    cells.push_back(std::move(cell));
  }
  if (clipped > 0) {
    std::cerr << "glyph-atlas: note: ink outside the cells (total coverage " << clipped << ") in:";
    for (char c : clipped_chars) std::cerr << ' ' << c;
    std::cerr << '\n';
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

// Ink k over white with coverage a, rounded to nearest.
uint8_t Blend(int ink, int a) { return static_cast<uint8_t>(255 - ((255 - ink) * a + 127) / 255); }

std::vector<uint8_t> BuildAtlas(const std::vector<Coverage>& cells, int scale) {
  std::vector<uint8_t> atlas;
  atlas.reserve(AtlasSize(scale));
  for (const Rgb& ink : kInkColours) {
    for (const Coverage& cell : cells) {
      for (uint8_t a : cell) {
        atlas.push_back(Blend(ink.r, a));
        atlas.push_back(Blend(ink.g, a));
        atlas.push_back(Blend(ink.b, a));
      }
    }
  }
  return atlas;
}

bool Gzip(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // 15 + 16: a gzip wrapper; zlib writes a zero time stamp, so output is reproducible.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

std::string SourceFile(const Options& opt, const std::string& family, const std::vector<uint8_t>& stream) {
  // The scale-1 names are the original ones; the others carry their scale.
  const std::string suffix = opt.scale == 1 ? "" : std::to_string(opt.scale) + "x";
  const int width = kCellWidth * opt.scale;
  const int height = kCellHeight * opt.scale;
  std::ostringstream s;
  s << "// Generated by tools/glyph_atlas (glyph-atlas";
  if (opt.scale != 1) s << " --scale " << opt.scale;
  s << " --size " << opt.size << " --baseline " << opt.baseline << "); do not edit.\n"
    << "// Font: " << opt.font_name << " (" << family << "), rendered with FreeType at " << opt.size
    << " pixels per em,\n"
    << "// anti-aliased, baseline on cell row " << opt.baseline << ".\n"
    << "// Font licence: " << opt.licence << ".\n"
    << "// The stream is the gzip-compressed atlas of " << AtlasSize(opt.scale)
    << " bytes: 5 inks x 95 characters x " << height << " x " << width << " RGB.\n"
    << "#include <cstddef>\n\n"
    << "#include \"quirnel/editor/paint/glyph_atlas.h\"\n\n"
    << "namespace quirnel::editor {\n\n"
    << "extern const unsigned char kCompressedCodeGlyphs" << suffix << "[] = {\n"
    << "    // clang-format off\n";
  char buf[8];
  for (size_t i = 0; i < stream.size(); ++i) {
    if (i % 16 == 0) s << "    ";
    std::snprintf(buf, sizeof buf, "0x%02x,", stream[i]);
    s << buf;
    s << ((i % 16 == 15 || i + 1 == stream.size()) ? "\n" : " ");
  }
  s << "    // clang-format on\n"
    << "};\n"
    << "extern const size_t kCompressedCodeGlyphs" << suffix << "Size = sizeof kCompressedCodeGlyphs"
    << suffix << ";\n\n"
    << "}  // namespace quirnel::editor\n";
  return s.str();
}

int Usage() {
  std::cerr
      << "usage: glyph-atlas [--scale 1|2|3] [--font FILE] [--name NAME] [--licence TEXT] [--size PIXELS] "
         "[--baseline ROW] OUT.cc\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--scale" && has_value) {
      opt.scale = std::atoi(argv[++i]);
    } else if (a == "--font" && has_value) {
      opt.font = argv[++i];
    } else if (a == "--name" && has_value) {
      opt.font_name = argv[++i];
    } else if (a == "--licence" && has_value) {
      opt.licence = argv[++i];
    } else if (a == "--size" && has_value) {
      opt.size = std::atoi(argv[++i]);
    } else if (a == "--baseline" && has_value) {
      opt.baseline = std::atoi(argv[++i]);
    } else if (!a.empty() && a[0] != '-' && opt.out.empty()) {
      opt.out = a;
    } else {
      return Usage();
    }
  }
  if (opt.out.empty() || opt.scale < 1 || opt.scale > kMaxScale) return Usage();
  if (opt.size == 0) opt.size = 14 * opt.scale;
  if (opt.baseline < 0) opt.baseline = 11 * opt.scale;
  if (opt.size <= 0) return Usage();

  std::vector<Coverage> cells;
  std::string family;
  if (!RenderCoverage(opt, cells, family)) return 1;
  std::vector<uint8_t> atlas = BuildAtlas(cells, opt.scale);
  if (atlas.size() != AtlasSize(opt.scale)) {
    std::cerr << "glyph-atlas: atlas has " << atlas.size() << " bytes, want " << AtlasSize(opt.scale) << '\n';
    return 1;
  }
  std::vector<uint8_t> stream;
  if (!Gzip(atlas, stream)) {
    std::cerr << "glyph-atlas: compression failed\n";
    return 1;
  }
  std::ofstream f(opt.out, std::ios::binary);
  f << SourceFile(opt, family, stream);
  f.close();
  if (!f) {
    std::cerr << "glyph-atlas: cannot write " << opt.out << '\n';
    return 1;
  }
  std::cout << "glyph-atlas: " << AtlasSize(opt.scale) << " bytes as a " << stream.size()
            << "-byte gzip stream in " << opt.out << '\n';
  return 0;
}
