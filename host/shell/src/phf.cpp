#include "shell/assets.hpp"
#include "shell/siphash.hpp"

namespace shell {

PhfHashes phf_hash(std::uint64_t key, std::string_view text) noexcept {
  // The hashed message is the text's length as a little-endian 64-bit number, then its bytes.
  unsigned char len[8];
  const std::uint64_t n = text.size();
  for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(n >> (8 * i));
  SipHasher13 h(0, key);
  h.write(len, sizeof len);
  h.write(text.data(), text.size());
  const Hash128 r = h.finish128();
  return {static_cast<std::uint32_t>(r.lo >> 32), static_cast<std::uint32_t>(r.lo),
          static_cast<std::uint32_t>(r.hi)};
}

std::uint32_t phf_displace(const PhfHashes& h, Displacement d) noexcept {
  return d.d2 + h.f1 * d.d1 + h.f2;  // unsigned 32-bit arithmetic wraps
}

}  // namespace shell
