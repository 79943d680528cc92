/*
 * Reads a Windows icon resource and returns one RGBA image of the requested size. load_ico checks
 * the resource header and has read_entry vet each directory entry. It keeps the entry the size
 * ranking prefers, turns it into RGBA with to_rgba and, when its size differs from the request,
 * scales it with resample. PNG-encoded, compressed or non-32-bit entries are passed over; every
 * failure throws IconError.
 */
#include "shell/icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace shell {
namespace {

std::uint32_t u16(const unsigned char* p) { return p[0] | (p[1] << 8); }
// Little-endian reads; the top byte is widened first so that a byte of 0x80 or more is not shifted
// into the sign bit of an int.
std::uint32_t u32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

struct Entry {
  std::uint32_t width, height;
  const unsigned char* pixels;  // BGRA rows, bottom row first
};

// An uncompressed 32-bit entry, or nothing for an entry this loader does not read.
std::optional<Entry> read_entry(const unsigned char* data, std::size_t len,
                                const unsigned char* dir) {
  const std::uint32_t size = u32(dir + 8), offset = u32(dir + 12);
  // offset is checked against len before len - offset is formed, so the subtraction cannot wrap;
  // 40 bytes is the least that holds the bitmap header read below.
  if (offset > len || size > len - offset || size < 40) return std::nullopt;
  const unsigned char* img = data + offset;
  static const unsigned char kPng[] = {0x89, 'P', 'N', 'G'};
  if (std::memcmp(img, kPng, 4) == 0) return std::nullopt;
  const std::uint32_t header = u32(img);
  const auto width = static_cast<std::int32_t>(u32(img + 4));
  const auto height2 = static_cast<std::int32_t>(u32(img + 8));  // colour and mask rows
  const std::uint32_t bits = u16(img + 14), compression = u32(img + 16);
  if (header < 40 || header > size || bits != 32 || compression != 0) return std::nullopt;
  if (width <= 0 || width > 1024 || height2 <= 0 || height2 % 2 != 0 || height2 / 2 > 1024)
    return std::nullopt;
  // The height field counts colour and mask rows together, so 64 there means 32 rows; only the
  // colour rows must fit, tested in 64 bits so w * h * 4 cannot overflow.
  const std::uint32_t w = width, h = height2 / 2;
  if (std::uint64_t(w) * h * 4 > size - header) return std::nullopt;
  return Entry{w, h, img + header};
}

Image to_rgba(const Entry& e) {
  Image out{e.width, e.height, std::vector<std::uint8_t>(std::size_t(e.width) * e.height * 4)};
  for (std::uint32_t y = 0; y < e.height; ++y) {
    // Source rows run bottom first, so output row y reads source row height - 1 - y, and B and R
    // swap places.
    const unsigned char* src = e.pixels + std::size_t(e.height - 1 - y) * e.width * 4;
    std::uint8_t* dst = out.rgba.data() + std::size_t(y) * e.width * 4;
    for (std::uint32_t x = 0; x < e.width; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = src[3];
    }
  }
  return out;
}

// Area-average resampling in premultiplied alpha, so transparent pixels do not darken edges.
Image resample(const Image& src, std::uint32_t w, std::uint32_t h) {
  Image out{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  // Each output pixel covers the source span [x * sx, (x + 1) * sx), likewise in y, and each
  // source pixel counts by how much of it lies inside. Shrinking 32 to 16 gives sx = 2, two whole
  // pixels; growing 16 to 32 gives sx = 0.5, so output pixel 1 takes half of source pixel 0.
  const double sx = double(src.width) / w, sy = double(src.height) / h;
  for (std::uint32_t y = 0; y < h; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (std::uint32_t x = 0; x < w; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double acc[4] = {0, 0, 0, 0}, area = 0;
      for (auto yy = std::uint32_t(y0); yy < src.height && yy < y1; ++yy) {
        const double wy = std::min<double>(yy + 1, y1) - std::max<double>(yy, y0);
        for (auto xx = std::uint32_t(x0); xx < src.width && xx < x1; ++xx) {
          const double wgt = wy * (std::min<double>(xx + 1, x1) - std::max<double>(xx, x0));
          const std::uint8_t* p = &src.rgba[(std::size_t(yy) * src.width + xx) * 4];
          const double a = p[3] / 255.0;
          acc[0] += wgt * p[0] * a;
          acc[1] += wgt * p[1] * a;
          acc[2] += wgt * p[2] * a;
          acc[3] += wgt * p[3];
          area += wgt;
        }
      }
      std::uint8_t* d = &out.rgba[(std::size_t(y) * w + x) * 4];
      // Colour is divided back by the averaged alpha: an opaque red pixel and a clear one of equal
      // weight give alpha 127.5, rounded to 128, and red 255 / 2 / 0.5 = 255 rather than 128.
      const double alpha = area > 0 ? acc[3] / area : 0;
      for (int c = 0; c < 3; ++c)
        d[c] = alpha > 0
                   ? std::uint8_t(std::lround(std::min(255.0, acc[c] / area / (alpha / 255.0))))
                   : 0;
      d[3] = std::uint8_t(std::lround(alpha));
    }
  }
  return out;
}

}  // namespace

Image load_ico(const unsigned char* data, std::size_t len, std::uint32_t width,
               std::uint32_t height) {
  if (width == 0 || height == 0 || width > 1024 || height > 1024)
    throw IconError("icon size out of range");
  // The resource starts with a reserved 0, type 1 and an entry count, then 16-byte directory
  // entries; len is at least 6, so len - 6 cannot wrap.
  if (len < 6 || u16(data) != 0 || u16(data + 2) != 1) throw IconError("not an icon resource");
  const std::uint32_t count = u16(data + 4);
  if (len - 6 < std::size_t(count) * 16) throw IconError("icon directory is cut short");

  std::optional<Entry> best;
  auto better = [&](const Entry& a, const Entry& b) {
    // Exact size first, then the smallest that is at least as large, then the largest.
    const bool a_exact = a.width == width && a.height == height;
    const bool b_exact = b.width == width && b.height == height;
    if (a_exact != b_exact) return a_exact;
    const bool a_big = a.width >= width && a.height >= height;
    const bool b_big = b.width >= width && b.height >= height;
    if (a_big != b_big) return a_big;
    // Among sizes covering the request the smaller area wins, else the larger: asking 24x24 of 16,
    // 32 and 48 picks 32. Ties keep the earlier entry, as only a strictly better one replaces
    // best.
    return a_big ? a.width * a.height < b.width * b.height
                 : a.width * a.height > b.width * b.height;
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto e = read_entry(data, len, data + 6 + i * 16);
    if (e && (!best || better(*e, *best))) best = e;
  }
  if (!best) throw IconError("no uncompressed 32-bit image in the icon resource");
  Image img = to_rgba(*best);
  if (img.width == width && img.height == height) return img;
  return resample(img, width, height);
}

}  // namespace shell
