#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/icon.hpp"

namespace shell::gtk {

// A new pixbuf holding a copy of the image (both are straight, not premultiplied, RGBA), or
// nullptr for an empty or inconsistent image. The caller owns the reference.
GdkPixbuf* pixbuf_from_image(const Image& image);

}  // namespace shell::gtk
