#pragma once

#include <string_view>

#include "shell/assets.hpp"
#include "shell/context.hpp"

namespace mirelo {

// How the record is made: build_context in the program; tests put in their own.
using ContextFactory = shell::Context (*)(shell::PageFiles files);

// The one line (55 bytes with its line feed) for a record that could not be made.
inline constexpr std::string_view kContextFailure =
    "the generated application context failed to be created";

// The process's work: assembles the builder with the host's command handler and setup step,
// makes the record on a configuration thread with an 8 MiB stack, and runs the application.
// Every start-up stop writes one line and ends the process with exit code 101; a running
// application ends the process itself (0 after "quit").
int start(ContextFactory make_context);

}  // namespace mirelo
