// Page calls through the bridge protocol: routing to the host's handler, the answers that always
// come, argument extraction, the origin and permission checks, the built-in commands, and events
// to every listener in every web view.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "fake_app.hpp"

namespace {

using namespace shell;
using namespace shell::fake;
using namespace std::chrono_literals;

// The handler is a plain function pointer and cannot capture, so parked calls live here; the mutex
// guards g_later between the thread that runs the handler and the test threads that poll and
// answer it.
std::mutex g_later_mu;
std::vector<Invocation> g_later;  // calls answered later, from another thread

// A command handler for the tests: a few commands of its own, none of anything else.
bool test_handler(Invocation inv) {
  // Returning false tells the shell the command is not this handler's, which the test below shows
  // the shell answers with "Command … not found".
  const std::string& name = inv.command();
  if (name == "echo") {
    Result<Json> value = inv.arg<Json>("value");
    // A missing or wrongly typed value rejects with the extraction error's own text, so tests can
    // compare against the shell's wording.
    value ? inv.resolve(*value) : inv.reject(value.error().message);
    return true;
  }
  // Returning true without resolving leaves the shell to settle the call, which it does with
  // "returned without an answer".
  if (name == "silent") return true;  // takes the call and drops it unanswered
  if (name == "later") {
    std::lock_guard<std::mutex> lock(g_later_mu);
    // The Invocation is moved out so it can be resolved after this handler returns, from another
    // thread, as the cross-thread test does.
    g_later.push_back(std::move(inv));
    return true;
  }
  if (name == "typed") {
    Result<std::string> text = inv.arg<std::string>("name");
    // Arguments are extracted one at a time and the first failure rejects; for example
    // {"name":"a"} passes name and stops at count. The comma expression rejects first and then
    // returns true, marking the call as handled.
    if (!text) return inv.reject(text.error().message), true;
    Result<std::uint32_t> count = inv.arg<std::uint32_t>("count");
    if (!count) return inv.reject(count.error().message), true;
    Result<double> ratio = inv.arg<double>("ratio");
    if (!ratio) return inv.reject(ratio.error().message), true;
    // An absent flag and a null flag both give an empty optional, so both cases answer null in the
    // fourth place.
    Result<std::optional<bool>> flag = inv.optional_arg<bool>("flag");
    if (!flag) return inv.reject(flag.error().message), true;
    inv.resolve(Json::array({*text, *count, *ratio, *flag ? Json(**flag) : Json(nullptr)}));
    return true;
  }
  return false;
}

Builder test_builder() {
  Builder b;
  b.invoke_handler(&test_handler);
  return b;
}

// These are the only built-in commands granted; any other, such as plugin:window|show, is refused.
// The fixture grants them to every window, and the permission test grants them only to "cat".
const std::vector<std::string> kAllowed = {
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:window|scale_factor",
    "plugin:window|inner_size",
    "plugin:window|is_visible",
    "plugin:window|get_all_windows",
    "plugin:window|primary_monitor",
    "plugin:app|version",
    "plugin:menu|new",
};

class Commands : public ::testing::Test {
 protected:
  // Members start in declaration order: app first, then fake from its backend, then the two pages
  // from fake, so reordering these fields would read an unbuilt object. Two windows let event
  // tests check delivery across web views.
  FakeApp app{test_builder(), test_context({test_window("cat"), test_window("dog")},
                                           allow_commands(kAllowed, "*"))};
  FakeBackend& fake = app.backend();
  FakePage& cat = fake.page("cat");
  FakePage& dog = fake.page("dog");
};

TEST_F(Commands, TheHostsHandlerAnswersOnTheMainThread) {
  Answer a = cat.invoke("echo", R"({"value":{"x":200.0,"t":"밥"}})");
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.text, R"({"x":200.0,"t":"밥"})");
  EXPECT_TRUE(a.settled_on_main);
}

TEST_F(Commands, EveryCallIsSettledEvenWhenNobodyAnswers) {
  Answer unknown = cat.invoke("no_such_command");
  EXPECT_FALSE(unknown.resolved);
  EXPECT_EQ(unknown.text, "Command no_such_command not found");
  EXPECT_TRUE(unknown.settled_on_main);

  Answer dropped = cat.invoke("silent");
  EXPECT_FALSE(dropped.resolved);
  EXPECT_EQ(dropped.text, "Command silent returned without an answer");
}

TEST_F(Commands, AnAnswerFromAnotherThreadIsHandedToThePageOnTheMainThread) {
  // invoke waits for an answer, so it runs on its own thread while this one polls until the
  // handler has parked the call.
  auto pending = std::async(std::launch::async, [&] { return cat.invoke("later"); });
  for (;; std::this_thread::sleep_for(1ms)) {
    std::lock_guard<std::mutex> lock(g_later_mu);
    if (!g_later.empty()) break;
  }
  // A third thread resolves the parked call, yet the answer must still reach the page on the main
  // thread.
  std::thread([] {
    std::lock_guard<std::mutex> lock(g_later_mu);
    g_later.front().resolve("done");
    g_later.clear();
  }).join();
  Answer a = pending.get();
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.text, "\"done\"");
  EXPECT_TRUE(a.settled_on_main);
}

TEST_F(Commands, ArgumentExtractionRejectsWithTheShellsTexts) {
  struct Case {
    const char* args;
    bool resolved;
    const char* text;
  } cases[] = {
      {R"({"name":"a","count":3,"ratio":0.5})", true, R"(["a",3,0.5,null])"},
      {R"({"name":"a","count":3,"ratio":2,"flag":true})", true, R"(["a",3,2.0,true])"},
      {R"({"name":"a","count":3,"ratio":2,"flag":null})", true, R"(["a",3,2.0,null])"},
      {R"({})", false,
       "invalid args `name` for command `typed`: command typed missing required key name"},
      {R"([1,2])", false,
       "invalid args `name` for command `typed`: command typed missing required key name"},
      {R"("name")", false,
       "invalid args `name` for command `typed`: command typed missing required key name"},
      {R"({"name":5})", false,
       "invalid args `name` for command `typed`: invalid type: integer `5`, expected a string"},
      {R"({"name":null})", false,
       "invalid args `name` for command `typed`: invalid type: null, expected a string"},
      {R"({"name":"a"})", false,
       "invalid args `count` for command `typed`: command typed missing required key count"},
      {R"({"name":"a","count":-1})", false,
       "invalid args `count` for command `typed`: invalid value: integer `-1`, expected u32"},
      {R"({"name":"a","count":4294967296})", false,
       "invalid args `count` for command `typed`: invalid value: integer `4294967296`, expected "
       "u32"},
      {R"({"name":"a","count":1.5})", false,
       "invalid args `count` for command `typed`: invalid type: floating point `1.5`, expected "
       "u32"},
      {R"({"name":"a","count":1,"ratio":"x"})", false,
       "invalid args `ratio` for command `typed`: invalid type: string \"x\", expected f64"},
      {R"({"name":"a","count":1,"ratio":1,"flag":0})", false,
       "invalid args `flag` for command `typed`: invalid type: integer `0`, expected a boolean"},
  };
  for (const Case& c : cases) {
    Answer a = cat.invoke("typed", c.args);
    EXPECT_EQ(a.resolved, c.resolved) << c.args;
    EXPECT_EQ(a.text, c.text) << c.args;
  }
  // A bytes payload has no named keys, so even the first key fails with its own message.
  Answer bytes = cat.invoke_bytes("typed", {1, 2, 3});
  EXPECT_FALSE(bytes.resolved);
  EXPECT_EQ(bytes.text,
            "invalid args `name` for command `typed`: command typed expected a value for key name "
            "but the IPC call "
            "used a bytes payload");
}

TEST_F(Commands, MalformedMessagesAreRejected) {
  for (const char* message :
       {"not json", R"({"cmd":5})", R"({"args":{}})", R"(["echo"])",
        R"({"cmd":"echo","bytes":[1,256]})", R"({"cmd":"echo","bytes":"AAE="})"}) {
    Answer a = cat.post(message);
    EXPECT_FALSE(a.resolved) << message;
    EXPECT_EQ(a.text, "malformed bridge message") << message;
  }
  // Arguments left out are an empty record.
  Answer bare = cat.post(R"({"cmd":"typed"})");
  EXPECT_EQ(bare.text,
            "invalid args `name` for command `typed`: command typed missing required key name");
}

// `levels` arrays, one inside the other, around `inner`.
std::string nested(std::size_t levels, const std::string& inner = "1") {
  // For example, nested(2) is "[[1]]".
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

// `levels` objects, each the member "a" of the one around it.
std::string objects(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += R"({"a":)";
  // For example, objects(2) is {"a":{"a":1}}.
  return text + "1" + std::string(levels, '}');
}

TEST_F(Commands, ArgumentsNestedTooDeeplyAreRefusedAndTheShellStaysUp) {
  // The limit is 127 levels counted from the message itself. The error names the command's first
  // key, even when the deep part sits in another member or outside args.
  const std::string too_deep =
      "invalid args `value` for command `echo`: the arguments nest deeper than 127 levels";
  struct Case {
    std::string message;
    bool resolved;
    std::string text;
  } cases[] = {
      // The argument object is the second level of the message: 126 arrays inside it are the most.
      {R"({"cmd":"echo","args":{"value":)" + nested(125) + "}}", true, nested(125)},
      {R"({"cmd":"echo","args":{"value":)" + nested(126, "{}") + "}}", false, too_deep},
      {R"({"cmd":"echo","args":{"value":)" + nested(80000) + "}}", false, too_deep},
      {R"({"cmd":"echo","args":{"value":1,"more":)" + nested(80000, R"({"a":{}})") + "}}", false,
       too_deep},
      // Objects count as arrays do, and the depth left outside the arguments counts too.
      {R"({"cmd":"echo","args":{"value":)" + objects(80000) + "}}", false, too_deep},
      {R"({"cmd":"echo","args":{"value":1},"trail":)" + nested(80000) + "}", false, too_deep},
      // A command nobody knows is still not found, and a shell command's arguments are refused alike.
      {R"({"cmd":"no_such_command","args":)" + nested(80000) + "}", false,
       "Command no_such_command not found"},
      {R"({"cmd":"plugin:event|emit","args":{"event":"ping","payload":)" + nested(80000) + "}}",
       false,
       "invalid args `event` for command `plugin:event|emit`: the arguments nest deeper than 127 "
       "levels"},
  };
  for (const Case& c : cases) {
    Answer a = cat.post(c.message);
    EXPECT_EQ(a.resolved, c.resolved) << c.message.substr(0, 80);
    EXPECT_EQ(a.text, c.text) << c.message.substr(0, 80);
  }
  Answer after = cat.invoke("echo", R"({"value":[[["still here"]]]})");
  EXPECT_TRUE(after.resolved);
  EXPECT_EQ(after.text, R"([[["still here"]]])");
}

TEST_F(Commands, OnlyTheAppsOwnPagesMayCall) {
  struct Case {
    const char* url;
    bool own;
  } cases[] = {
      {"fake://localhost/index.html?desktop=1", true},
      {"fake://localhost", true},
      {"fake://localhost?x=1", true},
      {"fake://localhost#top", true},
      {"fake://localhost.evil.example/index.html", false},
      {"fake://localhost:8080/index.html", false},
      {"https://example.com/", false},
      {"about:blank", false},
      {"FAKE://LOCALHOST/index.html", false},
  };
  for (const Case& c : cases) {
    cat.navigate(c.url);
    Answer own = cat.invoke("echo", R"({"value":1})");
    EXPECT_EQ(own.resolved, c.own) << c.url;
    // The host's own commands and the built-ins are refused with different texts, and both are
    // checked.
    if (!c.own) {
      EXPECT_EQ(own.text, "Command echo not allowed on a page outside the app") << c.url;
    }
    Answer builtin = cat.invoke("plugin:window|scale_factor");
    EXPECT_EQ(builtin.resolved, c.own) << c.url;
    if (!c.own) {
      EXPECT_EQ(builtin.text,
                "plugin:window|scale_factor not allowed for window \"cat\" from a remote page");
    }
  }
}

TEST_F(Commands, BuiltinsAreAnsweredRefusedOrDeclaredUnsupported) {
  // The scale factor is set on the backend, not per window, so asking for the window labelled dog
  // also answers 1.5.
  fake.set_scale_factor(1.5);
  struct Case {
    const char* command;
    const char* args;
    bool resolved;
    const char* text;
  } cases[] = {
      {"plugin:window|scale_factor", "{}", true, "1.5"},
      {"plugin:window|scale_factor", R"({"label":"dog"})", true, "1.5"},
      {"plugin:window|scale_factor", R"({"label":"cow"})", false, "window not found"},
      {"plugin:window|inner_size", "{}", true, R"({"width":800,"height":600})"},
      {"plugin:window|is_visible", "{}", true, "false"},
      {"plugin:window|get_all_windows", "{}", true, R"(["cat","dog"])"},
      {"plugin:window|primary_monitor", "{}", true,
       R"({"name":null,"size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
       R"("workArea":{"position":{"x":0,"y":0},"size":{"width":1920,"height":1040}},"scaleFactor":1.0})"},
      {"plugin:app|version", "{}", true, "\"0.1.0\""},
      // Allowed, but not a query: the shell says so rather than leaving the call unanswered.
      {"plugin:menu|new", "{}", false, "plugin:menu|new is not supported by this shell"},
      // Not in the allowed set.
      {"plugin:window|show", "{}", false, "plugin:window|show not allowed for window \"cat\""},
      {"plugin:window|set_ignore_cursor_events", R"({"value":false})", false,
       "plugin:window|set_ignore_cursor_events not allowed for window \"cat\""},
      {"plugin:nothing|at_all", "{}", false,
       "plugin:nothing|at_all not allowed for window \"cat\""},
      {"plugin:event|listen", R"({"event":"not a name","handler":1})", false,
       "invalid args `event` for command `listen`: `not a name` is not an event name"},
  };
  for (const Case& c : cases) {
    Answer a = cat.invoke(c.command, c.args);
    EXPECT_EQ(a.resolved, c.resolved) << c.command << " " << c.args;
    EXPECT_EQ(a.text, c.text) << c.command << " " << c.args;
  }
  // Nothing the page called moved, showed or unlocked the window.
  for (const Op& op : fake.ops()) {
    EXPECT_NE(op.name, "show");
    EXPECT_NE(op.name, "set_ignore_cursor_events");
  }
}

// The grant covers "cat" only, so "main" may call no built-in. The echo below shows the check
// leaves the host's own commands alone.
TEST(CommandPermissions, AWindowOutsideTheGrantMayCallNoBuiltin) {
  FakeApp app(test_builder(), test_context({test_window("cat"), test_window("main")},
                                           allow_commands(kAllowed, "cat")));
  Answer listen = app.backend().page("main").listen("feed");
  EXPECT_FALSE(listen.resolved);
  EXPECT_EQ(listen.text, "plugin:event|listen not allowed for window \"main\"");
  // Its own commands are not the authority's business.
  EXPECT_TRUE(app.backend().page("main").invoke("echo", R"({"value":1})").resolved);
}

// Events reuses the Commands fixture with its two pages and grants.
class Events : public Commands {};

TEST_F(Events, AnEventReachesEveryListenerInEveryWebView) {
  // The two feed listens on cat become handlers 1 and 2, as the delivered script at 960 shows.
  ASSERT_TRUE(cat.listen("feed").resolved);
  ASSERT_TRUE(cat.listen("feed").resolved);
  ASSERT_TRUE(cat.listen("wand").resolved);
  ASSERT_TRUE(dog.listen("feed").resolved);
  fake.clear_ops();

  Result<std::size_t> reached = app.app().emit("feed", nullptr);
  ASSERT_TRUE(reached);
  // emit counts listeners, not web views: two in cat plus one in dog is 3. The wand listener is
  // not counted.
  EXPECT_EQ(*reached, 3u);
  // Delivery is handed over asynchronously, so the barrier is needed before the evals and
  // deliveries are read.
  ASSERT_TRUE(fake.barrier());

  // One script per web view, naming each of its handlers of the event.
  const auto evals = fake.ops("eval");
  ASSERT_EQ(evals.size(), 2u);
  EXPECT_EQ(evals[0].target, "cat");
  EXPECT_EQ(evals[0].args,
            R"(window.__shellBridgeDeliver({"event":"feed","handlers":[1,2],"payload":null}))");
  EXPECT_EQ(evals[1].target, "dog");
  EXPECT_EQ(evals[1].args,
            R"(window.__shellBridgeDeliver({"event":"feed","handlers":[1],"payload":null}))");
  EXPECT_EQ(cat.deliveries("feed").size(), 2u);
  EXPECT_TRUE(cat.deliveries("wand").empty());
  ASSERT_EQ(dog.deliveries("feed").size(), 1u);
  EXPECT_EQ(dog.deliveries("feed")[0].payload, "null");
}

TEST_F(Events, ThePayloadArrivesAsTheShellWroteIt) {
  ASSERT_TRUE(cat.listen("cursor").resolved);
  Json payload;
  // The payload keeps the double's shortest round-trip text: 301 / 1.5 prints as
  // 200.66666666666666.
  payload["x"] = 301.0 / 1.5;
  payload["y"] = 451.0 / 1.5;
  ASSERT_TRUE(app.app().emit("cursor", payload));
  ASSERT_TRUE(fake.barrier());
  ASSERT_EQ(cat.deliveries("cursor").size(), 1u);
  EXPECT_EQ(cat.deliveries("cursor")[0].payload,
            R"({"x":200.66666666666666,"y":300.6666666666667})");
}

TEST_F(Events, NoListenerIsNoFailureAndABadNameIsOne) {
  fake.clear_ops();
  Result<std::size_t> none = app.app().emit("feed", nullptr);
  ASSERT_TRUE(none);
  // No listener is a success that reached 0, while a name with a space fails as invalid, and
  // neither runs any script.
  EXPECT_EQ(*none, 0u);
  Result<std::size_t> bad = app.app().emit("feed me", nullptr);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, Error::Code::invalid);
  ASSERT_TRUE(fake.barrier());
  EXPECT_TRUE(fake.ops("eval").empty());
}

TEST_F(Events, AFailedHandOverIsReported) {
  ASSERT_TRUE(cat.listen("feed").resolved);
  fake.fail("eval", "web view busy");
  // The eval failure's message comes back from emit, both from this test thread and, through
  // run_on_main, from the main thread.
  Result<std::size_t> sent =
      app.app().emit("feed", nullptr);  // from another thread than the main one
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message, "web view busy");
  ASSERT_TRUE(fake.run_on_main([&] { EXPECT_FALSE(app.app().emit("feed", nullptr)); }));
}

TEST_F(Events, ANewPageStartsWithoutTheOldPagesListeners) {
  ASSERT_TRUE(cat.listen("feed").resolved);
  // Navigating replaces the page, and its listeners go with it, so the emit runs no script at all.
  cat.navigate("fake://localhost/index.html?desktop=1");
  fake.clear_ops();
  ASSERT_TRUE(app.app().emit("feed", nullptr));
  ASSERT_TRUE(fake.barrier());
  EXPECT_TRUE(fake.ops("eval").empty());
  EXPECT_TRUE(cat.deliveries().empty());
}

TEST_F(Events, ADeadPageHearsNothingAndItsSuccessorOnlyOnceItListens) {
  ASSERT_TRUE(cat.listen("feed").resolved);
  ASSERT_TRUE(dog.listen("feed").resolved);
  cat.die();
  fake.clear_ops();
  Result<std::size_t> reached = app.app().emit("feed", nullptr);
  ASSERT_TRUE(reached);
  // After die, cat is skipped and only dog's listener counts.
  EXPECT_EQ(*reached, 1u);  // the other web view's page lives on
  ASSERT_TRUE(fake.barrier());
  ASSERT_EQ(fake.ops("eval").size(), 1u);
  EXPECT_EQ(fake.ops("eval")[0].target, "dog");

  cat.navigate("fake://localhost/index.html?desktop=1");
  reached = app.app().emit("feed", nullptr);
  // The new page is counted only after its own listen, and it receives only the later emit, so it
  // has 1 delivery, not 2.
  EXPECT_EQ(*reached, 1u);
  ASSERT_TRUE(cat.listen("feed").resolved);
  reached = app.app().emit("feed", nullptr);
  EXPECT_EQ(*reached, 2u);
  ASSERT_TRUE(fake.barrier());
  EXPECT_EQ(cat.deliveries("feed").size(), 1u);
}

TEST_F(Events, UnlistenStopsOneHandler) {
  ASSERT_TRUE(cat.listen("feed").resolved);  // handler 1
  ASSERT_TRUE(cat.listen("feed").resolved);  // handler 2
  // eventId 1 removes only the first handler, so the one delivery that remains carries handler 2.
  ASSERT_TRUE(cat.invoke("plugin:event|unlisten", R"({"event":"feed","eventId":1})").resolved);
  ASSERT_TRUE(app.app().emit("feed", nullptr));
  ASSERT_TRUE(fake.barrier());
  ASSERT_EQ(cat.deliveries("feed").size(), 1u);
  EXPECT_EQ(cat.deliveries("feed")[0].handler, 2u);
}

TEST_F(Events, ThePageCanEmitToAllOrToOneTarget) {
  ASSERT_TRUE(cat.listen("ping").resolved);
  ASSERT_TRUE(dog.listen("ping").resolved);
  // emit reaches both pages, emit_to "dog" reaches only dog, and target kind Any reaches both. A
  // payload that is left out arrives as null, so cat never sees the 2.
  ASSERT_TRUE(cat.invoke("plugin:event|emit", R"({"event":"ping","payload":{"n":1}})").resolved);
  ASSERT_TRUE(cat.invoke("plugin:event|emit_to", R"({"target":"dog","event":"ping","payload":2})")
                  .resolved);
  ASSERT_TRUE(
      cat.invoke("plugin:event|emit_to", R"({"target":{"kind":"Any"},"event":"ping"})").resolved);
  ASSERT_TRUE(fake.barrier());
  std::vector<std::string> to_cat, to_dog;
  for (const Delivery& d : cat.deliveries("ping")) to_cat.push_back(d.payload);
  for (const Delivery& d : dog.deliveries("ping")) to_dog.push_back(d.payload);
  EXPECT_EQ(to_cat, (std::vector<std::string>{R"({"n":1})", "null"}));
  EXPECT_EQ(to_dog, (std::vector<std::string>{R"({"n":1})", "2", "null"}));
}

}  // namespace
