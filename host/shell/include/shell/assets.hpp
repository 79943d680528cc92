#pragma once

// The page files served to the web view: constant data compiled into the program (a perfect-hash
// table of Brotli streams keyed by path) and the service that answers a path with its bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace shell {

// One stored page file. Four machine words, pointing into static constant data.
struct PageFileEntry {
  const char* path;  // UTF-8, leading "/", no terminator
  std::size_t path_len;
  const unsigned char* data;  // one Brotli stream
  std::size_t data_len;
};

struct ScriptHash {
  enum class Kind { script };
  Kind kind;
  std::string_view text;  // "'sha256-" + 44 base64 characters + "'"
};

// Script hashes that apply to one page (same shape as a page-file entry).
struct PageHashEntry {
  const char* path;
  std::size_t path_len;
  const ScriptHash* hashes;
  std::size_t hash_count;
};

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// Where a key lands in a perfect-hash table; shared by the run-time lookup and the build-time
// generator so the two can never disagree.
struct PhfHashes {
  std::uint32_t g;   // selects the displacement pair
  std::uint32_t f1;  // multiplied by d1
  std::uint32_t f2;  // added with d2
};
PhfHashes phf_hash(std::uint64_t key, std::string_view text) noexcept;
std::uint32_t phf_displace(const PhfHashes& h, Displacement d) noexcept;

// A perfect-hash map from path to an entry, built at build time for exactly the keys it holds.
template <class Entry>
struct PhfMap {
  std::uint64_t key;
  const Displacement* disps;
  std::size_t disp_count;
  const Entry* entries;
  std::size_t entry_count;

  // Exact byte match of the whole path; no allocation. Any path that is not one of the stored
  // ones (other case, no leading "/", "\" separators, NUL bytes, invalid UTF-8, empty) lands on
  // a slot whose path differs and finds nothing.
  const Entry* find(std::string_view path) const noexcept {
    if (disp_count == 0 || entry_count == 0) return nullptr;
    const PhfHashes h = phf_hash(key, path);
    const Displacement d = disps[h.g % disp_count];
    const Entry& e = entries[phf_displace(h, d) % entry_count];
    if (std::string_view(e.path, e.path_len) != path) return nullptr;
    return &e;
  }
};

// The page-file description: twelve machine words of pointers and lengths into constant data.
struct PageFiles {
  PhfMap<PageFileEntry> files;
  const ScriptHash* script_hashes;
  std::size_t script_hash_count;
  PhfMap<PageHashEntry> page_hashes;
};
static_assert(sizeof(PageFiles) == 12 * sizeof(void*), "the description is twelve machine words");

// Decompresses one Brotli stream into a buffer that starts at the stored length and grows through
// 4,096-byte working buffers. A stream that does not decode, is cut short or carries bytes after
// its end gives nothing.
std::optional<std::vector<std::uint8_t>> brotli_decompress(const unsigned char* data,
                                                           std::size_t len);

// The content type the web view needs to accept each kind of page file: script modules only run
// with a script type, images and JSON must reach the image decoder and the JSON reader.
std::string_view content_type(std::string_view path) noexcept;

// The shell's page-file provider interface: a path in, the file's bytes out, nothing when the
// path is unknown or its stored data is unusable.
class PageFileProvider {
 public:
  virtual ~PageFileProvider() = default;
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view path) const = 0;
};

// The provider over the compiled-in page files. Files are decompressed anew on every request.
class EmbeddedPageFiles final : public PageFileProvider {
 public:
  explicit EmbeddedPageFiles(PageFiles files) noexcept : files_(files) {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override;
  const PageFiles& description() const noexcept { return files_; }

 private:
  PageFiles files_;
};

}  // namespace shell
