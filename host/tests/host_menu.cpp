// The notification-area menu: what each identifier does to the page and the window.

#include <functional>

#include "host_fixture.hpp"
#include "menu.hpp"

namespace {

using namespace host_test;

class Menu : public HostTest {
 protected:
  void SetUp() override {
    start();
    for (const char* event : {"feed", "wand", "settings", "refit", "quit", "pet", "밥"}) {
      ASSERT_TRUE(page().listen(event).resolved);
    }
    fake().clear_ops();
  }

  // Any identifier, as the shell's menu delivery hands it over: on the main thread.
  void choose(const std::string& id) {
    ASSERT_TRUE(fake().run_on_main([&] { mirelo::on_tray_menu(app(), id); }));
    ASSERT_TRUE(fake().barrier());
  }

  std::vector<std::string> events() {
    std::vector<std::string> seen;
    for (const auto& d : page().deliveries()) seen.push_back(d.event + " " + d.payload);
    return seen;
  }
};

TEST_F(Menu, EachIdentifierDoesItsOwnThing) {
  struct Case {
    const char* id;
    std::vector<std::string> events;
    std::vector<std::string> ops;
  } cases[] = {
      {"feed", {"feed null"}, {"eval"}},
      {"wand", {"wand null"}, {"eval"}},
      // The event first, while the window is still click-through; then input and focus.
      {"settings", {"settings null"}, {"eval", "set_ignore_cursor_events false", "set_focus"}},
      {"refit", {}, {"primary_monitor", "set_position 0,0", "set_size 1920x1040"}},
      {"pet", {"pet null"}, {"eval"}},  // unknown: forwarded as it is
      {"밥", {"밥 null"}, {"eval"}},    // an event name in another script
      {"not an event", {}, {}},         // no event name: nothing at all
      {"feed!", {}, {}},
      {"", {}, {}},
      {"Refit", {}, {}},  // compared byte for byte: not "refit"
  };
  for (const Case& c : cases) {
    page().clear_deliveries();
    fake().clear_ops();
    choose(c.id);
    EXPECT_EQ(events(), c.events) << c.id;
    std::vector<std::string> ops;
    for (const auto& op : fake().ops())
      ops.push_back(op.name == "eval" ? "eval"
                    : op.args.empty() ? op.name
                                      : op.name + " " + op.args);
    EXPECT_EQ(ops, c.ops) << c.id;
  }
}

TEST_F(Menu, TheMenuItemsReachTheHandlerThroughTheTray) {
  for (const char* id : {"feed", "feed", "wand", "settings"})
    ASSERT_TRUE(fake().choose_menu_item("tray", id));
  ASSERT_TRUE(fake().barrier());
  EXPECT_EQ(events(),
            (std::vector<std::string>{"feed null", "feed null", "wand null", "settings null"}));
  const auto w = *fake().window("cat");
  EXPECT_FALSE(w.ignore_cursor_events);
  EXPECT_TRUE(w.focused);
}

TEST_F(Menu, QuitEndsTheApplicationWithZero) {
  ASSERT_TRUE(fake().choose_menu_item("tray", "quit"));
  EXPECT_EQ(wait_exit(), 0);
  EXPECT_TRUE(events().empty());
}

TEST_F(Menu, QuitTakesTheIconAndTheWindowAwayOnceTheLoopHasEnded) {
  ASSERT_TRUE(fake().choose_menu_item("tray", "quit"));
  ASSERT_EQ(wait_exit(), 0);
  std::vector<std::string> names;
  for (const auto& op : fake().ops()) names.push_back(op.name);
  EXPECT_EQ(names, (std::vector<std::string>{"quit", "shutdown"}));
  EXPECT_FALSE(fake().trays().at(0).shown);
  EXPECT_FALSE(fake().window("cat")->alive);

  // The relay thread outlives the loop: its next passes find the application ended and reach
  // nothing of it.
  fake().clear_ops();
  ASSERT_TRUE(fake().clock().step(3));
  EXPECT_TRUE(fake().ops().empty());
}

TEST_F(Menu, SettingsLeavesTheWindowClickThroughWhenItsEventCannotBeDelivered) {
  fake().fail("eval");
  choose("settings");
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(fake().window("cat")->ignore_cursor_events);
  EXPECT_TRUE(fake().ops("set_ignore_cursor_events").empty());
  EXPECT_TRUE(fake().ops("set_focus").empty());
}

TEST_F(Menu, AChoiceMadeBeforeThePageListensIsLost) {
  page().navigate("fake://localhost/index.html?desktop=1");
  choose("feed");
  ASSERT_TRUE(page().listen("feed").resolved);
  ASSERT_TRUE(fake().barrier());
  EXPECT_TRUE(events().empty());
}

TEST_F(Menu, WithoutTheWindowNothingHappens) {
  ASSERT_TRUE(fake().destroy_window("cat"));
  fake().clear_ops();
  for (const char* id : {"feed", "settings", "refit", "pet"}) choose(id);
  EXPECT_TRUE(fake().ops().empty());
  EXPECT_TRUE(events().empty());
}

// The window covers the work area, so it may take the mouse only when a page is there to show
// its panel: the event "settings" must have reached a listener of the page in the web view now.
class SettingsWithoutAPanel : public HostTest {};

TEST_F(SettingsWithoutAPanel, LeaveTheWindowClickThroughAndTheKeyboardWhereItWas) {
  struct Case {
    const char* what;
    std::function<void(shell::fake::FakePage&)> page;
    bool takes_input;
  } cases[] = {
      {"the page has not listened yet", [](shell::fake::FakePage&) {}, false},
      {"the page listens to other events only",
       [](shell::fake::FakePage& p) {
         ASSERT_TRUE(p.listen("feed").resolved);
         ASSERT_TRUE(p.listen("cursor").resolved);
       },
       false},
      {"the page died and waits to be loaded again",
       [](shell::fake::FakePage& p) {
         ASSERT_TRUE(p.listen("settings").resolved);
         p.die();
       },
       false},
      {"a new page has not listened yet",
       [](shell::fake::FakePage& p) {
         ASSERT_TRUE(p.listen("settings").resolved);
         p.navigate("fake://localhost/index.html?desktop=1");
       },
       false},
      {"the page that replaced a dead one listens",
       [](shell::fake::FakePage& p) {
         ASSERT_TRUE(p.listen("settings").resolved);
         p.die();
         p.navigate("fake://localhost/index.html?desktop=1");
         ASSERT_TRUE(p.listen("settings").resolved);
       },
       true},
      {"the page listens",
       [](shell::fake::FakePage& p) { ASSERT_TRUE(p.listen("settings").resolved); }, true},
  };
  for (const Case& c : cases) {
    start();
    c.page(page());
    fake().clear_ops();
    ASSERT_TRUE(fake().choose_menu_item("tray", "settings")) << c.what;
    ASSERT_TRUE(fake().barrier()) << c.what;
    const auto w = *fake().window("cat");
    EXPECT_EQ(!w.ignore_cursor_events, c.takes_input) << c.what;
    EXPECT_EQ(w.focused, c.takes_input) << c.what;
    EXPECT_EQ(fake().ops("set_ignore_cursor_events").size(), c.takes_input ? 1u : 0u) << c.what;
    EXPECT_EQ(page().deliveries("settings").size(), c.takes_input ? 1u : 0u) << c.what;
  }
}

}  // namespace
