// Linux programs are started from a terminal or a session's launcher, which keep their standard
// error (a terminal or the session's log): the line is seen there.

#include "stop_shown.hpp"

namespace shell {

void show_stop_where_unseen(std::string_view) noexcept {}

}  // namespace shell
