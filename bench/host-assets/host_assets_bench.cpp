// Page-file service benchmark: time per lookup of every stored path (and proof that a lookup
// allocates nothing), and the time to unpack every file through the service as a ratio to
// libbrotli's one-shot BrotliDecoderDecompress on the same streams, in the same run.

#include <brotli/decode.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "context.hpp"
#include "shell/assets.hpp"

namespace {
std::atomic<std::size_t> g_allocations{0};
}

// GCC takes the replaced pair for a malloc/delete mismatch once it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const shell::PageFiles files = mirelo::page_files();
  const shell::EmbeddedPageFiles service(files);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < files.files.entry_count; ++i)
    paths.emplace_back(files.files.entries[i].path, files.files.entries[i].path_len);
  const std::size_t n = paths.size();
  std::printf("page files: %zu\n", n);

  // Lookups: every path, many rounds; the sum of found slots keeps the loop from vanishing.
  constexpr int kRounds = 200000;
  std::uintptr_t sink = 0;
  const std::size_t allocs_before = g_allocations.load();
  const auto t0 = Clock::now();
  for (int r = 0; r < kRounds; ++r)
    for (const auto& p : paths) sink += reinterpret_cast<std::uintptr_t>(files.files.find(p));
  const double lookup_s = seconds_since(t0);
  const std::size_t lookup_allocs = g_allocations.load() - allocs_before;
  std::printf("lookup: %.1f ns per lookup over %zu lookups, %zu allocations during lookups\n",
              lookup_s * 1e9 / (double(kRounds) * n), std::size_t(kRounds) * n, lookup_allocs);
  const auto t1 = Clock::now();
  std::size_t misses = 0;
  for (int r = 0; r < kRounds; ++r)
    for (const auto& p : paths)
      misses += files.files.find(std::string_view(p).substr(1)) == nullptr;
  std::printf("lookup of a missing path (no leading /): %.1f ns\n",
              seconds_since(t1) * 1e9 / (double(kRounds) * n));

  // Decompression: the service (lookup + streaming decode into a new, growing buffer) against
  // libbrotli's one-shot decoder on the same stream, (a) writing into a new buffer of the known
  // size per call, as a request needs one, and (b) into one buffer allocated before the timing,
  // the decoder's best case. Medians of kReps runs, interleaved so load on the machine hits all
  // three alike.
  constexpr int kReps = 41;
  double total_service = 0, total_new = 0, total_reused = 0;
  std::size_t unpacked_total = 0, stored_total = 0;
  std::printf("%-42s %8s %8s %10s %10s %10s %7s %7s\n", "path", "stored", "unpacked", "service us",
              "1-shot new", "1-shot pre", "/new", "/pre");
  for (std::size_t i = 0; i < n; ++i) {
    const shell::PageFileEntry& e = files.files.entries[i];
    const auto first = service.get(paths[i]);
    if (!first) {
      std::printf("%s does not decode\n", paths[i].c_str());
      return 1;
    }
    const std::size_t size = first->size();
    std::vector<double> t_service, t_new, t_reused;
    std::vector<std::uint8_t> reused(size);
    for (int r = 0; r < kReps; ++r) {
      auto a = Clock::now();
      const auto got = service.get(paths[i]);
      t_service.push_back(seconds_since(a));
      sink += got->size();

      a = Clock::now();
      {
        std::vector<std::uint8_t> out(size);
        std::size_t out_len = size;
        const auto res = BrotliDecoderDecompress(e.data_len, e.data, &out_len, out.data());
        t_new.push_back(seconds_since(a));
        if (res != BROTLI_DECODER_RESULT_SUCCESS || out_len != size || out != *got) {
          std::printf("one-shot decode of %s differs\n", paths[i].c_str());
          return 1;
        }
      }

      a = Clock::now();
      std::size_t out_len = size;
      BrotliDecoderDecompress(e.data_len, e.data, &out_len, reused.data());
      t_reused.push_back(seconds_since(a));
    }
    const double s = median(t_service), o_new = median(t_new), o_pre = median(t_reused);
    total_service += s;
    total_new += o_new;
    total_reused += o_pre;
    unpacked_total += size;
    stored_total += e.data_len;
    std::printf("%-42s %8zu %8zu %10.1f %10.1f %10.1f %7.2f %7.2f\n", paths[i].c_str(), e.data_len,
                size, s * 1e6, o_new * 1e6, o_pre * 1e6, s / o_new, s / o_pre);
  }
  std::printf(
      "all files: stored %zu, unpacked %zu bytes; service %.2f ms, one-shot into a new "
      "buffer %.2f ms (ratio %.2f), one-shot into a ready buffer %.2f ms (ratio %.2f)\n",
      stored_total, unpacked_total, total_service * 1e3, total_new * 1e3, total_service / total_new,
      total_reused * 1e3, total_service / total_reused);
  return sink == 42 ? 2 : 0;
}
