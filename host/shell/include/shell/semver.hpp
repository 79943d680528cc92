#pragma once

// Semantic Versioning 2.0.0 version texts.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace shell {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // dot-separated pre-release identifiers, empty when there are none
  std::string build;  // dot-separated build identifiers, empty when there are none
};

class SemverError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Parses the whole text as MAJOR.MINOR.PATCH[-PRE][+BUILD]; anything else (blanks, a leading
// "v", leading zeros, numbers past 64 bits, empty identifiers, other characters) throws
// SemverError naming what is wrong.
Version parse_version(std::string_view text);

}  // namespace shell
