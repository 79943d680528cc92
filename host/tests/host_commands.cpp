// The page's command `set_interactive`, its rejections, and the page's built-in calls against
// the program's own permissions.

#include <set>

#include "host_fixture.hpp"
#include "permissions.hpp"

namespace {

using namespace host_test;
using shell::fake::Answer;

// Each test here starts the host and then clears the recorded window operations, so the
// expectations see only what the test's own calls did and nothing from start-up.
class Command : public HostTest {
 protected:
  void SetUp() override {
    start();
    fake().clear_ops();
  }

  // Renders each recorded operation as "name", or as "name args" when it has arguments (for
  // example "set_ignore_cursor_events false" or "set_focus"), so whole sequences compare in order
  // as string vectors.
  std::vector<std::string> window_ops() {
    std::vector<std::string> ops;
    for (const auto& op : fake().ops())
      ops.push_back(op.args.empty() ? op.name : op.name + " " + op.args);
    return ops;
  }
};

// Turning input on sends exactly two changes in this order: click-through off, then focus. Turning
// it off sends only the click-through change, with no focus call. Each call resolves to the JSON
// text "null".
TEST_F(Command, SetInteractiveSwitchesClickThroughAndFocus) {
  Answer on = page().invoke("set_interactive", R"({"on":true})");
  EXPECT_TRUE(on.resolved);
  EXPECT_EQ(on.text, "null");
  EXPECT_EQ(window_ops(),
            (std::vector<std::string>{"set_ignore_cursor_events false", "set_focus"}));
  EXPECT_TRUE(fake().window("cat")->focused);

  // The ops are cleared before each step, so each expectation covers only the call just made. The
  // repeat shows that being interactive already does not skip either change.
  fake().clear_ops();
  Answer again =
      page().invoke("set_interactive", R"({"on":true})");  // already interactive: sent again
  EXPECT_TRUE(again.resolved);
  EXPECT_EQ(window_ops(),
            (std::vector<std::string>{"set_ignore_cursor_events false", "set_focus"}));

  fake().clear_ops();
  Answer off = page().invoke("set_interactive", R"({"on":false})");
  EXPECT_TRUE(off.resolved);
  EXPECT_EQ(off.text, "null");
  EXPECT_EQ(window_ops(),
            (std::vector<std::string>{"set_ignore_cursor_events true"}));  // focus stays
  EXPECT_TRUE(fake().window("cat")->ignore_cursor_events);
}

TEST_F(Command, BadArgumentsAreRejectedWithTheShellsTextAndChangeNothing) {
  // Every rejection is this prefix plus a cause. Only a JSON object with the exact key "on"
  // holding a boolean passes. Keys compare case by case, so "On" counts as missing, and an array
  // or null is reported as missing the key. Numbers, strings, null, arrays and objects under the
  // key are wrong types.
  const std::string prefix = "invalid args `on` for command `set_interactive`: ";
  struct Case {
    const char* args;
    std::string cause;
  } cases[] = {
      {"{}", "command set_interactive missing required key on"},
      {R"({"On":true})", "command set_interactive missing required key on"},
      {"[true]", "command set_interactive missing required key on"},
      {"null", "command set_interactive missing required key on"},
      {R"({"on":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"on":-1})", "invalid type: integer `-1`, expected a boolean"},
      {R"({"on":1.5})", "invalid type: floating point `1.5`, expected a boolean"},
      {R"({"on":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"on":null})", "invalid type: null, expected a boolean"},
      {R"({"on":[]})", "invalid type: sequence, expected a boolean"},
      {R"({"on":{}})", "invalid type: map, expected a boolean"},
  };
  for (const Case& c : cases) {
    Answer a = page().invoke("set_interactive", c.args);
    EXPECT_FALSE(a.resolved) << c.args;
    EXPECT_EQ(a.text, prefix + c.cause) << c.args;
  }
  // A raw bytes payload (here the single byte 1) gets its own cause under the same prefix.
  Answer bytes = page().invoke_bytes("set_interactive", {1});
  EXPECT_FALSE(bytes.resolved);
  EXPECT_EQ(bytes.text, prefix +
                            "command set_interactive expected a value for key on but the IPC call "
                            "used a bytes payload");
  // None of these rejections reached the window: no operation was recorded, and the window is
  // still click-through as it was after start-up.
  EXPECT_TRUE(fake().ops().empty());
  EXPECT_TRUE(fake().window("cat")->ignore_cursor_events);  // still click-through
}

TEST_F(Command, OtherNamesAreNotFound) {
  // Command names are matched exactly. A changed case, a missing underscore, a trailing space, the
  // empty name, or an event name such as "feed" each produce "Command <name> not found".
  for (const char* name : {"set_Interactive", "setInteractive", "set_interactive ", "", "feed"}) {
    Answer a = page().invoke(name, R"({"on":true})");
    EXPECT_FALSE(a.resolved) << name;
    EXPECT_EQ(a.text, std::string("Command ") + name + " not found") << name;
  }
  EXPECT_TRUE(fake().ops().empty());
}

// The failing operation's own text becomes the rejection text. Both changes are attempted even
// when the first fails, and a failure in either one rejects the call.
TEST_F(Command, AWindowChangeThatFailsIsAnErrorNotNull) {
  fake().fail("set_ignore_cursor_events", "input shape refused");
  Answer off = page().invoke("set_interactive", R"({"on":false})");
  EXPECT_FALSE(off.resolved);
  EXPECT_EQ(off.text, "input shape refused");
  Answer on = page().invoke("set_interactive", R"({"on":true})");
  EXPECT_FALSE(on.resolved);
  // The failed click-through change did not stop the focus request that follows it.
  EXPECT_EQ(fake().ops("set_focus").size(), 1u);  // the focus was still asked for
  fake().succeed("set_ignore_cursor_events");
  fake().fail("set_focus", "not focusable");
  Answer unfocused = page().invoke("set_interactive", R"({"on":true})");
  EXPECT_FALSE(unfocused.resolved);
  EXPECT_EQ(unfocused.text, "not focusable");
  // The call was rejected for the focus, yet the click-through change made before it has taken
  // effect.
  EXPECT_FALSE(fake().window("cat")->ignore_cursor_events);
}

// After navigating away to an outside address, the command is refused before any window operation
// is recorded.
TEST_F(Command, APageOutsideTheAppCannotUnlockTheWindow) {
  page().navigate("https://example.com/index.html");
  Answer a = page().invoke("set_interactive", R"({"on":true})");
  EXPECT_FALSE(a.resolved);
  EXPECT_EQ(a.text, "Command set_interactive not allowed on a page outside the app");
  EXPECT_TRUE(fake().ops().empty());
}

TEST_F(Command, ACallFromAWebViewWhoseWindowIsGoneIsNoWebviewWindowCall) {
  ASSERT_TRUE(fake().destroy_window("cat"));
  // The window is taken before `on`, so its refusal wins even over bad arguments.
  for (const char* args : {R"({"on":true})", "{}", R"({"on":1})"}) {
    // Valid, empty and wrongly typed arguments all get the same refusal once the window is
    // destroyed.
    Answer a = page().invoke("set_interactive", args);
    EXPECT_FALSE(a.resolved) << args;
    EXPECT_EQ(a.text, "current webview is not a WebviewWindow") << args;
  }
}

TEST_F(Command, ThePagesBuiltinCallsFollowTheProgramsPermissions) {
  // The scale factor is set to an unusual value, so the "1.25" answer shows the query reads it
  // from the backend. The cases separate commands the permissions refuse ("not allowed for
  // window") from one the shell does not do ("not supported").
  fake().set_scale_factor(1.25);
  struct Case {
    const char* command;
    bool resolved;
    const char* text;
  } cases[] = {
      {"plugin:window|scale_factor", true, "1.25"},
      {"plugin:app|name", true, "\"미렐로\""},
      {"plugin:app|version", true, "\"0.1.0\""},
      {"plugin:window|is_always_on_top", true, "true"},
      {"plugin:window|is_decorated", true, "false"},
      {"plugin:window|show", false, "plugin:window|show not allowed for window \"cat\""},
      {"plugin:window|hide", false, "plugin:window|hide not allowed for window \"cat\""},
      {"plugin:window|set_position", false,
       "plugin:window|set_position not allowed for window \"cat\""},
      {"plugin:window|set_ignore_cursor_events", false,
       "plugin:window|set_ignore_cursor_events not allowed for window \"cat\""},
      {"plugin:app|exit", false, "plugin:app|exit not allowed for window \"cat\""},
      {"plugin:tray|new", false, "plugin:tray|new is not supported by this shell"},
  };
  for (const Case& c : cases) {
    Answer a = page().invoke(c.command);
    EXPECT_EQ(a.resolved, c.resolved) << c.command;
    EXPECT_EQ(a.text, c.text) << c.command;
  }
  // Listening to "feed" resolves, so the event calls the page uses pass the permissions.
  EXPECT_TRUE(page().listen("feed").resolved);  // the bridge's listening is allowed
}

TEST_F(Command, EveryAllowedBuiltinIsAnsweredAndOnlyTheQueriesWithAValue) {
  // The event commands and the read-only queries of the app, its window and its web view; every
  // other allowed command says plainly that this shell does not do it.
  // clang-format off
  const std::set<std::string> answered = {
      "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
      "plugin:app|version", "plugin:app|name", "plugin:app|shell_version", "plugin:app|identifier",
      "plugin:app|bundle_type", "plugin:app|supports_multiple_windows",
      "plugin:window|get_all_windows", "plugin:window|scale_factor", "plugin:window|inner_position",
      "plugin:window|outer_position", "plugin:window|inner_size", "plugin:window|outer_size",
      "plugin:window|is_fullscreen", "plugin:window|is_minimized", "plugin:window|is_maximized",
      "plugin:window|is_focused", "plugin:window|is_decorated", "plugin:window|is_resizable",
      "plugin:window|is_maximizable", "plugin:window|is_minimizable", "plugin:window|is_closable",
      "plugin:window|is_visible", "plugin:window|is_enabled", "plugin:window|title",
      "plugin:window|current_monitor", "plugin:window|primary_monitor", "plugin:window|monitor_from_point",
      "plugin:window|available_monitors", "plugin:window|cursor_position", "plugin:window|theme",
      "plugin:window|is_always_on_top", "plugin:webview|get_all_webviews", "plugin:webview|webview_position",
      "plugin:webview|webview_size",
  };
  // clang-format on
  const std::string args = R"({"event":"feed","handler":1,"eventId":1,"target":"cat","x":0,"y":0})";
  // The allowed set is resolved for window "cat" from the core manifests. Every command in it is
  // invoked with the same arguments, which carry event keys and a point together.
  const shell::Resolved resolved = mirelo::resolve_core_default(mirelo::core_manifests(), "cat");
  // A change in the manifests' size shows up here first, before the per-command checks.
  ASSERT_EQ(resolved.allowed.size(), 97u);
  std::size_t seen = 0;
  for (const auto& [command, grants] : resolved.allowed) {
    Answer a = page().invoke(command, args);
    // Answered commands must resolve, and the failure message shows the rejection text. All other
    // allowed commands must reject with the exact unsupported text.
    if (answered.count(command)) {
      ++seen;
      EXPECT_TRUE(a.resolved) << command << ": " << a.text;
    } else {
      EXPECT_FALSE(a.resolved) << command;
      EXPECT_EQ(a.text, command + " is not supported by this shell");
    }
  }
  // `seen` counts only answered commands met in the allowed set, so a name in `answered` that the
  // permissions lack makes this fail.
  EXPECT_EQ(seen, answered.size());  // every one of them is in the allowed set
  // None of it moved, showed, focused or unlocked the window.
  for (const auto& op : fake().ops()) {
    for (const char* change :
         {"set_position", "set_size", "show", "set_focus", "set_ignore_cursor_events"}) {
      EXPECT_NE(op.name, change);
    }
  }
}

}  // namespace
