// The setup step's failures that stop start-up. They end the process, so each runs in a forked
// child (Linux only: Windows has no fork).

#include <pthread.h>

#include "child_process.hpp"
#include "forked.hpp"
#include "host_fixture.hpp"

namespace {

using namespace host_test;
using shell::fake::ChildResult;
using shell::fake::FakeBackend;

// Start-up stops end the process, so they run in a forked child: the host's setup on the fake
// backend, a record and a script of the test's choosing. The child writes each hook call to its
// standard output as it is made, so the parent sees how far start-up came.
ChildResult run_host(void (*edit)(shell::Context&), void (*script)(FakeBackend&),
                     bool tight = false) {
  return shell::fake::run_forked([edit, script, tight] {
    shell::Context context = host_context();
    if (edit) edit(context);
    auto backend = std::make_unique<FakeBackend>();
    if (script) script(*backend);
    shell::fake::trace_ops(*backend);
    auto application =
        shell::Application::build(host_builder(), std::move(context), std::move(backend));
    if (!application) return 90;
    if (tight) {
      // Threads this test process made before the fork may have left stacks that glibc would
      // reuse for the relay; a default size that none of them has makes it map a new one.
      pthread_attr_t attr;
      pthread_attr_init(&attr);
      pthread_attr_setstacksize(&attr, 64u << 20);
      pthread_setattr_default_np(&attr);
      limit_address_space();
    }
    return application->run();
  });
}

TEST(SetupStops, EachStopWritesOneLineAndExitsWith101AtItsPlaceInTheOrder) {
  using Names = std::vector<std::string>;
  const Names created = {"init", "create_window"};
  const Names shown = {"init",
                       "create_window",
                       "primary_monitor",
                       "set_position",
                       "set_size",
                       "set_ignore_cursor_events",
                       "set_visible_on_all_workspaces",
                       "show"};
  Names tray = shown;
  tray.push_back("create_tray");
  struct Case {
    const char* what;
    ChildResult result;
    const char* line;
    Names ops;  // the hook calls made before the stop
  } cases[] = {
      {"no window labelled cat",
       run_host([](shell::Context& c) { c.config.app.windows[0].label = "main"; }, nullptr),
       "cat window\n", created},
      // After the window has been shown, and before any tray icon exists.
      {"no default window icon",
       run_host([](shell::Context& c) { c.default_window_icon.reset(); }, nullptr), "icon\n",
       shown},
      {"the tray icon cannot be built",
       run_host(nullptr, [](FakeBackend& b) { b.fail("create_tray", "no tray"); }),
       "failed to set up the application: no tray\n", tray},
      {"the window cannot be created",
       run_host(nullptr, [](FakeBackend& b) { b.fail("create_window", "no visual"); }),
       "failed to create window `cat`: no visual\n", created},
      // Last of all, once the tray icon is in place.
      {"the system refuses the relay thread", run_host(nullptr, nullptr, /*tight=*/true),
       "failed to spawn thread: Resource temporarily unavailable (os error 11)\n", tray},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.signal, 0) << c.what;
    EXPECT_EQ(c.result.exit_code, 101) << c.what;
    EXPECT_EQ(c.result.error_output, c.line) << c.what;
    EXPECT_EQ(traced(c.result.output), c.ops) << c.what;
  }
}

}  // namespace
