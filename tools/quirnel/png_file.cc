/*
 * Converts between RGBA pixels in memory and PNG files on disk. Writing encodes the whole picture
 * into a buffer and only then hands the bytes to ReplaceFile, so an encoding error never reaches
 * the file. Reading goes in two steps, header first and pixels second, with the buffer sized in
 * between.
 */
#include "png_file.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "base/format.h"
#include "replace_file.h"

namespace quirnel::cli {

base::Error WritePngFile(const std::string& path, const uint8_t* pixels, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > 0x7fffffff || height > 0x7fffffff) {
    return base::Errorf("write %s: %s", path, "picture has no pixels");
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // Encoded in memory first, then written whole or not at all: a full disk
  // must not cost the picture that was there.
  png_alloc_size_t size = 0;
  const auto stride = static_cast<png_int_32>(width * 4);
  base::Error err;
  // With a null buffer libpng only reports through `size` how many bytes the PNG needs; the second
  // call, with the same arguments, fills a buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, stride, nullptr)) {
    err = base::Errorf("write %s: %s", path, std::string(image.message));
    png_image_free(&image);
    return err;
  }
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, stride, nullptr)) {
    err = base::Errorf("write %s: %s", path, std::string(image.message));
  } else {
    err = ReplaceFile(path, [&](int descriptor) { return WriteAll(descriptor, path, bytes.data(), size); });
  }
  png_image_free(&image);
  return err;
}

base::Result<PngPicture> ReadPngFile(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    base::Error err = base::Errorf("read %s: %s", path, std::string(image.message));
    png_image_free(&image);
    return err;
  }
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it. A 3 by 2 picture then takes 3 * 4 * 2 = 24 bytes, whatever the file's
  // colour type.
  image.format = PNG_FORMAT_RGBA;
  PngPicture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    base::Error err = base::Errorf("read %s: %s", path, std::string(image.message));
    png_image_free(&image);
    return err;
  }
  return picture;
}

}  // namespace quirnel::cli
