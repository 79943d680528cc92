// The JSON writer the page sees: number digits, string escapes, member order, and how argument
// errors name a value.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "shell/json.hpp"

namespace {

using shell::Json;

// Each case pairs a double with the exact text the writer must give. Whole values keep ".0" and
// -0.0 keeps its sign. Plain digits run from 0.0001 up to 123456789012345680.0, while 1e-7 and
// 1e21 switch to exponents. Infinities and NaN become null, since JSON has no spelling for them.
TEST(JsonNumbers, ShortestDigitsWithWholeNumbersKeepingPointZero) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {200.0, "200.0"},
      {300.0, "300.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {301.0 / 1.5, "200.66666666666666"},
      {451.0 / 1.5, "300.6666666666667"},
      {1.0 / 1.25, "0.8"},
      {-100.0, "-100.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.0001, "0.0001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {123456789012345680.0, "123456789012345680.0"},
      {1e21, "1e+21"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {inf, "null"},
      {-inf, "null"},
      {std::nan(""), "null"},
  };
  // Streaming the expected text names the failing case in the report.
  for (const Case& c : cases) EXPECT_EQ(shell::format_json_number(c.value), c.text) << c.text;
}

TEST(JsonNumbers, EveryFiniteDoubleReadsBackAsItself) {
  // A fixed seed draws the same bit patterns on every run, so a failure repeats.
  std::mt19937_64 bits(7);
  int checked = 0;
  while (checked < 20000) {
    const std::uint64_t b = bits();
    double v;
    // memcpy turns the 64 random bits into a double without a pointer cast, reaching subnormals
    // and every exponent.
    std::memcpy(&v, &b, sizeof v);
    // Non-finite values are skipped without being counted, because they are written as null and
    // cannot read back. The loop ends only after 20000 finite values have passed.
    if (!std::isfinite(v)) continue;
    const std::string text = shell::format_json_number(v);
    const double back = std::strtod(text.c_str(), nullptr);
    // Comparing bytes instead of using == tells -0.0 from 0.0, which == would treat as equal.
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    // At most 17 digits, a sign, "0." and five zeros before them: nothing is padded out.
    ASSERT_LE(text.size(), 25u) << text;
    ++checked;
  }
}

// The second object inserts y before x and expects that order back, so members come out in
// insertion order, not sorted.
TEST(JsonWriter, CursorPayloadKeepsMemberOrderWithoutBlanks) {
  Json payload;
  payload["x"] = 200.0;
  payload["y"] = 300.0;
  EXPECT_EQ(shell::write_json(payload), R"({"x":200.0,"y":300.0})");
  Json reversed;
  reversed["y"] = 301.0 / 1.5;
  // NaN is written as null inside an object as well as alone.
  reversed["x"] = std::nan("");
  EXPECT_EQ(shell::write_json(reversed), R"({"y":200.66666666666666,"x":null})");
}

// Integers print without ".0", up to the largest uint64. Nested arrays and objects parsed from
// text write back byte for byte, keys unsorted.
TEST(JsonWriter, ValuesOfEveryKind) {
  struct Case {
    Json value;
    const char* text;
  } cases[] = {
      {nullptr, "null"},
      {true, "true"},
      {Json(-1), "-1"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Json::array(), "[]"},
      {Json::object(), "{}"},
      {Json::parse(R"([1,[2.5,{"a":null}],"b"])"), R"([1,[2.5,{"a":null}],"b"])"},
      {Json::parse(R"({"z":1,"a":{"k":[true,false]}})"), R"({"z":1,"a":{"k":[true,false]}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::write_json(c.value), c.text);
}

TEST(JsonWriter, OneEscaperForStrings) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"밥 주기", "\"밥 주기\""},
      {"고양이 꾸미기…", "\"고양이 꾸미기…\""},
      {"\xe2\x80\xa8", "\"\xe2\x80\xa8\""},  // U+2028 stays: valid in JSON and in scripts
      {"</script>", "\"</script>\""},
      {"bad\xff", "\"bad\xef\xbf\xbd\""},                            // not UTF-8: U+FFFD
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                  // overlong form
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a surrogate
      {"\xf0\x9f\x98", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // cut short
  };
  // Each input goes through both the escaper alone and the full writer, and the two must agree.
  for (const Case& c : cases) {
    std::string out;
    // out starts empty, so after the call it must equal the whole quoted string.
    shell::append_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(shell::write_json(Json(c.in)), c.out);
    // Whatever came in, what goes out parses as JSON.
    EXPECT_FALSE(Json::parse(out, nullptr, false).is_discarded()) << out;
  }
  // Keys are escaped the same way as string values.
  Json keyed;
  keyed["k\"ey"] = 1;
  EXPECT_EQ(shell::write_json(keyed), R"({"k\"ey":1})");
}

TEST(JsonWriter, DescribesValuesAsArgumentErrorsNameThem) {
  struct Case {
    const char* json;
    const char* description;
  } cases[] = {
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"1", "integer `1`"},
      {"-1", "integer `-1`"},
      {"1.5", "floating point `1.5`"},
      {"1.0", "floating point `1.0`"},
      {"\"yes\"", "string \"yes\""},
      {R"("a \"q\" \\ b\n")", R"(string "a \"q\" \\ b\n")"},
      {"\"\\u0001\"", "string \"\\u{1}\""},
      {"\"고양이\"", "string \"고양이\""},
      {"null", "null"},
      {"[]", "sequence"},
      {"[1,2]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shell::describe_json_value(Json::parse(c.json)), c.description) << c.json;
}

}  // namespace
