#include "shell/pattern.hpp"

#include <algorithm>

#include "utf8.hpp"

namespace shell {
namespace {

bool valid_utf8(std::string_view s) noexcept {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t n = utf8_sequence_length(s, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

// The character at byte `pos` of text already known to be valid UTF-8; the position after it.
std::size_t next_char(std::string_view s, std::size_t pos, char32_t& out) noexcept {
  return pos + utf8_sequence_length(s, pos, &out);
}

bool matches_one(const Pattern::Token& t, char32_t c) {
  using Kind = Pattern::Token::Kind;
  switch (t.kind) {
    case Kind::literal: return t.ch == c;
    case Kind::any_char: return true;
    case Kind::char_class: {
      bool in = false;
      for (const auto& r : t.ranges) in = in || (c >= r.lo && c <= r.hi);
      return in != t.negated;
    }
    default: return false;
  }
}

}  // namespace

PatternError::PatternError(std::size_t pos, const std::string& msg)
    : std::invalid_argument("invalid pattern at character " + std::to_string(pos) + ": " + msg),
      pos_(pos) {}

Pattern Pattern::compile(std::string_view text) {
  if (!valid_utf8(text)) throw PatternError(0, "not valid UTF-8");
  std::u32string chars;
  char32_t c = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    pos = next_char(text, pos, c);
    chars.push_back(c);
  }

  Pattern p;
  p.text_ = std::string(text);
  const std::size_t n = chars.size();
  for (std::size_t i = 0; i < n;) {
    Token t;
    if (chars[i] == '?') {
      t.kind = Token::Kind::any_char;
      ++i;
    } else if (chars[i] == '*') {
      std::size_t stars = 0;
      while (i + stars < n && chars[i + stars] == '*') ++stars;
      const bool starts_component = i == 0 || chars[i - 1] == '/';
      const bool ends_component = i + stars == n || chars[i + stars] == '/';
      if (stars == 1) {
        t.kind = Token::Kind::any_run;
      } else if (stars == 2 && starts_component && ends_component) {
        t.kind = Token::Kind::any_path;
        p.recursive_ = true;
        // "a/**/b" also matches "a/b": the separator after "**" belongs to it, and the token
        // then takes whole components only (an empty run or one ending in '/').
        if (i + stars < n) {
          t.ch = '/';
          ++stars;
        }
      } else {
        throw PatternError(i, "'**' must stand alone as a whole path component");
      }
      i += stars;
    } else if (chars[i] == '[') {
      const std::size_t open = i;
      std::size_t j = i + 1;
      t.kind = Token::Kind::char_class;
      if (j < n && chars[j] == '!') {
        t.negated = true;
        ++j;
      }
      bool first = true;
      for (;; first = false) {
        if (j >= n) throw PatternError(open, "unclosed character class");
        if (chars[j] == ']' && !first) break;
        const char32_t lo = chars[j];
        if (j + 2 < n && chars[j + 1] == '-' && chars[j + 2] != ']') {
          const char32_t hi = chars[j + 2];
          if (hi < lo) throw PatternError(j, "character range runs backwards");
          t.ranges.push_back({lo, hi});
          j += 3;
        } else {
          t.ranges.push_back({lo, lo});
          ++j;
        }
      }
      i = j + 1;
    } else {
      t.kind = Token::Kind::literal;
      t.ch = chars[i];
      ++i;
    }
    p.tokens_.push_back(std::move(t));
  }
  return p;
}

bool Pattern::matches(std::string_view label) const noexcept {
  if (!valid_utf8(label)) return false;
  // Walks the tokens over the set of label positions reachable so far: linear in label x
  // pattern whatever the stars, so no pattern can make a check slow.
  const std::size_t n = label.size();
  auto boundary = [&](std::size_t q) {
    return q == n || (static_cast<unsigned char>(label[q]) & 0xC0) != 0x80;
  };
  std::vector<char> cur(n + 1, 0), next(n + 1, 0);
  cur[0] = 1;
  for (const Token& t : tokens_) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    switch (t.kind) {
      case Token::Kind::any_run:
        // Every position from the first reachable one on.
        for (std::size_t q = 0, on = 0; q <= n; ++q) {
          on = on || cur[q];
          if (on && boundary(q)) next[q] = 1, any = true;
        }
        break;
      case Token::Kind::any_path:
        // Before a separator: whole components, that is a reachable position itself or any
        // later one right after a '/'. At the end of the pattern: any run.
        for (std::size_t q = 0, on = 0; q <= n; ++q) {
          if ((on && (t.ch != '/' || (q > 0 && label[q - 1] == '/'))) || cur[q])
            next[q] = 1, any = true;
          on = on || cur[q];
        }
        break;
      default:
        for (std::size_t q = 0; q < n; ++q) {
          if (!cur[q]) continue;
          char32_t c = 0;
          const std::size_t after = next_char(label, q, c);
          if (matches_one(t, c)) next[after] = 1, any = true;
        }
        break;
    }
    if (!any) return false;
    cur.swap(next);
  }
  return cur[n] != 0;
}

}  // namespace shell
