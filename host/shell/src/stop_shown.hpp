#pragma once

#include <string_view>

namespace shell {

// Where the platform's users would not see a start-up stop's line on standard error, shows it to
// them as well (the line without its line feed), and returns once they have seen it.
void show_stop_where_unseen(std::string_view line) noexcept;

}  // namespace shell
