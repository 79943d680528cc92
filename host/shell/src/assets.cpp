/*
 * Serves the page files embedded in the program, which are stored Brotli-compressed. A path is
 * looked up in the embedded table, and its bytes are decompressed in one pass into a fresh buffer.
 * The media type is chosen from the file's extension. A missing path or a damaged stream gives no
 * content at all rather than partial bytes.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <memory>

namespace shell {

std::optional<std::vector<std::uint8_t>> brotli_decompress(const unsigned char* data,
                                                           std::size_t len) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> dec(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  // A decoder that cannot be created is reported as out of memory.
  if (!dec) throw std::bad_alloc();

  std::vector<std::uint8_t> out;
  // Reserving the compressed length is only a first guess; the vector grows as decoded output
  // arrives.
  out.reserve(len);
  std::uint8_t work[4096];
  const std::uint8_t* next_in = data;
  std::size_t avail_in = len;
  for (;;) {
    std::uint8_t* next_out = work;
    std::size_t avail_out = sizeof work;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(dec.get(), &avail_in, &next_in,
                                                                &avail_out, &next_out, nullptr);
    // Whatever each call returns, the bytes it wrote into the 4096-byte work buffer are appended
    // first, so no decoded output is lost between rounds.
    out.insert(out.end(), work, next_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the stored data is not one stream.
        if (avail_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // cut short: all input is already given
      case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
    }
  }
}

std::string_view content_type(std::string_view path) noexcept {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot before the last slash is not an extension: "a.b/file" gives application/octet-stream,
  // while "index.html" gives text/html; unknown extensions fall through to the same default.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  const std::string_view ext = path.substr(dot + 1);
  if (ext == "html") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "json") return "application/json";
  if (ext == "png") return "image/png";
  return "application/octet-stream";
}

std::optional<std::vector<std::uint8_t>> EmbeddedPageFiles::get(std::string_view path) const {
  const PageFileEntry* e = files_.files.find(path);
  if (!e) return std::nullopt;
  return brotli_decompress(e->data, e->data_len);
}

}  // namespace shell
