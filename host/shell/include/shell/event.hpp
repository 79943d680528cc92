#pragma once

#include <string_view>

namespace shell {

// True when `name` is a non-empty UTF-8 text of letters and digits of any script (Unicode
// Alphabetic and Numeric), "-", "/", ":" and "_" only.
bool is_event_name(std::string_view name) noexcept;

}  // namespace shell
