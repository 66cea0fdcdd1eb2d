// PNG files of 8-bit RGBA pictures, through libpng's simplified interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace quirnel::cli {

struct PngPicture {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4: R, G, B, A, rows from the top
};

// Writes `pixels` (width * height * 4 bytes) as an RGBA PNG file, replacing
// any file at `path` whole or not at all. Fails with "write %s: %s" (path,
// libpng's or the system's message), leaving `path` as it was.
base::Error WritePngFile(const std::string& path, const uint8_t* pixels, int64_t width, int64_t height);

// Reads a PNG file as RGBA. Fails with "read %s: %s".
base::Result<PngPicture> ReadPngFile(const std::string& path);

}  // namespace quirnel::cli
