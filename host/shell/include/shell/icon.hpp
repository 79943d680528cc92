#pragma once

// Window icons: RGBA images taken from the program's own icon resource.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace shell {

// Straight (not premultiplied) RGBA, 8 bits per channel, rows top to bottom.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

class IconError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Takes an icon of width x height from an icon resource in the ICO format: the entry of exactly
// that size when there is one, else the nearest larger (or the largest) entry scaled by area
// averaging. Only uncompressed 32-bit entries are read; PNG-compressed entries (the large sizes
// kept for packaging) are skipped. Throws IconError when nothing usable is there.
Image load_ico(const unsigned char* data, std::size_t len, std::uint32_t width,
               std::uint32_t height);

}  // namespace shell
