// WebKit's fatal errors, as WebKit raises them (g_error), in a forked child: the program ends with
// the code it gave and a line of its own, not by GLib's SIGTRAP.
#include <gtest/gtest.h>

#include <glib.h>

#include <string>

#include "child_process.hpp"
#include "webkit_errors.hpp"

namespace shell::gtk {
namespace {

const std::string kLostAtLaunch =
    "pet: a process of the web view ended as it started, which WebKit cannot recover from; the "
    "program ends\n";

TEST(WebKitErrors, EndTheProgramWithItsCodeAndOneLineOfItsOwn) {
  struct Case {
    const char* message;
    std::string line;
  };
  const Case cases[] = {
      // The launcher's read of a new process's id, when the process died before sending it.
      {"readPIDFromPeer: Unexpected short read from PID socket. (This usually means the auxiliary "
       "process crashed immediately. Investigate that instead!)",
       kLostAtLaunch},
      {"readPIDFromPeer: No pid returned on PID socket", kLostAtLaunch},
      {"Failed to read pid from child process", kLostAtLaunch},
      // Any other: WebKit's own words, within the program's line.
      {"Unable to spawn a new child process: Resource temporarily unavailable",
       "pet: WebKit cannot go on (Unable to spawn a new child process: Resource temporarily "
       "unavailable); the program ends\n"},
  };
  for (const Case& c : cases) {
    const fake::ChildResult r = fake::run_forked([&c] {
      g_set_prgname("pet");
      end_on_webkit_errors(101);
      g_error("%s", c.message);
      return 0;
    });
    EXPECT_EQ(r.signal, 0) << c.message;
    EXPECT_EQ(r.exit_code, 101) << c.message;
    EXPECT_EQ(r.error_output, c.line);
  }
}

}  // namespace
}  // namespace shell::gtk
