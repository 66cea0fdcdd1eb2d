/*
 * Converts between RGBA bytes and the pixel layout of a window's visual, in both directions. The
 * channel masks of an XImage become shift and width pairs, which Place uses to pack a byte into a
 * pixel and Take to unpack it. Present fills a client-side image in data_ and uploads it, while
 * ReadWindowPixels fetches an image from the server and unpacks it. Alpha is ignored on the way
 * out and set to 0xFF on the way back.
 */
#include "ui/x11/image.h"

#include <X11/Xutil.h>

#include <bit>

namespace tavrok::ui::x11 {
namespace {

// A channel of a true-colour visual: where it sits in a pixel and how wide.
struct Channel {
  int shift = 0;
  int bits = 0;
};

// Expects the mask's set bits to be adjacent: 0xF800 gives shift 11 and 5 bits. An empty mask
// gives 0 bits, which Place and Take treat as an absent channel.
Channel ChannelOf(unsigned long mask) {
  if (mask == 0) return {};
  return {std::countr_zero(mask), std::popcount(mask)};
}

// Narrow channels keep the high bits: 200 in 5 bits at shift 11 is 200 >> 3 = 25, placed as
// 0xC800. Wider ones are padded with zeros below, so 255 in 10 bits is 1020.
unsigned long Place(uint8_t value, Channel c) {
  if (c.bits == 0) return 0;
  const unsigned long scaled = c.bits >= 8 ? value << (c.bits - 8) : value >> (8 - c.bits);
  return scaled << c.shift;
}

// Narrow channels are stretched so that their maximum reads as 255. Going through 5 bits is
// therefore not exact: 200 is stored as 25 and comes back as 25 * 255 / 31 = 205.
uint8_t Take(unsigned long pixel, Channel c) {
  if (c.bits == 0) return 0;
  const unsigned long value = (pixel >> c.shift) & ((1UL << c.bits) - 1);
  return static_cast<uint8_t>(c.bits >= 8 ? value >> (c.bits - 8) : (value * 255) / ((1UL << c.bits) - 1));
}

// Xlib owns the image record but not the pixel bytes, which stay in the
// caller's buffer.
void DestroyImage(XImage* image) {
  // XDestroyImage frees the data pointer too, so it must be null here or Xlib would free memory
  // that the vector owns.
  image->data = nullptr;
  XDestroyImage(image);
}

}  // namespace

ImagePresenter::ImagePresenter(Display* display, Window window) : display_(display), window_(window) {
  XWindowAttributes attributes{};
  // When the query fails visual_ stays null, and Present then returns an error without drawing.
  if (XGetWindowAttributes(display_, window_, &attributes) != 0) {
    visual_ = attributes.visual;
    depth_ = attributes.depth;
  }
  gc_ = XCreateGC(display_, window_, 0, nullptr);
}

ImagePresenter::~ImagePresenter() {
  if (gc_ != nullptr) XFreeGC(display_, gc_);
}

base::Error ImagePresenter::Present(std::span<const uint8_t> rgba, int width, int height) {
  if (visual_ == nullptr || gc_ == nullptr) return base::Error::New("x11: the window has no visual");
  // Each factor is widened before multiplying, so a large picture cannot overflow int and slip
  // past the size check.
  if (width <= 0 || height <= 0 ||
      rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    return base::Error::New("x11: picture smaller than its size");
  }
  XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) return base::Error::New("x11: cannot make an image for the window's visual");
  // The image is made without data first because Xlib works out the row stride, padded to 32 bits:
  // 3 pixels of 16 bits take 8 bytes, not 6. The vector keeps its capacity from one upload to the
  // next.
  data_.assign(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height), 0);
  image->data = data_.data();
  const Channel red = ChannelOf(image->red_mask);
  const Channel green = ChannelOf(image->green_mask);
  const Channel blue = ChannelOf(image->blue_mask);
  // In this layout a pixel lies in memory as blue, green, red and a spare byte, so rows can be
  // written without XPutPixel, which handles other depths and byte orders.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && red.shift == 16 &&
                      red.bits == 8 && green.shift == 8 && green.bits == 8 && blue.shift == 0 &&
                      blue.bits == 8;
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    if (direct) {
      auto* to = reinterpret_cast<uint8_t*>(data_.data() + static_cast<size_t>(y) *
                                                               static_cast<size_t>(image->bytes_per_line));
      for (int x = 0; x < width; ++x, from += 4, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = 0xFF;
      }
      continue;
    }
    for (int x = 0; x < width; ++x, from += 4) {
      XPutPixel(image, x, y, Place(from[0], red) | Place(from[1], green) | Place(from[2], blue));
    }
  }
  // Xlib has taken its copy of the pixels when this returns, so data_ can be reused at once.
  XPutImage(display_, window_, gc_, image, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  DestroyImage(image);
  XFlush(display_);
  return {};
}

base::Result<std::vector<uint8_t>> ReadWindowPixels(Display* display, Window window, int x, int y, int width,
                                                    int height) {
  // The rectangle must lie within the window and the window be viewable, or the server answers
  // with an error and the result is null.
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return base::Error::New("x11: cannot read the window's pixels");
  const Channel red = ChannelOf(image->red_mask);
  const Channel green = ChannelOf(image->green_mask);
  const Channel blue = ChannelOf(image->blue_mask);
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      uint8_t* to = rgba.data() +
                    (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)) * 4;
      to[0] = Take(pixel, red);
      to[1] = Take(pixel, green);
      to[2] = Take(pixel, blue);
      to[3] = 0xFF;
    }
  }
  // Here Xlib allocated the pixel bytes itself, so they are freed together with the record.
  XDestroyImage(image);
  return rgba;
}

}  // namespace tavrok::ui::x11
