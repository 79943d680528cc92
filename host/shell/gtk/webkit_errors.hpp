// WebKit's fatal errors. Where WebKit cannot go on it ends the whole program through GLib's fatal
// error (g_error), which stops the process by SIGTRAP with WebKit's words only. The worst of
// them is not rare: WebKitGTK's process launcher on Linux learns each new web or network
// process's id from the process itself, over a socket, and when the process dies before it has
// sent it (killed, or crashed while it loads) the launcher's read comes back empty and it stops
// the program. No part of WebKit's API lets the program take that death like any other.
#pragma once

namespace shell::gtk {

// From now on a fatal error of WebKit's ends the process with `code` and one line of the
// program's own on standard error, which says what happened, instead of by a signal.
void end_on_webkit_errors(int code);

}  // namespace shell::gtk
