#pragma once

#include "shell/app.hpp"

namespace mirelo {

// The setup step, run once on the main thread right after the shell has created the window
// "cat": fits it to the work area, makes it click-through, shows it, puts the notification-area
// icon with its menu in place and starts the pointer relay thread. Returns the error of a failed
// icon; stops start-up (exit code 101) with "cat window", "icon" or "failed to spawn thread: ...".
shell::Result<void> setup(shell::App& app);

}  // namespace mirelo
