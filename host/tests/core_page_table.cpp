// The perfect-hash table of the page files: the build-time search and the run-time lookup agree,
// with the known page paths and hash key the search gives the known table, and the table compiled
// into the host is that one.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "context.hpp"
#include "phf_build.hpp"
#include "shell/assets.hpp"
#include "shell/siphash.hpp"

namespace {

// The hash key that kSlotOrder and kDisps were recorded with; all three must change together.
constexpr std::uint64_t kKey = 0xe207de9eb6020399ULL;

// The page paths in the slot order that the key above gives them.
const std::vector<std::string> kSlotOrder = {
    "/src/cat.js",
    "/assets/parts/short/leg-front-upper.png",
    "/serve.mjs",
    "/styles.html",
    "/assets/parts/long/ruff.png",
    "/index.html",
    "/assets/parts/short/haunch.png",
    "/src/main.js",
    "/assets/parts/short/leg-hind-lower.png",
    "/assets/parts/common/head-flat.png",
    "/src/draw.js",
    "/src/rig.js",
    "/assets/parts/long/leg-front-upper.png",
    "/assets/parts/long/leg-hind-lower.png",
    "/src/poses.js",
    "/assets/parts/short/tail.png",
    "/assets/parts/common/head-normal.png",
    "/assets/parts/short/paw-tucked.png",
    "/assets/parts/long/leg-hind-upper.png",
    "/assets/parts/long/paw-tucked.png",
    "/assets/parts/long/leg-front-lower.png",
    "/assets/parts/short/leg-hind-upper.png",
    "/assets/parts/anchors.json",
    "/assets/parts/long/tail.png",
    "/assets/parts/common/ear-up.png",
    "/assets/parts/short/body.png",
    "/src/sprites.js",
    "/assets/parts/long/body.png",
    "/assets/parts/short/leg-front-lower.png",
    "/assets/parts/long/haunch.png",
    "/assets/parts/common/ear-fold.png",
};

// Eleven displacement pairs for the 31 paths, compared element by element against both the search
// and the compiled table.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> kDisps = {
    {0, 4}, {0, 11}, {1, 0}, {0, 0}, {0, 3}, {0, 8}, {1, 1}, {0, 25}, {3, 13}, {0, 4}, {29, 16}};

// Entries with paths only, enough for the lookup.
std::vector<shell::PageFileEntry> entries_for(const std::vector<std::string>& keys,
                                              const std::vector<std::size_t>& slots) {
  std::vector<shell::PageFileEntry> entries;
  // Entries carry only a path, with no data; slots[i] is the index of the key that goes in slot i.
  for (std::size_t k : slots) entries.push_back({keys[k].data(), keys[k].size(), nullptr, 0});
  return entries;
}

TEST(PageTable, KnownPathsGiveTheKnownDisplacementsAndSlots) {
  // Fed in alphabetical order, so the slot order cannot come from the input order.
  std::vector<std::string> keys = kSlotOrder;
  // The keys are fed in sorted order, so the slot order must come from the hash.
  std::sort(keys.begin(), keys.end());
  // search_phf returns an optional, so a key can fail to give a table; the ASSERT below catches
  // that.
  const auto table = pagegen::search_phf(keys, kKey);
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->disps.size(), kDisps.size());
  for (std::size_t i = 0; i < kDisps.size(); ++i) {
    EXPECT_EQ(table->disps[i].d1, kDisps[i].first) << "pair " << i;
    EXPECT_EQ(table->disps[i].d2, kDisps[i].second) << "pair " << i;
  }
  ASSERT_EQ(table->slots.size(), kSlotOrder.size());
  // table->slots[slot] indexes the sorted keys, which maps each slot back to its path.
  for (std::size_t slot = 0; slot < kSlotOrder.size(); ++slot)
    EXPECT_EQ(keys[table->slots[slot]], kSlotOrder[slot]) << "slot " << slot;
}

TEST(PageTable, LookupWithTheKnownTableFindsEveryPathInItsSlot) {
  std::vector<shell::Displacement> disps;
  for (auto [d1, d2] : kDisps) disps.push_back({d1, d2});
  // kSlotOrder is already in slot order, so the identity mapping puts entries[i] at slot i.
  std::vector<std::size_t> identity(kSlotOrder.size());
  for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = i;
  const auto entries = entries_for(kSlotOrder, identity);
  const shell::PhfMap<shell::PageFileEntry> map{kKey, disps.data(), disps.size(), entries.data(),
                                                entries.size()};
  for (std::size_t slot = 0; slot < kSlotOrder.size(); ++slot)
    EXPECT_EQ(map.find(kSlotOrder[slot]), &entries[slot]) << kSlotOrder[slot];
  // These spot-check the first and last slots, 0 and 30.
  EXPECT_EQ(map.find("/src/cat.js"), &entries[0]);
  EXPECT_EQ(map.find("/assets/parts/common/ear-fold.png"), &entries[30]);
}

TEST(PageTable, TheCompiledTableIsTheKnownOne) {
  // The page directory holds exactly the known paths, so the generator, searching with the
  // known key, must have laid down the known table.
  const shell::PageFiles files = mirelo::page_files();
  // The compiled key, the pairs and the paths per slot must all match, or the generator used
  // another key or another directory.
  EXPECT_EQ(files.files.key, kKey);
  ASSERT_EQ(files.files.disp_count, kDisps.size());
  for (std::size_t i = 0; i < kDisps.size(); ++i) {
    EXPECT_EQ(files.files.disps[i].d1, kDisps[i].first) << "pair " << i;
    EXPECT_EQ(files.files.disps[i].d2, kDisps[i].second) << "pair " << i;
  }
  ASSERT_EQ(files.files.entry_count, kSlotOrder.size());
  for (std::size_t slot = 0; slot < kSlotOrder.size(); ++slot) {
    const shell::PageFileEntry& e = files.files.entries[slot];
    EXPECT_EQ(std::string(e.path, e.path_len), kSlotOrder[slot]) << "slot " << slot;
  }
}

TEST(PageTable, EveryKeySetGetsOneSlotPerKeyAndTheLookupFindsOnlyThem) {
  // The sizes include 31, the page count, and 32 just past it, and go up to 500; i % 7 repeats
  // directories while keeping every file name distinct.
  for (std::size_t n : {1u, 2u, 3u, 4u, 10u, 31u, 32u, 100u, 500u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i)
      keys.push_back("/dir" + std::to_string(i % 7) + "/file-" + std::to_string(i) + ".png");
    const auto table = pagegen::generate_phf(keys, kKey);
    ASSERT_EQ(table.slots.size(), n);
    // The set of slots must have n members, which means no two keys share a slot.
    EXPECT_EQ(std::set<std::size_t>(table.slots.begin(), table.slots.end()).size(), n);
    const auto entries = entries_for(keys, table.slots);
    const shell::PhfMap<shell::PageFileEntry> map{table.key, table.disps.data(), table.disps.size(),
                                                  entries.data(), entries.size()};
    for (const auto& k : keys) {
      const auto* e = map.find(k);
      ASSERT_NE(e, nullptr) << k;
      EXPECT_EQ(std::string(e->path, e->path_len), k);
    }
    // Only the extension's case differs, so the lookup must compare the full stored path and not
    // just land on a slot.
    EXPECT_EQ(map.find("/dir0/file-0.PNG"), nullptr);
    EXPECT_EQ(map.find(""), nullptr);
  }
}

TEST(PageTable, NoKeysGiveAnEmptyTableThatFindsNothing) {
  const auto table = pagegen::generate_phf({}, kKey);
  EXPECT_TRUE(table.disps.empty());
  EXPECT_TRUE(table.slots.empty());
  // With null arrays and zero counts, find must answer nullptr for any path, including the empty
  // one, without reading the arrays.
  const shell::PhfMap<shell::PageFileEntry> map{kKey, nullptr, 0, nullptr, 0};
  EXPECT_EQ(map.find("/index.html"), nullptr);
  EXPECT_EQ(map.find(""), nullptr);
}

TEST(SipHash, PiecewiseFeedingEqualsOneShot) {
  std::string msg;
  // Seventy bytes span several 8-byte blocks, and i*37 truncated to char gives varied byte values.
  for (int i = 0; i < 70; ++i) msg.push_back(static_cast<char>(i * 37));
  // Splits at 0 and at 70 feed one empty piece, so an empty write must leave the state alone.
  for (std::size_t split = 0; split <= msg.size(); ++split) {
    shell::SipHasher13 h(1, 2);
    h.write(msg.data(), split);
    h.write(msg.data() + split, msg.size() - split);
    const auto a = h.finish128();
    const auto b = shell::siphash13_128(1, 2, msg.data(), msg.size());
    ASSERT_EQ(a.lo, b.lo) << split;
    ASSERT_EQ(a.hi, b.hi) << split;
  }
}

TEST(SipHash, BothKeyHalvesTheBytesAndTheLengthChangeTheHash) {
  const std::string msg = "/index.html";
  const auto base = shell::siphash13_128(0, kKey, msg.data(), msg.size());
  const auto other_key = shell::siphash13_128(0, kKey ^ 1, msg.data(), msg.size());
  const auto other_k0 = shell::siphash13_128(1, kKey, msg.data(), msg.size());
  const std::string msg2 = "/index.htmm";
  const auto other_msg = shell::siphash13_128(0, kKey, msg2.data(), msg2.size());
  // Appending a NUL changes only the length, which must still change the hash.
  const std::string longer = msg + '\0';
  const auto other_len = shell::siphash13_128(0, kKey, longer.data(), longer.size());
  // Each variant must differ from the base in both 64-bit halves of the 128-bit result.
  for (const auto& h : {other_key, other_k0, other_msg, other_len}) {
    EXPECT_NE(h.lo, base.lo);
    EXPECT_NE(h.hi, base.hi);
  }
}

}  // namespace
