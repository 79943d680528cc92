#pragma once

#include <string_view>

namespace shell {

// The exit code of every start-up stop.
inline constexpr int kStartupFailureCode = 101;

// Ends start-up: writes `line` and a line feed to the standard error stream, flushes every stream
// and ends the process at once with kStartupFailureCode. No destructor and no exit handler runs:
// other threads (the page's web view, the host's relay) may be running and must not see the
// process half torn down.
[[noreturn]] void stop(std::string_view line) noexcept;

// Ends the process at once with `code` after flushing every stream, for the same reason.
[[noreturn]] void end_process(int code) noexcept;

}  // namespace shell
