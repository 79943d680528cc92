#pragma once

// Build-time search of a perfect-hash table (hash and displace) over a fixed set of keys.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/assets.hpp"

namespace pagegen {

struct PhfTable {
  std::uint64_t key;
  std::vector<shell::Displacement> disps;  // one pair per bucket
  std::vector<std::size_t> slots;          // slot -> index of the key stored there
};

// First-fit search with the given hash key: ceil(n / 3) buckets (bucket = g mod count), handled
// largest first and in bucket order among equal sizes; for each bucket d1 and, inside it, d2 are
// tried from 0 upward (below n) until every key of the bucket lands on a free slot of its own.
// Nothing when some bucket finds no pair, or when two keys hash alike.
std::optional<PhfTable> search_phf(const std::vector<std::string>& keys, std::uint64_t key);

// search_phf with `first_key`, then, should that fail, with further keys drawn from a fixed
// sequence, so the same keys always give the same table.
PhfTable generate_phf(const std::vector<std::string>& keys, std::uint64_t first_key);

}  // namespace pagegen
