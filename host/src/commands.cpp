/*
 * Answers the page's "set_interactive" command: it reads the calling window and the boolean
 * argument `on`, and the first failure among these and the change itself rejects the invocation
 * with that error's message.
 */
#include "commands.hpp"

namespace mirelo {

bool handle_command(shell::Invocation invocation) {
  if (invocation.command() != "set_interactive") return false;
  shell::Result<shell::Window> window = invocation.window();
  if (!window) {
    invocation.reject(window.error().message);
    return true;
  }
  shell::Result<bool> on = invocation.arg<bool>("on");
  if (!on) {
    invocation.reject(on.error().message);
    return true;
  }
  // A window that did not change is reported to the page rather than answered as done.
  shell::Result<void> changed = set_interactive(*window, *on);
  if (!changed) {
    invocation.reject(changed.error().message);
    return true;
  }
  invocation.resolve(nullptr);
  return true;
}

shell::Result<void> set_interactive(const shell::Window& window, bool on) {
  // `on` true clears ignore-cursor-events and asks for the focus; a focus failure is kept only
  // when the first change succeeded, so the earliest error is returned.
  shell::Result<void> result = window.set_ignore_cursor_events(!on);
  if (on) {
    shell::Result<void> focused = window.set_focus();
    if (result && !focused) result = focused;
  }
  return result;
}

}  // namespace mirelo
