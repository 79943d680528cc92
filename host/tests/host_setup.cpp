// The setup step: its order, the tray icon and menu it builds, the relay thread it starts, the
// failures it ignores and the ones that stop start-up.

#include <pthread.h>
#include <unistd.h>

#include "child_process.hpp"
#include "host_fixture.hpp"

namespace {

using namespace host_test;
using namespace std::chrono_literals;
using shell::fake::ChildResult;
using shell::fake::FakeBackend;

class Setup : public HostTest {};

TEST_F(Setup, FitsClickThroughAndShowsTheWindowBeforeTheTrayExists) {
  start();
  std::vector<std::string> ops;
  for (const auto& op : fake().ops()) {
    EXPECT_TRUE(op.on_main) << op.name;
    ops.push_back(op.name == "create_tray" ? op.name : op.args.empty() ? op.name : op.name + " " + op.args);
  }
  EXPECT_EQ(ops, (std::vector<std::string>{
                     "init",
                     "create_window fake://localhost/index.html?desktop=1",
                     "primary_monitor",
                     "set_position 0,0",
                     "set_size 1920x1040",  // fitted while hidden: never seen at 800 x 600
                     "set_ignore_cursor_events true",
                     "set_visible_on_all_workspaces true",
                     "show",
                     "create_tray",
                 }));
  const auto w = *fake().window("cat");
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.ignore_cursor_events);
  EXPECT_TRUE(w.on_all_workspaces);
  EXPECT_FALSE(w.focused);
}

TEST_F(Setup, TheTrayIconCarriesTheSixEntryMenuTheTooltipAndTheDefaultWindowIcon) {
  start();
  const auto trays = fake().trays();
  ASSERT_EQ(trays.size(), 1u);
  const shell::TrayRequest& tray = trays[0].request;
  EXPECT_EQ(tray.id, "tray");
  EXPECT_EQ(tray.tooltip, std::optional<std::string>("미렐로"));
  std::vector<std::string> menu;
  for (const auto& e : tray.menu) {
    EXPECT_TRUE(e.enabled);
    menu.push_back(e.kind == shell::MenuEntry::Kind::separator ? "---" : e.id + "=" + e.text);
  }
  EXPECT_EQ(menu, (std::vector<std::string>{"feed=밥 주기", "wand=낚싯대 들기 / 내려놓기",
                                            "settings=고양이 꾸미기\u2026", "---",
                                            "refit=제자리(화면 다시 맞추기)", "quit=종료"}));
  const std::optional<shell::Image>& icon = app().default_window_icon();
  ASSERT_TRUE(icon);
  ASSERT_TRUE(tray.icon);
  EXPECT_EQ(tray.icon->width, icon->width);
  EXPECT_EQ(tray.icon->height, icon->height);
  EXPECT_EQ(tray.icon->rgba, icon->rgba);
}

TEST_F(Setup, StartsTheRelayThreadLast) {
  start();
  // Asleep in its first 30 ms and nothing asked yet; its first pass asks from its own thread.
  EXPECT_EQ(fake().clock().sleeps(), (std::vector<std::chrono::milliseconds>{30ms}));
  EXPECT_TRUE(fake().ops("cursor_position").empty());
  ASSERT_TRUE(fake().clock().step());
  EXPECT_EQ(fake().ops("cursor_position").size(), 1u);
}

TEST_F(Setup, FailedWindowChangesAreIgnored) {
  start([](FakeBackend& b) {
    for (const char* hook : {"primary_monitor", "current_monitor", "set_ignore_cursor_events",
                             "set_visible_on_all_workspaces", "show"}) {
      b.fail(hook);
    }
  });
  EXPECT_EQ(fake().trays().size(), 1u);
  EXPECT_EQ(fake().ops("show").size(), 1u);
  EXPECT_EQ(fake().clock().sleeps().size(), 1u);  // the relay runs all the same
}

// Start-up stops end the process, so they run in a forked child: the host's setup on the fake
// backend, a record and a script of the test's choosing. The child writes each hook call to its
// standard output as it is made, so the parent sees how far start-up came.
ChildResult run_host(void (*edit)(shell::Context&), void (*script)(FakeBackend&), bool tight = false) {
  return shell::fake::run_forked([edit, script, tight] {
    shell::Context context = host_context();
    if (edit) edit(context);
    auto backend = std::make_unique<FakeBackend>();
    if (script) script(*backend);
    shell::fake::trace_ops(*backend);
    auto application = shell::Application::build(host_builder(), std::move(context), std::move(backend));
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
  const Names shown = {"init", "create_window", "primary_monitor", "set_position", "set_size",
                       "set_ignore_cursor_events", "set_visible_on_all_workspaces", "show"};
  Names tray = shown;
  tray.push_back("create_tray");
  struct Case {
    const char* what;
    ChildResult result;
    const char* line;
    Names ops;  // the hook calls made before the stop
  } cases[] = {
      {"no window labelled cat",
       run_host([](shell::Context& c) { c.config.app.windows[0].label = "main"; }, nullptr), "cat window\n",
       created},
      // After the window has been shown, and before any tray icon exists.
      {"no default window icon", run_host([](shell::Context& c) { c.default_window_icon.reset(); }, nullptr),
       "icon\n", shown},
      {"the tray icon cannot be built", run_host(nullptr, [](FakeBackend& b) { b.fail("create_tray", "no tray"); }),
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
