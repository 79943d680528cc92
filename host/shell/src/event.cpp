#include "shell/event.hpp"

#include <algorithm>
#include <iterator>

#include "utf8.hpp"

namespace shell {

namespace {

struct Range {
  char32_t lo;
  char32_t hi;
};

constexpr Range kAlnum[] = {
#include "alnum_ranges.inc"
};

bool is_alnum(char32_t c) {
  const auto* it = std::upper_bound(std::begin(kAlnum), std::end(kAlnum), c,
                                    [](char32_t v, const Range& r) { return v < r.lo; });
  return it != std::begin(kAlnum) && c <= std::prev(it)->hi;
}

}  // namespace

bool is_event_name(std::string_view name) noexcept {
  // An empty name would pass a test of "only these characters" vacuously, but no listener can
  // be told apart by it; it is refused.
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = 0;
    const std::size_t n = utf8_sequence_length(name, i, &c);
    if (n == 0) return false;
    if (!(is_alnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    i += n;
  }
  return true;
}

}  // namespace shell
