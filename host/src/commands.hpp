#pragma once

#include "shell/app.hpp"

namespace mirelo {

// The command handler: takes "set_interactive" (argument `on`, a boolean) and answers it; any
// other command is not the host's (false), and the shell answers "Command NAME not found".
bool handle_command(shell::Invocation invocation);

// on true: the window takes mouse input and the focus; on false: clicks pass through it again.
// Both changes are always asked for; the first failure, if any, is returned.
shell::Result<void> set_interactive(const shell::Window& window, bool on);

}  // namespace mirelo
