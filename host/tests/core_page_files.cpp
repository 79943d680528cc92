// The page files compiled into the host: every file of the page directory is there and unpacks
// to its bytes, nothing else is found, unusable streams are missing files, and the script-hash
// records are those of the script files.

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "context.hpp"
#include "script_hash.hpp"
#include "shell/assets.hpp"

namespace fs = std::filesystem;

// Counts every allocation of the test program, so a test can show that a lookup makes none.
static std::size_t g_allocations = 0;
// GCC takes the replaced pair for a malloc/delete mismatch once it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

// The page directory as it was when the page files were embedded (the build keeps a copy of
// it), read here on its own, apart from the generator.
std::map<std::string, std::string> read_page_dir() {
  std::map<std::string, std::string> files;
  const fs::path root = MIRELO_PAGE_SNAPSHOT;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    files["/" + fs::relative(e.path(), root).generic_string()] = s.str();
  }
  return files;
}

std::string as_string(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

std::string compress(const std::string& raw) {
  std::size_t len = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::string out(len, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                    reinterpret_cast<const uint8_t*>(raw.data()), &len,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(len);
  return out;
}

std::optional<std::string> unpack(const std::string& stream) {
  auto r = shell::brotli_decompress(reinterpret_cast<const unsigned char*>(stream.data()),
                                    stream.size());
  if (!r) return std::nullopt;
  return as_string(*r);
}

TEST(PageFiles, EveryFileOfThePageDirectoryUnpacksToItsBytes) {
  const auto pages = read_page_dir();
  ASSERT_FALSE(pages.empty());
  const shell::EmbeddedPageFiles provider(mirelo::page_files());
  for (const auto& [path, bytes] : pages) {
    const auto got = provider.get(path);
    ASSERT_TRUE(got.has_value()) << path;
    EXPECT_EQ(got->size(), bytes.size()) << path;
    EXPECT_TRUE(as_string(*got) == bytes) << path;
  }
}

TEST(PageFiles, TheTableHoldsExactlyThePageDirectory) {
  const auto pages = read_page_dir();
  const shell::PageFiles files = mirelo::page_files();
  ASSERT_EQ(files.files.entry_count, pages.size());
  for (std::size_t slot = 0; slot < files.files.entry_count; ++slot) {
    const auto& e = files.files.entries[slot];
    const std::string path(e.path, e.path_len);
    EXPECT_EQ(pages.count(path), 1u) << path;
    // Each path lands on its own slot under the lookup rule.
    EXPECT_EQ(files.files.find(path), &e) << path;
  }
}

TEST(PageFiles, ALookupAllocatesNothing) {
  const shell::PageFiles files = mirelo::page_files();
  std::vector<std::string_view> paths;
  for (std::size_t i = 0; i < files.files.entry_count; ++i)
    paths.emplace_back(files.files.entries[i].path, files.files.entries[i].path_len);
  paths.push_back("/not/there.png");
  const std::string long_path(5000, 'x');
  paths.push_back(long_path);
  const std::size_t before = g_allocations;
  std::size_t found = 0;
  for (auto p : paths) found += files.files.find(p) != nullptr;
  EXPECT_EQ(g_allocations, before);
  EXPECT_EQ(found, files.files.entry_count);
}

TEST(PageFiles, OnlyTheExactPathIsFound) {
  const shell::PageFiles files = mirelo::page_files();
  ASSERT_NE(files.files.find("/index.html"), nullptr);
  using namespace std::string_literals;
  const std::string near_misses[] = {
      "index.html",   // no leading "/"
      "/INDEX.html",  // other case
      "/Index.html",
      "\\index.html",  // backslash separators
      "/assets\\parts\\anchors.json",
      "/index.html?desktop=1",  // the query string is not part of the path
      "/index.html/",
      "//index.html",
      "/./index.html",
      "/index.html\0"s,  // NUL bytes
      "\0/index.html"s,
      "/index\xff.html",  // invalid UTF-8
      "\xc3\x28",
      "",  // empty
      "/",
      "/src/",
      "/does-not-exist.js",
      std::string(10000, '/'),
  };
  for (const auto& p : near_misses) {
    EXPECT_EQ(files.files.find(p), nullptr) << p;
    EXPECT_FALSE(shell::EmbeddedPageFiles(files).get(p).has_value()) << p;
  }
}

TEST(PageFiles, AStreamThatDoesNotDecodeIsAMissingFile) {
  const std::string raw = "export const x = 1;\n" + std::string(20000, 'x') + "\nend\n";
  const std::string good = compress(raw);
  ASSERT_EQ(unpack(good), raw);

  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x5a;
  std::string bad_header = good;
  bad_header[0] = '\xff';
  const std::string cases[] = {
      good.substr(0, good.size() - 1),  // cut short
      good.substr(0, 1),
      good + "trailing",  // bytes after the end of the stream
      good + good,
      bad_header,
      "not brotli at all",
      std::string(),  // no stream at all
  };
  for (const auto& c : cases) EXPECT_FALSE(unpack(c).has_value()) << c.size();
  // A flipped byte either fails to decode or does not give the original bytes: never a crash.
  if (auto r = unpack(flipped)) {
    EXPECT_NE(*r, raw);
  }

  // Through the provider: a stored path whose stream is broken answers nothing.
  const std::string path = "/broken.js";
  const std::string broken = good.substr(0, good.size() / 2);
  const shell::PageFileEntry entries[] = {{path.data(), path.size(),
                                           reinterpret_cast<const unsigned char*>(broken.data()),
                                           broken.size()}};
  const shell::Displacement disps[] = {{0, 0}};
  const shell::PageFiles files{{0, disps, 1, entries, 1}, nullptr, 0, {0, nullptr, 0, nullptr, 0}};
  ASSERT_NE(files.files.find(path), nullptr);
  EXPECT_FALSE(shell::EmbeddedPageFiles(files).get(path).has_value());
}

TEST(PageFiles, LargeAndEmptyFilesUnpackWhole) {
  // Far more output than input: the buffer must grow well past its first capacity.
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * i) >> 9);
  EXPECT_EQ(unpack(compress(big)), big);
  EXPECT_EQ(unpack(compress("")), std::string());
}

TEST(PageFiles, ThePerPageHashMapIsEmpty) {
  const shell::PageFiles files = mirelo::page_files();
  EXPECT_EQ(files.page_hashes.entry_count, 0u);
  EXPECT_EQ(files.page_hashes.disp_count, 0u);
  EXPECT_EQ(files.page_hashes.key, files.files.key);
  EXPECT_EQ(files.page_hashes.find("/index.html"), nullptr);
  EXPECT_EQ(files.page_hashes.find(""), nullptr);
}

TEST(PageFiles, ScriptHashesAreThoseOfTheScriptFilesInTextOrder) {
  const auto pages = read_page_dir();
  std::vector<std::string> expected;
  for (const auto& [path, bytes] : pages)
    if (path.size() > 3 && (path.substr(path.size() - 3) == ".js" ||
                            (path.size() > 4 && path.substr(path.size() - 4) == ".mjs")))
      expected.push_back(pagegen::script_hash(bytes));
  std::sort(expected.begin(), expected.end());

  const shell::PageFiles files = mirelo::page_files();
  ASSERT_EQ(files.script_hash_count, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& h = files.script_hashes[i];
    EXPECT_EQ(h.kind, shell::ScriptHash::Kind::script);
    EXPECT_EQ(h.text, expected[i]);
    EXPECT_EQ(h.text.size(), 53u);
    EXPECT_EQ(h.text.substr(0, 8), "'sha256-");
    EXPECT_EQ(h.text.substr(51), "='");
  }
}

TEST(ScriptHash, DigestOfTheTextWithLineFeedEnds) {
  // SHA-256("abc"), base64.
  EXPECT_EQ(pagegen::script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  const std::string lf = "import x from './x.js';\nx();\n";
  const std::string crlf = "import x from './x.js';\r\nx();\r\n";
  EXPECT_EQ(pagegen::script_hash(crlf), pagegen::script_hash(lf));
  // A lone CR is a byte of the file like any other.
  EXPECT_NE(pagegen::script_hash("a\rb\n"), pagegen::script_hash("ab\n"));
  EXPECT_NE(pagegen::script_hash("a\r\r\nb"), pagegen::script_hash("a\nb"));
  EXPECT_NE(pagegen::script_hash(lf + " "), pagegen::script_hash(lf));
  EXPECT_NE(pagegen::script_hash("import y from './x.js';\nx();\n"), pagegen::script_hash(lf));
}

TEST(ScriptHash, OnlyScriptFilesGetARecord) {
  for (const char* p : {"/src/main.js", "/serve.mjs", "/a.b/c.js"})
    EXPECT_TRUE(pagegen::is_script(p)) << p;
  for (const char* p :
       {"/index.html", "/assets/parts/anchors.json", "/x.png", "/x.jsx", "/js", "/x.json"})
    EXPECT_FALSE(pagegen::is_script(p)) << p;
}

TEST(ContentType, EveryKindOfPageFileGetsATypeTheWebViewAccepts) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/styles.html", "text/html"},
      {"/src/main.js", "text/javascript"},
      {"/serve.mjs", "text/javascript"},
      {"/assets/parts/anchors.json", "application/json"},
      {"/assets/parts/long/body.png", "image/png"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"/x.JS", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(shell::content_type(path), type) << path;
  // Every file in the table gets a known type.
  const shell::PageFiles files = mirelo::page_files();
  for (std::size_t i = 0; i < files.files.entry_count; ++i) {
    const auto& e = files.files.entries[i];
    EXPECT_NE(shell::content_type({e.path, e.path_len}), "application/octet-stream") << e.path;
  }
}

}  // namespace
