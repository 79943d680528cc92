#include "webkit_errors.hpp"

#include <glib.h>

#include <cstdio>
#include <cstring>

#include "shell/stop.hpp"

namespace shell::gtk {
namespace {

// The launcher's words when a process it started ended before saying its process id
// (ProcessLauncherGLib and IPCUtilities in WebKit 2.50).
bool lost_at_launch(const char* message) {
  return std::strncmp(message, "readPIDFromPeer:", 16) == 0 ||
         std::strcmp(message, "Failed to read pid from child process") == 0;
}

void on_error(const gchar*, GLogLevelFlags, const gchar* message, gpointer code) {
  const char* name = g_get_prgname() ? g_get_prgname() : "shell";
  if (!message) message = "";
  if (lost_at_launch(message))
    std::fprintf(stderr,
                 "%s: a process of the web view ended as it started, which WebKit cannot "
                 "recover from; the program ends\n",
                 name);
  else
    std::fprintf(stderr, "%s: WebKit cannot go on (%s); the program ends\n", name, message);
  // Whatever thread WebKit stopped in, its state is lost: returning would abort the process.
  end_process(GPOINTER_TO_INT(code));
}

}  // namespace

void end_on_webkit_errors(int code) {
  // WebKit logs without a domain of its own; an error is always fatal.
  g_log_set_handler(
      nullptr,
      static_cast<GLogLevelFlags>(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
      on_error, GINT_TO_POINTER(code));
}

}  // namespace shell::gtk
