/*
 * Copies a straight RGBA image into a new GdkPixbuf one row at a time, since the pixbuf's rows may
 * be longer than the image's.
 */
#include "pixbuf.hpp"

#include <cstring>

namespace shell::gtk {

GdkPixbuf* pixbuf_from_image(const Image& image) {
  const std::size_t row = std::size_t(image.width) * 4;
  // A 2x3 image must hold exactly 2*4*3 = 24 bytes; any other count, or a zero side, gives
  // nullptr.
  if (image.width == 0 || image.height == 0 || image.rgba.size() != row * image.height)
    return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                     static_cast<int>(image.height));
  if (!pixbuf) return nullptr;
  // Pixbuf rows may be padded beyond width * 4.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (std::uint32_t y = 0; y < image.height; ++y)
    std::memcpy(pixels + std::size_t(y) * stride, image.rgba.data() + y * row, row);
  return pixbuf;
}

}  // namespace shell::gtk
