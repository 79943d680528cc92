// The setup step: its order, the tray icon and menu it builds, the relay thread it starts, the
// failures it ignores (the ones that stop start-up: host_setup_forked.cpp).

#include "host_fixture.hpp"

namespace {

using namespace host_test;
using namespace std::chrono_literals;
using shell::fake::FakeBackend;

class Setup : public HostTest {};

TEST_F(Setup, FitsClickThroughAndShowsTheWindowBeforeTheTrayExists) {
  start();
  std::vector<std::string> ops;
  for (const auto& op : fake().ops()) {
    EXPECT_TRUE(op.on_main) << op.name;
    ops.push_back(op.name == "create_tray" ? op.name
                  : op.args.empty()        ? op.name
                                           : op.name + " " + op.args);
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

}  // namespace
