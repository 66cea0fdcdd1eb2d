#include "png_file.h"

#include <png.h>

#include <cstring>

#include "base/format.h"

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
  int ok =
      png_image_write_to_file(&image, path.c_str(), 0, pixels, static_cast<png_int_32>(width * 4), nullptr);
  base::Error err;
  if (!ok) err = base::Errorf("write %s: %s", path, std::string(image.message));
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
