#pragma once

// Wildcard patterns over window and web-view labels.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class PatternError : public std::invalid_argument {
 public:
  PatternError(std::size_t pos, const std::string& msg);
  std::size_t pos() const noexcept { return pos_; }

 private:
  std::size_t pos_;
};

// A compiled label pattern: '*' any run of characters, '?' one character, '[...]' one character
// of a class ('!' first negates, ranges "a-z", a ']' right after the opening bracket or the '!'
// is a member), and '**' as a whole component between '/' separators (a whole-path wildcard).
// Characters are Unicode scalar values; a label that is not valid UTF-8 matches nothing.
class Pattern {
 public:
  // Throws PatternError for text that is not valid UTF-8, an unclosed or empty class, a range
  // running backwards, or '**' (or more stars) that is not a whole component.
  static Pattern compile(std::string_view text);

  bool matches(std::string_view label) const noexcept;
  const std::string& text() const noexcept { return text_; }
  bool is_recursive() const noexcept { return recursive_; }

  struct Range {
    char32_t lo;
    char32_t hi;
  };
  struct Token {
    enum class Kind { literal, any_char, any_run, any_path, char_class } kind;
    char32_t ch = 0;            // literal; for any_path, '/' when it stands before a separator
    bool negated = false;       // char_class
    std::vector<Range> ranges;  // char_class
  };

 private:
  std::string text_;
  std::vector<Token> tokens_;
  bool recursive_ = false;
};

}  // namespace shell
