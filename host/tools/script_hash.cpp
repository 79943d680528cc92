/*
 * Builds the quoted sha256 record for script text after turning CR LF into LF, and picks out
 * script paths by their ending.
 */
#include "script_hash.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace pagegen {

std::string script_hash(std::string_view content) {
  std::string text;
  text.reserve(content.size());
  for (std::size_t i = 0; i < content.size(); ++i) {
    // A CR is dropped only when an LF follows, so "a\r\nb" hashes as "a\nb" while a lone CR is
    // kept.
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    text.push_back(content[i]);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &digest_len, EVP_sha256(), nullptr) != 1 ||
      digest_len != 32)
    throw std::runtime_error("SHA-256 failed");
  unsigned char b64[45];  // 44 characters and the terminator EVP_EncodeBlock writes
  // The 32 digest bytes form 11 three-byte groups, the last one padded, giving 44 characters.
  const int n = EVP_EncodeBlock(b64, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

bool is_script(std::string_view path) {
  auto ends = [&](std::string_view s) {
    return path.size() >= s.size() && path.substr(path.size() - s.size()) == s;
  };
  return ends(".js") || ends(".mjs");
}

}  // namespace pagegen
