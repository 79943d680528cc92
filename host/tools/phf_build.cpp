/*
 * Builds a minimal perfect hash over a list of strings. search_phf hashes every string with one
 * key and groups the strings into about one bucket per three strings. It then takes the buckets
 * largest first and, for each, searches for a displacement pair that sends all its members to
 * distinct free slots. generate_phf retries with further derived keys until one search succeeds,
 * and throws after 1000 failures.
 */
#include "phf_build.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace pagegen {

std::optional<PhfTable> search_phf(const std::vector<std::string>& keys, std::uint64_t key) {
  const std::size_t n = keys.size();
  PhfTable table{key, {}, {}};
  // With no strings, the table keeps empty disps and slots and still counts as found.
  if (n == 0) return table;

  // Rounds up, so 7 strings give 3 buckets.
  const std::size_t nbuckets = (n + 2) / 3;
  std::vector<shell::PhfHashes> hashes;
  hashes.reserve(n);
  for (const auto& k : keys) hashes.push_back(shell::phf_hash(key, k));

  std::vector<std::vector<std::size_t>> buckets(nbuckets);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % nbuckets].push_back(i);
  std::vector<std::size_t> order(nbuckets);
  std::iota(order.begin(), order.end(), 0);
  // Large buckets are placed while most slots are still free. The stable sort keeps equal sizes in
  // bucket order, so every run gives the same table.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  std::vector<std::size_t> slots(n, kFree);
  table.disps.assign(nbuckets, {0, 0});
  std::vector<std::size_t> placed;  // slots taken by the bucket being tried

  for (std::size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) continue;  // its pair stays (0, 0); no key ever reads it
    bool found = false;
    // Tries every pair with both parts below n, so at most n*n pairs per bucket.
    for (std::uint32_t d1 = 0; d1 < n && !found; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !found; ++d2) {
        placed.clear();
        bool fits = true;
        for (std::size_t k : members) {
          const std::size_t slot = shell::phf_displace(hashes[k], {d1, d2}) % n;
          // A slot is rejected if an earlier bucket holds it or another member of this bucket
          // already took it.
          if (slots[slot] != kFree ||
              std::find(placed.begin(), placed.end(), slot) != placed.end()) {
            fits = false;
            break;
          }
          placed.push_back(slot);
        }
        if (!fits) continue;
        // After all buckets are placed, n strings fill n distinct slots, so no slot stays kFree.
        for (std::size_t i = 0; i < members.size(); ++i) slots[placed[i]] = members[i];
        table.disps[b] = {d1, d2};
        found = true;
      }
    }
    // No pair fits this bucket, so the caller has to try another key.
    if (!found) return std::nullopt;
  }
  table.slots = std::move(slots);
  return table;
}

PhfTable generate_phf(const std::vector<std::string>& keys, std::uint64_t first_key) {
  if (auto t = search_phf(keys, first_key)) return *t;
  // Further keys come from a SplitMix64 sequence seeded with the first: fixed and well spread.
  std::uint64_t state = first_key;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    if (auto t = search_phf(keys, z ^ (z >> 31))) return *t;
  }
  throw std::runtime_error("no perfect hash found for the page files");
}

}  // namespace pagegen
