/*
 * Computes SipHash-1-3 with a 128-bit output: compress runs one round per 8-byte little-endian
 * word, and finish128 runs three rounds after the length word and three more for the second half.
 * write may be called any number of times; it keeps bytes that do not yet fill a word in tail_,
 * with their count in ntail_. finish128 works on copies, so the hasher's state is left as it was.
 */
#include "shell/siphash.hpp"

namespace shell {
namespace {

// Only ever called with b from 13 to 32.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  // clang-format off
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  // clang-format on
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1) noexcept
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL ^ 0xee),  // 0xee marks the 128-bit output variant
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t m) noexcept {
  v3_ ^= m;
  sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHasher13::write(const void* data, std::size_t len) noexcept {
  const auto* p = static_cast<const unsigned char*>(data);
  const unsigned char* const end = p + len;
  length_ += len;
  // Top up a partial word first, then whole words straight from the input, then keep the rest.
  while (ntail_ != 0 && p != end) {
    tail_ |= std::uint64_t(*p++) << (8 * ntail_);
    if (++ntail_ == 8) {
      compress(tail_);
      tail_ = 0;
      ntail_ = 0;
    }
  }
  for (; end - p >= 8; p += 8) {
    std::uint64_t m = 0;
    for (int i = 0; i < 8; ++i) m |= std::uint64_t(p[i]) << (8 * i);
    compress(m);
  }
  // Fewer than 8 bytes are left here, so ntail_ stays below 8.
  for (; p != end; ++p) tail_ |= std::uint64_t(*p) << (8 * ntail_++);
}

Hash128 SipHasher13::finish128() const noexcept {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The last word holds the length's low byte on top and the leftover bytes below it: after 11
  // bytes are written, 0x0B sits in the top byte above three tail bytes.
  const std::uint64_t b = (length_ << 56) | tail_;
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xee;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  const std::uint64_t lo = v0 ^ v1 ^ v2 ^ v3;
  v1 ^= 0xdd;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return {lo, v0 ^ v1 ^ v2 ^ v3};
}

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, const void* data,
                      std::size_t len) noexcept {
  SipHasher13 h(k0, k1);
  h.write(data, len);
  return h.finish128();
}

}  // namespace shell
