#pragma once

#include <cstddef>
#include <cstdint>

namespace shell {

// 128-bit result of SipHash: `lo` is the first 64-bit output word, `hi` the second.
struct Hash128 {
  std::uint64_t lo;
  std::uint64_t hi;
};

// SipHash-1-3 with the 128-bit output (one compression round, three finalisation rounds), fed
// in pieces so a message made of several parts needs no buffer. The page-file table depends on
// every bit of it, so it must match the reference algorithm.
class SipHasher13 {
 public:
  SipHasher13(std::uint64_t k0, std::uint64_t k1) noexcept;
  void write(const void* data, std::size_t len) noexcept;
  Hash128 finish128() const noexcept;

 private:
  void compress(std::uint64_t m) noexcept;

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // bytes not yet compressed, little-endian
  std::size_t ntail_ = 0;   // how many of them
  std::uint64_t length_ = 0;
};

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, const void* data,
                      std::size_t len) noexcept;

}  // namespace shell
