// Label wildcard patterns: what each pattern matches, and the patterns that do not compile.

#include <gtest/gtest.h>

#include "shell/pattern.hpp"

namespace {

// Each pattern with labels it must match and labels it must miss; the miss list may be empty, as
// for "**".
struct MatchCase {
  const char* pattern;
  std::vector<std::string> match;
  std::vector<std::string> miss;
};

TEST(Pattern, MatchesWhatItShould) {
  using namespace std::string_literals;
  const MatchCase cases[] = {
      {"cat", {"cat"}, {"Cat", "cats", "ca", "", "xcat", "cat\0"s, " cat"}},
      {"", {""}, {"a"}},
      {"*", {"", "cat", "a/b", "고양이"}, {"\xff"}},
      {"cat-*", {"cat-", "cat-1", "cat-a-b", "cat-/x"}, {"cat", "dog-1", "cat_1"}},
      {"*-*-*", {"a-b-c", "--", "a-b-c-d"}, {"a-b", "abc"}},
      {"c?t", {"cat", "cot", "c-t", "c고t"}, {"ct", "caat", "cAtt"}},
      {"???", {"abc", "고양이"}, {"ab", "abcd"}},
      {"[cb]at", {"cat", "bat"}, {"rat", "Cat", "at"}},
      {"[a-c]?", {"a1", "bb", "cz"}, {"d1", "a", "A1"}},
      {"[!a-c]x", {"dx", "Ax", "-x"}, {"ax", "cx", "x"}},
      {"[]]", {"]"}, {"[", "a"}},
      {"[!]]", {"a"}, {"]"}},
      {"[a-]", {"a", "-"}, {"b"}},
      {"[가-힣]", {"고", "냥"}, {"a", "ㄱ"}},
      {"a]b", {"a]b"}, {"ab"}},
      {"**", {"", "a", "a/b/c"}, {}},
      {"**/cat", {"cat", "a/cat", "a/b/cat"}, {"acat", "a/bcat", "cat/x"}},
      {"a/**/b", {"a/b", "a/x/b", "a/x/y/b"}, {"a/xb", "ab", "a/x/bc"}},
      {"a/**", {"a/", "a/b", "a/b/c"}, {"a", "b/a"}},
      {"*a*a*a*a*a*a*a*b", {"aaaaaaab", "xaxaxaxaxaxaxab"}, {std::string(5000, 'a')}},
  };
  for (const auto& c : cases) {
    const shell::Pattern p = shell::Pattern::compile(c.pattern);
    // Compiling keeps the source text unchanged, which text() returns.
    EXPECT_EQ(p.text(), c.pattern);
    for (const auto& s : c.match) EXPECT_TRUE(p.matches(s)) << c.pattern << " vs " << s;
    for (const auto& s : c.miss) EXPECT_FALSE(p.matches(s)) << c.pattern << " vs " << s;
  }
}

TEST(Pattern, OnlyWholeComponentDoubleStarsAreRecursive) {
  EXPECT_FALSE(shell::Pattern::compile("cat").is_recursive());
  EXPECT_FALSE(shell::Pattern::compile("c*t").is_recursive());
  EXPECT_TRUE(shell::Pattern::compile("**").is_recursive());
  EXPECT_TRUE(shell::Pattern::compile("x/**/y").is_recursive());
}

TEST(Pattern, TextThatDoesNotCompileIsAnError) {
  struct Bad {
    const char* text;
    std::size_t pos;
    const char* says;
  };
  const Bad cases[] = {
      {"ca**t", 2, "whole path component"},
      {"**cat", 0, "whole path component"},
      {"cat**", 3, "whole path component"},
      {"a/**b", 2, "whole path component"},
      {"***", 0, "whole path component"},
      {"a/***/b", 2, "whole path component"},
      {"[cat", 0, "unclosed"},
      {"c[", 1, "unclosed"},
      {"[]", 0, "unclosed"},
      {"[!]", 0, "unclosed"},
      {"[z-a]", 1, "backwards"},
      {"c\xff", 0, "UTF-8"},
      {"\xed\xa0\x80", 0, "UTF-8"},  // an encoded surrogate
      {"\xc0\xaf", 0, "UTF-8"},      // an overlong encoding
  };
  for (const auto& c : cases) {
    try {
      shell::Pattern::compile(c.text);
      // Reached only when compile returned without throwing.
      ADD_FAILURE() << c.text << " compiled";
    } catch (const shell::PatternError& e) {
      EXPECT_EQ(e.pos(), c.pos) << c.text;
      // Only a key phrase of the message is fixed, so the rest of its wording may change.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.text << ": " << e.what();
    }
  }
}

// The labels are a lone 0xff byte, a truncated lead byte, a stray continuation byte and an encoded
// surrogate. Even patterns that accept any character, such as "*" and "[!a]", must miss them.
TEST(Pattern, InvalidUtf8LabelsMatchNothing) {
  for (const char* pattern : {"*", "?", "**", "[!a]"})
    for (const char* label : {"\xff", "\xc3", "a\x80", "\xed\xa0\x80"})
      EXPECT_FALSE(shell::Pattern::compile(pattern).matches(label)) << pattern;
}

}  // namespace
