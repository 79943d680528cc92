/*
 * Parses a version of the form MAJOR.MINOR.PATCH, with an optional pre-release after '-' and build
 * metadata after '+', and throws SemverError naming the whole text at the first fault.
 * parse_version cuts off the build part at the first '+', then the pre-release at the first '-' of
 * what remains. It checks both with check_identifiers and reads the three numbers with
 * parse_number.
 */
#include "shell/semver.hpp"

#include <algorithm>

namespace shell {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

[[noreturn]] void fail(const std::string& what, std::string_view text) {
  throw SemverError(what + " in version \"" + std::string(text) + "\"");
}

std::uint64_t parse_number(std::string_view part, const char* name, std::string_view text) {
  if (part.empty()) fail(std::string("empty ") + name + " number", text);
  // A lone "0" passes, while "01" is refused.
  if (part.size() > 1 && part[0] == '0') fail(std::string("leading zero in ") + name, text);
  std::uint64_t v = 0;
  for (char c : part) {
    if (!is_digit(c)) fail(std::string("non-digit in ") + name, text);
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // The check comes before the multiply so that v * 10 + d stays within 64 bits: for v =
    // 1844674407370955161, only d up to 5 passes.
    if (v > (UINT64_MAX - d) / 10) fail(std::string(name) + " number too large", text);
    v = v * 10 + d;
  }
  return v;
}

// Dot-separated identifiers: none empty, only [0-9A-Za-z-]; numeric pre-release identifiers
// carry no leading zero (build identifiers may).
void check_identifiers(std::string_view ids, bool pre_release, std::string_view text) {
  const char* name = pre_release ? "pre-release" : "build metadata";
  std::size_t start = 0;
  for (;;) {
    // find gives npos for the last identifier, and the min turns that into the end of ids.
    const std::size_t end = std::min(ids.find('.', start), ids.size());
    const std::string_view id = ids.substr(start, end - start);
    if (id.empty()) fail(std::string("empty ") + name + " identifier", text);
    bool numeric = true;
    for (char c : id) {
      if (!is_ident_char(c)) fail(std::string("invalid character in ") + name, text);
      numeric = numeric && is_digit(c);
    }
    if (pre_release && numeric && id.size() > 1 && id[0] == '0')
      fail("leading zero in numeric pre-release identifier", text);
    if (end == ids.size()) return;
    start = end + 1;
  }
}

}  // namespace

Version parse_version(std::string_view text) {
  Version v;
  std::string_view core = text;
  // The build part is cut first, so a '-' inside it, as in "1.0.0+x-y", is never taken for a
  // pre-release.
  const std::size_t plus = core.find('+');
  if (plus != std::string_view::npos) {
    const std::string_view build = core.substr(plus + 1);
    check_identifiers(build, false, text);
    v.build = std::string(build);
    core = core.substr(0, plus);
  }
  const std::size_t dash = core.find('-');
  if (dash != std::string_view::npos) {
    const std::string_view pre = core.substr(dash + 1);
    check_identifiers(pre, true, text);
    v.pre = std::string(pre);
    core = core.substr(0, dash);
  }
  const std::size_t dot1 = core.find('.');
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : core.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) fail("expected MAJOR.MINOR.PATCH", text);
  v.major = parse_number(core.substr(0, dot1), "major", text);
  v.minor = parse_number(core.substr(dot1 + 1, dot2 - dot1 - 1), "minor", text);
  v.patch = parse_number(core.substr(dot2 + 1), "patch", text);
  return v;
}

}  // namespace shell
