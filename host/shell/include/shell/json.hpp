#pragma once

// JSON as it crosses the bridge. Values are nlohmann's ordered_json (members keep their order);
// text is written by the shell's own writer, because the page sees the exact digits: every
// number of 64-bit float type in its shortest form that reads back as the same value, with ".0"
// kept on whole numbers (200.0, -0.0) and null for infinities and NaN.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

using Json = nlohmann::ordered_json;

// The whole value as compact JSON text (no blanks).
std::string write_json(const Json& value);

// One float as the writer writes it: the shortest digits that read back as the same value, laid
// out as a script engine writes numbers (plain from 1e-7 up to 1e21, else "1e+21", "1.5e-7"),
// with ".0" kept on whole numbers: "200.0", "200.66666666666666", "-0.0", "null" (not finite).
std::string format_json_number(double value);

// Appends `text` as a JSON string literal: quotes, backslash and control characters escaped,
// everything else (Korean text included) as UTF-8; a byte sequence that is not UTF-8 becomes
// U+FFFD. The result is also a valid script string literal, so it is the one escaper for both.
void append_json_string(std::string& out, std::string_view text);

// How an argument error names the value it found: "boolean `true`", "integer `1`",
// "floating point `1.5`", "string \"yes\"", "null", "sequence", "map".
std::string describe_json_value(const Json& value);

}  // namespace shell
