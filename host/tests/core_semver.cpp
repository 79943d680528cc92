// The Semantic Versioning 2.0.0 parser.

#include <gtest/gtest.h>

#include "shell/semver.hpp"

namespace {

TEST(Semver, ValidVersionsParseIntoTheirParts) {
  struct Case {
    const char* text;
    // Numbers are std::uint64_t, so the largest case is 2^64 - 1.
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  };
  // The prerelease and build parts are kept as text without their '-' or '+'. Hyphens inside them
  // stay, as in "x-y-z.--". A leading zero is allowed in build identifiers ("001") and in
  // alphanumeric prerelease ones ("0A").
  const Case cases[] = {
      {"0.1.0", 0, 1, 0, "", ""},
      {"1.2.3", 1, 2, 3, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.0.0-alpha", 1, 0, 0, "alpha", ""},
      {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
      {"1.0.0-0.3.7", 1, 0, 0, "0.3.7", ""},
      {"1.0.0-x.7.z.92", 1, 0, 0, "x.7.z.92", ""},
      {"1.0.0-x-y-z.--", 1, 0, 0, "x-y-z.--", ""},
      {"1.0.0-alpha+001", 1, 0, 0, "alpha", "001"},
      {"1.0.0+20130313144700", 1, 0, 0, "", "20130313144700"},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, "beta", "exp.sha.5114f85"},
      {"1.0.0+21AF26D3----117B344092BD", 1, 0, 0, "", "21AF26D3----117B344092BD"},
      {"1.0.0-rc.1+build-1", 1, 0, 0, "rc.1", "build-1"},
      {"1.0.0-0A.is.legal", 1, 0, 0, "0A.is.legal", ""},
      {"18446744073709551615.0.0", 18446744073709551615ULL, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    const shell::Version v = shell::parse_version(c.text);
    EXPECT_EQ(v.major, c.major) << c.text;
    EXPECT_EQ(v.minor, c.minor) << c.text;
    EXPECT_EQ(v.patch, c.patch) << c.text;
    EXPECT_EQ(v.pre, c.pre) << c.text;
    EXPECT_EQ(v.build, c.build) << c.text;
  }
}

TEST(Semver, TextThatIsNotAVersionIsAnError) {
  using namespace std::string_literals;
  // clang-format off
  const std::string cases[] = {
      "", "1", "1.2", "1.2.3.4", "01.1.1", "1.01.1", "1.1.01", "v1.2.3", " 1.2.3", "1.2.3 ",
      "1.2.3-", "1.2.3+", "1.2.3-+", "1.2.3-a..b", "1.2.3+a..b", "1.2.3-01", "1.2.3-a.01",
      "1.2.3-a_b", "1.2.3+a+b", "1.2.-3", "-1.2.3", "1..3", ".1.2", "1.2.3.", "a.b.c",
      "18446744073709551616.0.0", "99999999999999999999999.0.0", "1.2.3\0"s, "1.2.3-\xff",
      "１.2.3",  // a full-width digit
  };
  // clang-format on
  for (const auto& text : cases) {
    EXPECT_THROW(shell::parse_version(text), shell::SemverError) << text;
  }
  // Only this input's message is checked: a leading zero in a numeric part must be named as such.
  try {
    shell::parse_version("1.02.3");
    FAIL();
  } catch (const shell::SemverError& e) {
    EXPECT_NE(std::string(e.what()).find("leading zero"), std::string::npos) << e.what();
  }
}

}  // namespace
