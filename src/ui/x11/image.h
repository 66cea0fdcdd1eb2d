// Puts RGBA pictures into a window with one image upload each. The picture
// is converted to the window's visual once per upload: directly for the
// usual 24-bit true-colour layouts, pixel by pixel for any other true-colour
// visual. Reading a window back into RGBA (for tests and screenshots) uses
// the same channel rules.
//
// Threads: [main-thread].
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace tavrok::ui::x11 {

class ImagePresenter {
 public:
  // For `window` on `display`; the window's visual and depth decide the
  // pixel format. The display must outlive the presenter.
  ImagePresenter(Display* display, Window window);
  ~ImagePresenter();
  ImagePresenter(const ImagePresenter&) = delete;
  ImagePresenter& operator=(const ImagePresenter&) = delete;

  // Uploads `rgba` (width x height, rows from the top, four bytes a pixel)
  // to the window's top-left corner and flushes the connection.
  base::Error Present(std::span<const uint8_t> rgba, int width, int height);

 private:
  Display* display_;
  Window window_;
  GC gc_ = nullptr;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  std::vector<char> data_;
};

// Reads `width` x `height` pixels at (x, y) of `window` back as RGBA.
base::Result<std::vector<uint8_t>> ReadWindowPixels(Display* display, Window window, int x, int y, int width,
                                                    int height);

}  // namespace tavrok::ui::x11
