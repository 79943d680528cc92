/*
 * Turns Json values into compact JSON text and into short descriptions for messages. write walks a
 * value recursively, sending strings and object keys through append_json_string, which escapes
 * quotes, backslashes and controls and puts U+FFFD for each byte that starts no valid UTF-8
 * sequence. Floating-point numbers go through append_json_number; integers print as they are.
 * describe_json_value names a value's kind and, for scalars, quotes it.
 */
#include "shell/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "utf8.hpp"

namespace shell {

namespace {

// The number as format_json_number describes it, appended to `out` without a string of its own:
// the relay writes two of them for every pointer move.
void append_json_number(std::string& out, double value) {
  // JSON has no NaN or infinity, so those become null.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest digits that read back as the same double, from std::to_chars in scientific
  // form ("-2.0066666666666666e+02", 24 characters at the most), laid out as the page's script
  // engine writes numbers: plainly from 1e-7 up to 1e21, in exponent form outside.
  char sci[32];
  const char* const end =
      std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* p = sci;
  if (*p == '-') out += *p++;
  // A double's shortest exact form needs at most 17 significant digits.
  char digits[17];
  std::size_t k = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  int exponent = 0;
  // std::from_chars takes no leading plus sign, so it is stepped over.
  std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent);
  const std::string_view d(digits, k);
  const int n = exponent + 1;  // value = 0.DIGITS x 10^n
  const int whole = static_cast<int>(k);
  // 1500 arrives as "1.5e+03": digits "15", n = 4, so zeros pad to "1500" and ".0" follows; zero,
  // from "0e+00", gives "0.0".
  if (whole <= n && n <= 21) {
    out += d;
    out.append(static_cast<std::size_t>(n - whole), '0');
    out += ".0";
  } else if (0 < n && n <= 21) {
    out += d.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += d.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += d;
  } else {
    out += d[0];
    if (k > 1) {
      out += '.';
      out += d.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exponent));
  }
}

}  // namespace

std::string format_json_number(double value) {
  std::string text;
  append_json_number(text, value);
  return text;
}

void append_json_string(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence_length(text, i);
      // An invalid sequence costs one byte and one replacement character, and the scan resumes at
      // the next byte.
      if (n == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD
        ++i;
      } else {
        out.append(text, i, n);
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

namespace {

void write(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: out += "null"; return;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
    case Json::value_t::number_float: append_json_number(out, v.get<double>()); return;
    case Json::value_t::string: append_json_string(out, v.get_ref<const std::string&>()); return;
    // Binary data is written as an array of byte numbers: bytes 1 and 255 give [1,255].
    case Json::value_t::binary: {
      out += '[';
      bool first = true;
      for (std::uint8_t b : v.get_binary()) {
        if (!first) out += ',';
        first = false;
        out += std::to_string(b);
      }
      out += ']';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        write(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, it.key());
        out += ':';
        write(out, it.value());
      }
      out += '}';
      return;
    }
  }
}

// A text as a debugging quote: double quotes, backslash escapes for quote, backslash and the
// common controls, \u{..} for other controls; other characters as they are.
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static const char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string write_json(const Json& value) {
  std::string out;
  write(out, value);
  return out;
}

// 3 gives "integer `3`" and 2.5 gives "floating point `2.5`"; containers and binary give only
// their kind, and a type outside the switch gives "value".
std::string describe_json_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + write_json(v) + "`";
    case Json::value_t::number_float: return "floating point `" + write_json(v) + "`";
    case Json::value_t::string: return "string " + quote(v.get_ref<const std::string&>());
    case Json::value_t::binary: return "byte array";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
  }
  return "value";
}

}  // namespace shell
