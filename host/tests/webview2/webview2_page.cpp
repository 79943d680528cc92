// The WebView2 page host against stand-ins of the web view: what it serves and how, which page
// messages it passes on and how their answers get back, where the web view may go, how a failed
// page comes back, and the pointer input and cursor it relays.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_webview2.hpp"
#include "page_host.hpp"

namespace {

using namespace webview2_fakes;
using shell::PageResponse;
using shell::ReplySink;
using shell::WindowConfig;
using shell::win::WebHost;
using shell::win::WebHostEvents;
using shell::win::webview2::attach_page;
using shell::win::webview2::page_path;
using shell::win::webview2::PageParts;
using shell::win::webview2::PageSettings;

// The app's origin. The resource filter, the first page's URL, the guard around page scripts and
// the navigation check below are all built from it. `page_path` and the navigation check accept a
// URL only when this origin is followed by a slash or the URL's end, never by more host name.
constexpr const char* kOrigin = "https://app.localhost";

// One bridge message the page host passed to the shell. The reply is kept so a test can answer it
// late, drop it unanswered, or answer it a second time.
struct Message {
  std::string page_url;
  std::string text;
  std::unique_ptr<ReplySink> reply;
};

// One page host over fresh stand-ins, with the shell's side recorded.
struct Page {
  // The defaults are a bridge, a transparent window and no window handle. The lambdas capture
  // `this` and `settings.config` points at `config`, so a Page must stay where it was built. If
  // `attach_page` fails, the EXPECT reports its message and `host` stays empty.
  explicit Page(bool bridge = true, WindowConfig window = transparent(), HWND hwnd = nullptr)
      : config(std::move(window)) {
    // Each event only records what the page host reported into the fields below, so tests read the
    // shell's side from plain counters and lists.
    WebHostEvents events;
    events.message = [this](std::string_view url, std::string_view text,
                            std::unique_ptr<ReplySink> reply) {
      messages.push_back({std::string(url), std::string(text), std::move(reply)});
    };
    events.load_started = [this] { ++loads; };
    events.page_failed = [this] { ++failures; };
    events.page_stalled = [this] { ++stalls; };
    events.say = [this](const std::string& line) { said.push_back(line); };
    events.give_up = [this](const std::string& line) { gave_up.push_back(line); };
    // Every lookup is recorded in `asked` before the search, so a test can prove which requests
    // ever reached the shell. An unknown path gives `nullopt`, which the host turns into a 404.
    // The body is copied byte for byte, so embedded zero bytes survive.
    events.page_file = [this](std::string_view path) -> std::optional<PageResponse> {
      asked.emplace_back(path);
      auto found = files.find(std::string(path));
      if (found == files.end()) return std::nullopt;
      return PageResponse{
          std::vector<std::uint8_t>(found->second.second.begin(), found->second.second.end()),
          found->second.first};
    };
    events.allows_navigation = [](std::string_view url) {
      const std::string own = std::string(kOrigin) + "/";
      return url.substr(0, own.size()) == own;
    };

    // The Page keeps its own references to the fakes it shares here, so it can still inspect what
    // the host did to them after the host has taken `parts`. The member initialisers have already
    // run, so every `get()` here is non-null.
    PageParts parts;
    parts.environment = Com<ICoreWebView2Environment>::share(environment.get());
    parts.controller = Com<ICoreWebView2Controller>::share(controller.get());
    parts.composition = Com<ICoreWebView2CompositionController>::share(composition.get());
    PageSettings settings;
    settings.window = hwnd;
    settings.config = &config;
    settings.origin = kOrigin;
    // The query string is kept, and tests expect exactly this URL in `navigated`, both for the
    // first web view and for any remade one.
    settings.url = std::string(kOrigin) + "/index.html?desktop=1";
    settings.bridge = bridge;
    // The second script ends in a line comment; the guard test uses it to show that the closing
    // brace goes on a line of its own.
    settings.page_scripts = {"window.one = 1;", "window.two = 2; // to the end of the line"};
    // The host reads time only through this clock. Tests move `now` forward instead of sleeping,
    // so the ten-second and one-minute recovery limits are checked to the second.
    settings.clock = [this] { return now; };
    settings.program = "mirelo";
    // Each call counts itself and runs `while_remade` before deciding success, so a test can act
    // in the middle of a making. When `remake_fails` is set it returns a platform error with the
    // text "no runtime". Otherwise it appends a `Remade` and hands over its controller and
    // composition, reusing the first environment. Each `emplace_back` can move earlier entries, so
    // tests take references into `remade` only after the last making.
    settings.remake = [this]() -> shell::Result<PageParts> {
      ++remakes;
      if (while_remade) while_remade();
      if (remake_fails) return shell::make_error(shell::Error::Code::platform, "no runtime");
      Remade& made = remade.emplace_back();
      PageParts parts;
      parts.environment = Com<ICoreWebView2Environment>::share(environment.get());
      parts.controller = Com<ICoreWebView2Controller>::share(made.controller.get());
      parts.composition = Com<ICoreWebView2CompositionController>::share(made.composition.get());
      return parts;
    };
    auto made = attach_page(std::move(parts), std::move(settings), std::move(events));
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
    if (made.ok()) host = std::move(made.value());
  }

  // The default configuration. Only `transparent` is set, so no background colour is asked for.
  static WindowConfig transparent() {
    WindowConfig c;
    c.transparent = true;
    return c;
  }

  // Invokes the resource handler as the web view would and returns whatever response the host put
  // on the arguments. A null response means the host left the request to the network.
  Com<FakeResponse> serve(const std::string& uri) {
    auto args = make<FakeResourceArgs>(uri);
    EXPECT_EQ(view->on_resource->Invoke(view.get(), args.get()), S_OK);
    return args->response;
  }
  // The handler must return `S_OK` even for a message it refuses; refusal shows only as no new
  // entry in `messages`.
  void post(const std::string& source, const std::string& json) {
    auto args = make<FakeMessageArgs>(source, json);
    EXPECT_EQ(view->on_message->Invoke(view.get(), args.get()), S_OK);
  }
  // The handler's return value is not checked. What matters is what the host reports and what it
  // does at the next `tick`.
  void fail(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    auto args = make<FakeProcessFailedArgs>(kind);
    view->on_process_failed->Invoke(view.get(), args.get());
  }
  // The recovery timer's tick, as the window passes it on.
  void tick() { send(WM_TIMER, shell::win::webview2::kRecoveryTimer, 0); }
  // `result` starts at -1, so a test can see whether the host wrote one. Pass `consumed` as false
  // for messages the host must leave to the window's own handling.
  LRESULT send(UINT message, WPARAM wparam, LPARAM lparam, bool consumed = true) {
    LRESULT result = -1;
    EXPECT_EQ(host->handle_message(message, wparam, lparam, result), consumed)
        << "message " << message;
    return result;
  }

  WindowConfig config;
  // `view` must be declared before `controller`, whose initialiser takes it; members are built in
  // declaration order.
  Com<FakeView> view = make<FakeView>();
  Com<FakeController> controller = make<FakeController>(view);
  Com<FakeComposition> composition = make<FakeComposition>();
  Com<FakeEnvironment> environment = make<FakeEnvironment>();
  // Keys are decoded request paths and values are (content type, body). The PNG entry is built
  // with an explicit length of 10 so its zero bytes are part of the body, and "/" is the file for
  // a bare origin.
  std::map<std::string, std::pair<std::string_view, std::string>> files{
      {"/index.html", {"text/html", "<!doctype html><title>cat</title>"}},
      {"/src/main.js", {"text/javascript", "import './cat.js';"}},
      {"/assets/parts/a b.png", {"image/png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)}},
      {"/", {"text/plain", "root"}},
  };
  // A web view made again after its browser process ended.
  struct Remade {
    // Same shape as the first web view, so tests can compare a remade view's setup with the first
    // one's.
    Com<FakeView> view = make<FakeView>();
    Com<FakeController> controller = make<FakeController>(view);
    Com<FakeComposition> composition = make<FakeComposition>();
  };
  // Entries appear only for successful makings; `remakes` also counts the failed ones.
  std::vector<Remade> remade;
  int remakes = 0;
  // While set, every making returns an error, and the host's retry and give-up path runs instead.
  bool remake_fails = false;
  // Runs while the web view is being made again: the messages the making pumps run meanwhile.
  std::function<void()> while_remade;
  // Paths handed to `page_file`, in order, including those with no file.
  std::vector<std::string> asked;
  std::vector<Message> messages;
  std::vector<std::string> said;
  std::vector<std::string> gave_up;
  // Counts of `load_started`, `page_failed` and `page_stalled` events. Tests use the sum of
  // failures and stalls as the number of click-through reports.
  int loads = 0;
  int failures = 0;
  int stalls = 0;  // reports of a page that may only be busy
  // A fixed starting instant; every test only ever moves it forward.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  // Declared last, so it is destroyed first. The host lets go of the fakes and runs no callback
  // into the fields above after they are gone.
  std::unique_ptr<WebHost> host;
};

// ---- setting up ----------------------------------------------------------------------------------

TEST(WebView2Page, SetsUpTheWebViewAndOpensTheFirstPage) {
  // The default Page: transparent window, bridge on, no window handle.
  Page page;
  ASSERT_EQ(page.controller->background.size(), 1u);
  EXPECT_EQ(page.controller->background[0].A, 0)
      << "a transparent window needs a fully transparent background";
  ASSERT_EQ(page.view->filters.size(), 1u);
  // One filter covers every path under the origin, for any resource context, so every page request
  // comes to the host's handler.
  EXPECT_EQ(page.view->filters[0].first, "https://app.localhost/*");
  EXPECT_EQ(page.view->filters[0].second, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  EXPECT_EQ(page.controller->visible, TRUE);
  EXPECT_EQ(page.view->navigated,
            std::vector<std::string>{"https://app.localhost/index.html?desktop=1"});

  // Each `resize` appends to `bounds`; the last entry is the current size, with its top-left
  // corner at the origin.
  page.host->resize(1920, 1032);
  const RECT r = page.controller->bounds.back();
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
            (std::vector<LONG>{0, 0, 1920, 1032}));

  // Destroying the page host closes the controller exactly once.
  page.host.reset();
  EXPECT_EQ(page.controller->closed, 1) << "the web view outlives its page host";
}

TEST(WebView2Page, TheWebViewIsNoBrowser) {
  // No menu with Reload or Print, no reload, find, print or zoom keys, no zoom by wheel or pinch,
  // no status bar, no error page of the browser's, no developer tools.
  Page page;
  // The whole map is compared, so a setting the host writes beyond these seven fails the test as
  // well.
  EXPECT_EQ(page.view->settings->switches, (std::map<std::string, BOOL>{
                                               {"AreBrowserAcceleratorKeysEnabled", FALSE},
                                               {"AreDefaultContextMenusEnabled", FALSE},
                                               {"AreDevToolsEnabled", FALSE},
                                               {"IsBuiltInErrorPageEnabled", FALSE},
                                               {"IsPinchZoomEnabled", FALSE},
                                               {"IsStatusBarEnabled", FALSE},
                                               {"IsZoomControlEnabled", FALSE},
                                           }));
}

TEST(WebView2Page, BackgroundIsOpaqueOrClearNeverInBetween) {
  WindowConfig opaque;
  // A half-transparent colour is made opaque: alpha 128 becomes 255, while 10, 20 and 30 stay as
  // given.
  opaque.backgroundColor = shell::Color{10, 20, 30, 128};
  Page page(true, opaque);
  ASSERT_EQ(page.controller->background.size(), 1u);
  const COREWEBVIEW2_COLOR c = page.controller->background[0];
  EXPECT_EQ((std::vector<int>{c.A, c.R, c.G, c.B}), (std::vector<int>{255, 10, 20, 30}));

  // With neither transparency nor a colour, no background is set at all.
  Page plain(true, WindowConfig{});
  EXPECT_TRUE(plain.controller->background.empty()) << "no colour asked for: the web view's own";
}

TEST(WebView2Page, PageScriptsRunOnlyInTheTopDocumentOfTheAppsOrigin) {
  Page page;
  ASSERT_EQ(page.view->document_scripts.size(), 2u);
  // Each page script is wrapped in this guard and followed by "\n}\n". A trailing `//` comment
  // therefore ends at the newline, before the brace.
  const std::string guard =
      "if (window === window.top && window.location.origin === \"https://app.localhost\") {\n";
  EXPECT_EQ(page.view->document_scripts[0], guard + "window.one = 1;\n}\n");
  // A script ending in a line comment does not swallow the closing brace.
  EXPECT_EQ(page.view->document_scripts[1],
            guard + "window.two = 2; // to the end of the line\n}\n");
  // The message handler is registered only when the bridge is on; without it, neither the scripts
  // nor the channel exist.
  EXPECT_TRUE(page.view->on_message);

  Page without(false);
  EXPECT_TRUE(without.view->document_scripts.empty());
  EXPECT_FALSE(without.view->on_message) << "no bridge, no message channel";
}

// ---- page files ----------------------------------------------------------------------------------

TEST(WebView2Page, PathOfARequest) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  // The query and fragment are dropped, an empty path becomes "/", and percent escapes are decoded
  // ("%41%62" gives "/Ab"). A short or non-hex escape, a different host, http instead of https, or
  // an empty URI give no path.
  const Case cases[] = {
      {"https://app.localhost/index.html", "/index.html"},
      {"https://app.localhost/index.html?desktop=1", "/index.html"},
      {"https://app.localhost/src/main.js#top", "/src/main.js"},
      {"https://app.localhost", "/"},
      {"https://app.localhost?x=1", "/"},
      {"https://app.localhost/assets/parts/a%20b.png", "/assets/parts/a b.png"},
      {"https://app.localhost/%41%62", "/Ab"},
      {"https://app.localhost/a%2", std::nullopt},
      {"https://app.localhost/a%zz", std::nullopt},
      {"https://app.localhost.example/index.html", std::nullopt},
      {"https://app.localhos/index.html", std::nullopt},
      {"http://app.localhost/index.html", std::nullopt},
      {"", std::nullopt},
  };
  // `page_path` is called directly, without a page host, for each case.
  for (const Case& c : cases) EXPECT_EQ(page_path(c.uri, kOrigin), c.path) << c.uri;
}

TEST(WebView2Page, ServesPageFilesWithTheirTypeLengthAndNoCaching) {
  Page page;
  struct Case {
    const char* uri;
    const char* path;
  };
  const Case cases[] = {
      {"https://app.localhost/index.html?desktop=1", "/index.html"},
      {"https://app.localhost/src/main.js", "/src/main.js"},
      {"https://app.localhost/assets/parts/a%20b.png", "/assets/parts/a b.png"},
  };
  // Each URI is served and checked against the entry its decoded path names in `files`.
  for (const Case& c : cases) {
    Com<FakeResponse> response = page.serve(c.uri);
    ASSERT_TRUE(response) << c.uri;
    const auto& file = page.files.at(c.path);
    EXPECT_EQ(response->status, 200) << c.uri;
    // Headers are joined by CRLF with none after the last. Content-Length counts bytes: "import
    // './cat.js';" gives "Content-Length: 18".
    EXPECT_EQ(response->headers, "Content-Type: " + std::string(file.first) +
                                     "\r\nContent-Length: " + std::to_string(file.second.size()) +
                                     "\r\nCache-Control: no-store")
        << c.uri;
    // The body is compared as a whole string, so embedded zero bytes must come through too.
    EXPECT_EQ(response->body, file.second) << c.uri << " (binary bytes included)";
  }
}

TEST(WebView2Page, AnswersEveryOtherRequestItselfWithNotFound) {
  Page page;
  // A missing file, a malformed escape and a foreign host. Each one is answered by the host rather
  // than sent on.
  const char* uris[] = {
      "https://app.localhost/missing.js",
      "https://app.localhost/a%zz",
      "https://app.localhost.example/index.html",
  };
  for (const char* uri : uris) {
    Com<FakeResponse> response = page.serve(uri);
    // A null response would mean the request went to the network; every request that reaches the
    // handler is answered here.
    ASSERT_TRUE(response) << uri << ": left to the network";
    EXPECT_EQ(response->status, 404) << uri;
    EXPECT_FALSE(response->has_body) << uri;
    // A not-found answer has only the no-store header: no type, no length, no body.
    EXPECT_EQ(response->headers, "Cache-Control: no-store") << uri;
  }
  // Only the first names a page file; the others are never looked up.
  EXPECT_EQ(page.asked, std::vector<std::string>{"/missing.js"});
}

// ---- page messages and their answers -------------------------------------------------------------

TEST(WebView2Page, PassesOnBridgeMessagesOfTheAppsOwnPagesOnly) {
  Page page;
  // A well-formed call: an object with a string id, a command and arguments.
  const std::string call = R"({"id":"k3.1","cmd":"set_interactive","args":{"on":true}})";
  page.post("https://app.localhost/index.html?desktop=1", call);
  ASSERT_EQ(page.messages.size(), 1u);
  EXPECT_EQ(page.messages[0].page_url, "https://app.localhost/index.html?desktop=1");
  EXPECT_EQ(page.messages[0].text, call);

  struct Case {
    const char* source;
    const char* json;
  };
  // The first three come from another origin, a look-alike host, or a blank page. The rest come
  // from the app's own page but are not an object with a string "id": a missing id, a numeric id,
  // a JSON string holding an object, and an array.
  const Case refused[] = {
      {"https://example.com/", call.c_str()},
      {"https://app.localhost.example.com/index.html", call.c_str()},
      {"about:blank", call.c_str()},
      // Without a text id it cannot be answered, so it is not passed on.
      {"https://app.localhost/index.html", R"({"cmd":"set_interactive","args":{"on":true}})"},
      {"https://app.localhost/index.html", R"({"id":7,"cmd":"set_interactive"})"},
      {"https://app.localhost/index.html", R"("{\"id\":\"a\",\"cmd\":\"x\"}")"},
      {"https://app.localhost/index.html", R"([1,2])"},
  };
  for (const Case& c : refused) {
    page.post(c.source, c.json);
    // The count stays at the single accepted call after each refused case.
    EXPECT_EQ(page.messages.size(), 1u) << c.source << " " << c.json;
  }
}

TEST(WebView2Page, AnswersGoBackToTheCallByItsId) {
  Page page;
  // Seven calls with ids "d.0" to "d.6", each answered a different way below.
  for (int i = 0; i < 7; ++i)
    page.post("https://app.localhost/index.html",
              R"({"id":"d.)" + std::to_string(i) + R"(","cmd":"x"})");
  ASSERT_EQ(page.messages.size(), 7u);

  // The answers cover these cases: a JSON value passed on as "ok", an error passed on as "error",
  // an error needing escapes, text that is not JSON, a sink dropped unanswered, an error
  // containing a NUL, and a second answer through an already used sink. That last one produces
  // nothing.
  page.messages[0].reply->resolve("null");
  page.messages[1].reply->resolve(R"({"x":200.5,"list":[1,"two"]})");
  page.messages[2].reply->reject("Command nope not found");
  page.messages[3].reply->reject("quote \" backslash \\ line\nend </script>");
  page.messages[4].reply->resolve("{not json");
  page.messages[5].reply.reset();                                             // dropped unanswered
  page.messages[6].reply->reject(std::string("Command a\0b not found", 21));  // whole, NUL and all
  page.messages[0].reply->reject("too late");                                 // settled already

  EXPECT_EQ(
      page.view->scripts_run,
      (std::vector<std::string>{
          R"(window.__shellBridgeSettle("d.0",{"ok":null}))",
          R"(window.__shellBridgeSettle("d.1",{"ok":{"x":200.5,"list":[1,"two"]}}))",
          R"(window.__shellBridgeSettle("d.2",{"error":"Command nope not found"}))",
          R"(window.__shellBridgeSettle("d.3",{"error":"quote \" backslash \\ line\nend </script>"}))",
          R"(window.__shellBridgeSettle("d.4",{"error":"the host's answer is not JSON"}))",
          R"(window.__shellBridgeSettle("d.5",{"error":"the call was dropped without an answer"}))",
          R"(window.__shellBridgeSettle("d.6",{"error":"Command a\u0000b not found"}))",
      }));
}

TEST(WebView2Page, ACallThatCannotBeReadIsStillAnsweredWheneverItsIdCanBe) {
  // What JSON.stringify writes for a lone surrogate, and a number beyond a double, are not JSON
  // the host's reader takes: the shell answers such a call as malformed, under the id it carries.
  Page page;
  struct Case {
    const char* json;
    const char* id;  // nullptr: no id can be read, so there is nobody to answer
  };
  // From these cases, an id is read only when it is a readable string member at the top level, and
  // only when it comes before the first part that cannot be read. m.4 is read even though "cmd"
  // comes first. m.6's id comes after 1e400, and m.7's is nested under "args", so neither is read.
  const Case cases[] = {
      {R"({"id":"m.1","cmd":"x","args":{"s":"\ud800"}})", "m.1"},
      {R"({"id":"m.2","cmd":"x","args":{"s":"\udc00x"}})", "m.2"},
      {R"({"id":"m.3","cmd":"x","args":{"n":1e400}})", "m.3"},
      {R"({"cmd":"x","id":"m.4","args":{"n":1e400})", "m.4"},
      {R"({"id":"m.5","cmd":"x","args":{"s":"\ud800"}, )", "m.5"},
      {R"({"cmd":"x","args":{"n":1e400},"id":"m.6"})", nullptr},
      {R"({"id":"\ud800","cmd":"x"})", nullptr},
      {R"({"args":{"id":"m.7"},"cmd":"x","n":1e400})", nullptr},
      {R"([{"id":"m.8"},1e400])", nullptr},
  };
  for (const Case& c : cases) {
    const std::size_t before = page.messages.size();
    page.post("https://app.localhost/index.html", c.json);
    if (!c.id) {
      EXPECT_EQ(page.messages.size(), before) << c.json;
      continue;
    }
    ASSERT_EQ(page.messages.size(), before + 1) << c.json;
    // The unreadable text reaches the shell unchanged; the host does not rewrite or trim it.
    EXPECT_EQ(page.messages.back().text, c.json) << "passed on whole, for the shell to refuse";
    // The shell's refusal is written under the id the host read, just like any other answer.
    page.messages.back().reply->reject("malformed bridge message");
    EXPECT_EQ(page.view->scripts_run.back(), "window.__shellBridgeSettle(\"" + std::string(c.id) +
                                                 "\",{\"error\":\"malformed bridge message\"})")
        << c.json;
  }
}

TEST(WebView2Page, AnIdCannotBreakOutOfTheAnswer) {
  Page page;
  // The id itself holds quotes, parentheses and a call. It must end up as one escaped JSON string,
  // so the answer stays a single settle call.
  page.post("https://app.localhost/index.html", R"({"id":"\"),alert(1),(\"","cmd":"x"})");
  ASSERT_EQ(page.messages.size(), 1u);
  page.messages[0].reply->resolve("1");
  EXPECT_EQ(page.view->scripts_run.back(),
            R"(window.__shellBridgeSettle("\"),alert(1),(\"",{"ok":1}))");
}

TEST(WebView2Page, AnAnswerAfterThePageHostIsGoneGoesNowhere) {
  Page page;
  page.post("https://app.localhost/index.html", R"({"id":"a.1","cmd":"x"})");
  // The sink is taken out before the host goes, so it outlives the host.
  std::unique_ptr<ReplySink> reply = std::move(page.messages[0].reply);
  page.host.reset();
  // Cleared here so only what the late answer and the late drop produce is checked.
  page.view->scripts_run.clear();
  reply->resolve("null");
  reply.reset();
  EXPECT_TRUE(page.view->scripts_run.empty());
}

TEST(WebView2Page, EvalRunsTheScriptInThePageAndReportsARefusal) {
  Page page;
  const std::string delivery =
      R"(window.__shellBridgeDeliver({"event":"feed","handlers":[1],"payload":null}))";
  // `eval` runs the script as given in the current web view and reports success.
  EXPECT_TRUE(page.host->eval(delivery).ok());
  EXPECT_EQ(page.view->scripts_run, std::vector<std::string>{delivery});
  page.view->script_answer = E_FAIL;
  // With the view refusing scripts, the error message carries the HRESULT as "0x" and eight hex
  // digits.
  auto refused = page.host->eval("1");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("0x80004005"), std::string::npos)
      << refused.error().message;
}

// ---- where the web view may go -------------------------------------------------------------------

TEST(WebView2Page, NavigationLeavesTheAppsOriginNeitherInThePageNorInAFrame) {
  Page page;
  struct Case {
    const char* uri;
    BOOL cancelled;
  };
  const Case cases[] = {
      {"https://app.localhost/index.html?desktop=1", FALSE},
      {"https://app.localhost/styles.html", FALSE},
      {"https://example.com/", TRUE},
      {"https://app.localhost.example.com/", TRUE},
      {"file:///C:/Users/me/cat.png", TRUE},
      {"about:blank", TRUE},
      {"javascript:alert(1)", TRUE},
  };
  // Top-level and frame navigations go through the same check, against the same cases.
  for (ICoreWebView2NavigationStartingEventHandler* handler :
       {page.view->on_navigation.get(), page.view->on_frame_navigation.get()}) {
    ASSERT_NE(handler, nullptr);
    for (const Case& c : cases) {
      auto args = make<FakeNavigationArgs>(c.uri);
      handler->Invoke(page.view.get(), args.get());
      // Only URLs under origin plus slash go ahead. Another host, a look-alike host, a file, a
      // blank page or a javascript URL is cancelled.
      EXPECT_EQ(args->cancelled, c.cancelled) << c.uri;
    }
  }
}

TEST(WebView2Page, NewWindowsAreRefused) {
  Page page;
  // The request is marked handled and no window is supplied, so the runtime opens nothing.
  auto args = make<FakeNewWindowArgs>();
  page.view->on_new_window->Invoke(page.view.get(), args.get());
  EXPECT_EQ(args->handled, TRUE);
  EXPECT_EQ(args->windows_given, 0);
}

TEST(WebView2Page, ANewDocumentIsReported) {
  Page page;
  // The handler does not read its arguments, so null is passed, and each document start counts one
  // load.
  page.view->on_content_loading->Invoke(page.view.get(), nullptr);
  page.view->on_content_loading->Invoke(page.view.get(), nullptr);
  EXPECT_EQ(page.loads, 2);
}

// ---- a failed page -------------------------------------------------------------------------------

TEST(WebView2Page, AFailureWithinTenSecondsOfTheLastRecoveryIsPutOffNotDropped) {
  Page page;
  // t=0: the process ended. The failure is reported at once, and the reload waits for the timer
  // tick.
  page.fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(page.failures, 1) << "the window lets clicks through before anything else";
  page.tick();
  EXPECT_EQ(page.view->reloads, 1);

  // Then the page stops responding, and is still not responding at the next report.
  page.now += std::chrono::seconds(1);
  // t=1: a first unresponsive report counts only as a stall. t=3: a second report in a row becomes
  // a failure. The last reload was at t=0, so the next may come at t=10, 7 s away, as the second
  // line in `said` states.
  page.fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  EXPECT_EQ(page.stalls, 1) << "click-through at once, whatever the rate limit says";
  page.now += std::chrono::seconds(2);
  page.fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  EXPECT_EQ(page.failures, 2);
  page.tick();
  EXPECT_EQ(page.view->reloads, 1) << "not yet: the last reload was 3 s ago";
  // t=9 is still too early; t=10 reloads, and a further tick finds nothing pending.
  page.now += std::chrono::seconds(6);
  page.tick();
  EXPECT_EQ(page.view->reloads, 1);
  page.now += std::chrono::seconds(1);
  page.tick();
  EXPECT_EQ(page.view->reloads, 2) << "reloaded once the ten seconds were over";
  page.tick();
  EXPECT_EQ(page.view->reloads, 2);

  EXPECT_EQ(page.said, (std::vector<std::string>{
                           "mirelo: the page's process ended; loading the page again",
                           "mirelo: the page stopped responding; loading the page again in 7 s",
                       }));
  EXPECT_TRUE(page.gave_up.empty());
  // A timer id other than the recovery timer's is not the host's, and is left unconsumed.
  page.send(WM_TIMER, shell::win::webview2::kRecoveryTimer + 1, 0, false);  // not the page's
}

TEST(WebView2Page, ProcessesTheRuntimeBringsBackItselfLeaveThePageAlone) {
  Page page;
  // Failures of a frame's renderer, the GPU process, a utility process or a sandbox helper cause
  // no reload and no remake. Nothing is reported to the shell and nothing is said.
  for (auto kind : {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
                    COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
                    COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED,
                    COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED}) {
    page.fail(kind);
    page.tick();
    EXPECT_EQ(page.view->reloads, 0) << kind;
  }
  EXPECT_EQ(page.failures, 0);
  EXPECT_EQ(page.remakes, 0);
  EXPECT_TRUE(page.said.empty());
}

TEST(WebView2Page, AnEndedBrowserProcessMakesTheWebViewAgain) {
  Page page;
  // The failure is reported right away, but the making waits for the timer tick, outside the web
  // view's own event.
  page.fail(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  EXPECT_EQ(page.failures, 1);
  EXPECT_EQ(page.remakes, 0) << "not inside the web view's own event";
  page.tick();
  ASSERT_EQ(page.remakes, 1);
  // The old controller is closed before the new parts are used.
  EXPECT_EQ(page.controller->closed, 1) << "the closed web view is let go";
  EXPECT_EQ(page.said,
            std::vector<std::string>{
                "mirelo: the web view's browser process ended; making the web view again"});

  // The new web view is set up as the first was, and is the one the page host now speaks to.
  Page::Remade& made = page.remade.at(0);
  EXPECT_EQ(made.view->navigated,
            std::vector<std::string>{"https://app.localhost/index.html?desktop=1"});
  EXPECT_EQ(made.view->settings->switches, page.view->settings->switches);
  EXPECT_EQ(made.view->document_scripts, page.view->document_scripts);
  EXPECT_EQ(made.controller->visible, TRUE);
  // Like the first web view, the remade one does not follow the system's scale on its own.
  EXPECT_EQ(made.controller->detects_scale, FALSE);
  // Every handler the first view had is attached again, including the cursor handler on the new
  // composition.
  ASSERT_TRUE(made.view->on_message && made.view->on_resource && made.view->on_navigation &&
              made.view->on_content_loading && made.view->on_process_failed &&
              made.composition->on_cursor);

  // A call from the new view reaches the shell, and its answer goes back to the new view, not the
  // old one.
  auto args =
      make<FakeMessageArgs>("https://app.localhost/index.html", R"({"id":"n.1","cmd":"x"})");
  made.view->on_message->Invoke(made.view.get(), args.get());
  ASSERT_EQ(page.messages.size(), 1u);
  page.messages[0].reply->resolve("true");
  EXPECT_EQ(made.view->scripts_run,
            std::vector<std::string>{R"(window.__shellBridgeSettle("n.1",{"ok":true}))"});
  EXPECT_TRUE(page.host->eval("1").ok());
  EXPECT_EQ(made.view->scripts_run.size(), 2u);
  // The old view receives no script after the switch.
  EXPECT_TRUE(page.view->scripts_run.empty());
  page.host->resize(800, 600);
  EXPECT_EQ(made.controller->bounds.back().right, 800);
  // Pointer input now goes to the new composition only.
  page.send(WM_MOUSEMOVE, 0, MAKELPARAM(1, 2));
  EXPECT_EQ(made.composition->mouse.size(), 1u);
  EXPECT_TRUE(page.composition->mouse.empty());

  // Destroying the host closes the remade controller as well.
  page.host.reset();
  EXPECT_EQ(made.controller->closed, 1);
}

TEST(WebView2Page, RecoveryThatKeepsFailingGivesUpOnceFiveFailuresFallWithinAMinute) {
  {
    // Failures at 0, 10, 20, 30 and 40 s are five within 40 s. The fifth gives up instead of
    // reloading: four reloads, four lines said, one giving-up line.
    Page page;  // a page that fails every ten seconds: the fifth failure ends it
    for (int i = 0; i < 5; ++i) {
      if (i > 0) page.now += std::chrono::seconds(10);
      page.fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
      page.tick();
    }
    EXPECT_EQ(page.failures, 5);
    EXPECT_EQ(page.view->reloads, 4);
    EXPECT_EQ(page.said.size(), 4u);
    EXPECT_EQ(page.gave_up, std::vector<std::string>{
                                "mirelo: the web view failed 5 times within a minute; stopping"});
  }
  {
    // Failures every 16 s put any five across 64 s, never inside a minute. 16 s also exceeds the
    // ten-second spacing, so each tick reloads.
    Page page;  // one that fails every sixteen seconds is brought back every time
    for (int i = 0; i < 8; ++i) {
      page.now += std::chrono::seconds(16);
      page.fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
      page.tick();
    }
    EXPECT_EQ(page.view->reloads, 8);
    EXPECT_TRUE(page.gave_up.empty());
  }
  {
    // After the reload at t=0, reports at 1 to 6 s keep calling for one pending reload. It runs at
    // t=10, once ten seconds have passed since the last one.
    Page page;  // a page that hangs while its reload waits has failed once, not every report
    page.fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    page.tick();
    for (int i = 0; i < 6; ++i) {
      page.now += std::chrono::seconds(1);
      page.fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
      page.tick();
    }
    EXPECT_EQ(page.failures + page.stalls, 7) << "click-through every time";
    EXPECT_EQ(page.view->reloads, 1);
    page.now += std::chrono::seconds(4);
    page.tick();
    EXPECT_EQ(page.view->reloads, 2);
    EXPECT_EQ(page.said.size(), 2u);
    EXPECT_TRUE(page.gave_up.empty());
  }
  {
    Page page;  // a web view that cannot be made again
    page.remake_fails = true;
    page.fail(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    // Makings run at 0, 10, 20 and 30 s, each failing. The loop stops at the first giving-up line,
    // after the fourth making; the second line said names the error and the 10 s wait.
    for (int i = 0; i < 8 && page.gave_up.empty(); ++i) {
      page.tick();
      page.now += std::chrono::seconds(10);
    }
    EXPECT_EQ(page.remakes, 4);
    ASSERT_EQ(page.said.size(), 4u);
    EXPECT_EQ(page.said[1],
              "mirelo: the web view could not be made again (no runtime); making the web view "
              "again in 10 s");
    EXPECT_EQ(page.gave_up.size(), 1u);
  }
}

TEST(WebView2Page, APageThatStopsRespondingIsLoadedAgainOnlyWhenItStaysSo) {
  // The runtime repeats its report every few seconds while the page does not respond, and a
  // report may mean no more than a busy system: one report alone is no reason to reload, nor to
  // give up on a page that then responds again.
  struct Case {
    // From these cases, a second report within 30 s of the one before it reloads, and 31 s apart
    // does not. After a reload the count starts over. With reports 15 s apart, that reloads at 15,
    // 45 and 75, and the ten-second spacing still holds: at 13 s, 12 s after the reload at 1.
    const char* name;
    std::vector<int> reports;  // seconds after the first
    std::vector<int> reloads;  // the reports (their seconds) the page is loaded again after
  } cases[] = {
      {"one report, then the page responds", {0}, {}},
      {"a second report in a row", {0, 15}, {15}},
      {"the second at the latest", {0, 30}, {30}},
      {"two busy spells apart", {0, 31}, {}},
      {"many busy spells apart", {0, 40, 80, 120, 160, 200}, {}},
      // A system busy for over a minute: before, five reloads within it ended the program.
      {"not responding for 75 s", {0, 15, 30, 45, 60, 75}, {15, 45, 75}},
      {"not responding again after its reload", {0, 1, 12, 13}, {1, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    // The reports are placed relative to the page's own starting instant.
    const auto start = page.now;
    std::vector<int> reloaded;
    for (int at : c.reports) {
      page.now = start + std::chrono::seconds(at);
      const int before = page.view->reloads;
      page.fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
      // A tick follows each report, so a reload due at that moment happens then and is credited to
      // that report's second.
      page.tick();
      if (page.view->reloads > before) reloaded.push_back(at);
    }
    // Whatever follows, a page that responds again is left alone.
    page.now += std::chrono::minutes(5);
    page.tick();
    EXPECT_EQ(reloaded, c.reloads);
    EXPECT_EQ(page.view->reloads, static_cast<int>(c.reloads.size()));
    EXPECT_EQ(page.failures + page.stalls, static_cast<int>(c.reports.size()))
        << "the window lets clicks through at every report";
    // A page that may still come back keeps its listeners: only one loaded again loses them.
    EXPECT_EQ(page.failures, static_cast<int>(c.reloads.size()));
    EXPECT_EQ(page.said,
              std::vector<std::string>(
                  c.reloads.size(), "mirelo: the page stopped responding; loading the page again"));
    EXPECT_TRUE(page.gave_up.empty());
  }
}

TEST(WebView2Page, AnAnswerWhileTheWebViewIsBeingMadeAgainGoesNowhere) {
  // The old web view is let go before its successor is made; an answer that comes meanwhile (a
  // call answered while the making runs the thread's messages) or after the making failed has no
  // page to go to. The next page's calls are answered as ever.
  struct Case {
    const char* name;
    // `true` answers inside `while_remade`, during the making; `false` answers after a first
    // making failed and before a second one succeeds.
    bool during;  // answered while the web view is being made, else after a making that failed
  } cases[] = {{"during the making", true}, {"after a failed making", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.post("https://app.localhost/index.html", R"({"id":"w.1","cmd":"x"})");
    ASSERT_EQ(page.messages.size(), 1u);
    std::unique_ptr<ReplySink> reply = std::move(page.messages[0].reply);
    // The lambda holds `reply` by reference. It runs inside `tick`, while `reply` is still alive
    // in this loop body.
    if (c.during) page.while_remade = [&] { reply->resolve("null"); };
    page.remake_fails = !c.during;
    page.fail(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    page.tick();
    ASSERT_EQ(page.remakes, 1);
    // The second making comes 10 s after the failed one, with making allowed again; it gives the
    // only `Remade`.
    if (!c.during) {
      reply->resolve("null");
      page.remake_fails = false;
      page.now += std::chrono::seconds(10);
      page.tick();
      ASSERT_EQ(page.remakes, 2);
    }
    // Dropping the sink after it was settled adds no further answer.
    reply.reset();
    ASSERT_EQ(page.remade.size(), 1u);
    Page::Remade& made = page.remade[0];
    EXPECT_TRUE(page.view->scripts_run.empty());
    EXPECT_TRUE(made.view->scripts_run.empty()) << "the new page never made that call";

    // The new page's own call is answered into the new view as usual.
    auto args =
        make<FakeMessageArgs>("https://app.localhost/index.html", R"({"id":"w.2","cmd":"x"})");
    made.view->on_message->Invoke(made.view.get(), args.get());
    ASSERT_EQ(page.messages.size(), 2u);
    page.messages[1].reply->resolve("1");
    EXPECT_EQ(made.view->scripts_run,
              std::vector<std::string>{R"(window.__shellBridgeSettle("w.2",{"ok":1}))"});
  }
}

// ---- pointer and cursor --------------------------------------------------------------------------

TEST(WebView2Page, MouseMessagesReachTheWebView) {
  Page page;
  struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    COREWEBVIEW2_MOUSE_EVENT_KIND kind;
    UINT32 keys;
    UINT32 data;
    POINT point;
  };
  // Keys come from the low word of wparam, and the point from lparam as signed 16-bit values. Data
  // holds the X button from the high word or the wheel delta. -WHEEL_DELTA, stored as a 16-bit
  // word, comes back sign-extended to 32 bits.
  const Case cases[] = {
      {WM_MOUSEMOVE, 0, MAKELPARAM(120, 640), COREWEBVIEW2_MOUSE_EVENT_KIND_MOVE, 0, 0, {120, 640}},
      {WM_LBUTTONDOWN,
       MK_LBUTTON,
       MAKELPARAM(121, 641),
       COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_DOWN,
       MK_LBUTTON,
       0,
       {121, 641}},
      {WM_MOUSEMOVE,
       MK_LBUTTON | MK_SHIFT,
       MAKELPARAM(130, 650),
       COREWEBVIEW2_MOUSE_EVENT_KIND_MOVE,
       MK_LBUTTON | MK_SHIFT,
       0,
       {130, 650}},
      {WM_LBUTTONUP,
       0,
       MAKELPARAM(131, 651),
       COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_UP,
       0,
       0,
       {131, 651}},
      {WM_LBUTTONDBLCLK,
       MK_LBUTTON,
       MAKELPARAM(1, 2),
       COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_DOUBLE_CLICK,
       MK_LBUTTON,
       0,
       {1, 2}},
      {WM_RBUTTONDOWN,
       MK_RBUTTON,
       MAKELPARAM(5, 6),
       COREWEBVIEW2_MOUSE_EVENT_KIND_RIGHT_BUTTON_DOWN,
       MK_RBUTTON,
       0,
       {5, 6}},
      {WM_MBUTTONUP,
       0,
       MAKELPARAM(5, 6),
       COREWEBVIEW2_MOUSE_EVENT_KIND_MIDDLE_BUTTON_UP,
       0,
       0,
       {5, 6}},
      {WM_XBUTTONDOWN,
       MAKEWPARAM(MK_XBUTTON2, XBUTTON2),
       MAKELPARAM(7, 8),
       COREWEBVIEW2_MOUSE_EVENT_KIND_X_BUTTON_DOWN,
       MK_XBUTTON2,
       XBUTTON2,
       {7, 8}},
      // Client coordinates left or above the window are negative.
      {WM_MOUSEMOVE, 0, MAKELPARAM(-3, -4), COREWEBVIEW2_MOUSE_EVENT_KIND_MOVE, 0, 0, {-3, -4}},
      // The wheel's delta travels as its signed value.
      {WM_MOUSEWHEEL,
       MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
       MAKELPARAM(300, 400),
       COREWEBVIEW2_MOUSE_EVENT_KIND_WHEEL,
       0,
       static_cast<UINT32>(-WHEEL_DELTA),
       {300, 400}},
      {WM_MOUSEHWHEEL,
       MAKEWPARAM(0, 2 * WHEEL_DELTA),
       MAKELPARAM(300, 400),
       COREWEBVIEW2_MOUSE_EVENT_KIND_HORIZONTAL_WHEEL,
       0,
       2 * WHEEL_DELTA,
       {300, 400}},
      {WM_MOUSELEAVE, 0, 0, COREWEBVIEW2_MOUSE_EVENT_KIND_LEAVE, 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    // Every mouse message is consumed, with a result of 0, and adds exactly one input.
    EXPECT_EQ(page.send(c.message, c.wparam, c.lparam), 0);
    ASSERT_FALSE(page.composition->mouse.empty());
    const MouseInput& sent = page.composition->mouse.back();
    EXPECT_EQ(sent.kind, c.kind) << c.message;
    EXPECT_EQ(static_cast<UINT32>(sent.keys), c.keys) << c.message;
    EXPECT_EQ(sent.data, c.data) << c.message;
    EXPECT_EQ(sent.point.x, c.point.x) << c.message;
    EXPECT_EQ(sent.point.y, c.point.y) << c.message;
  }
  EXPECT_EQ(page.composition->mouse.size(), std::size(cases));

  // Keyboard, paint and hit-test messages are left to the window and add no input.
  for (UINT other : {UINT{WM_KEYDOWN}, UINT{WM_PAINT}, UINT{WM_NCHITTEST}})
    page.send(other, 0, 0, false);
  EXPECT_EQ(page.composition->mouse.size(), std::size(cases));
}

// A cursor's picture and hot spot, to tell copies of one cursor from other cursors.
std::vector<std::uint8_t> cursor_image(HCURSOR cursor) {
  ICONINFO info{};
  if (!cursor || !GetIconInfo(cursor, &info)) return {};
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(info.xHotspot),
                                static_cast<std::uint8_t>(info.yHotspot)};
  for (HBITMAP bitmap : {info.hbmMask, info.hbmColor}) {
    if (!bitmap) continue;
    BITMAP b{};
    GetObjectW(bitmap, sizeof b, &b);
    // Size the buffer as bytes per row times rows, the whole bitmap as GetObjectW describes it.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(b.bmWidthBytes) * b.bmHeight);
    GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data());
    out.insert(out.end(), bits.begin(), bits.end());
    DeleteObject(bitmap);
  }
  return out;
}

TEST(WebView2Page, TheCursorIsThePagesOverTheClientAreaOnly) {
  Page page;
  // Until the page reports a cursor, WM_SETCURSOR is left to the window.
  page.send(WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), false);  // the page set none yet

  page.composition->cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));  // IDC_HAND
  ASSERT_NE(page.composition->cursor, nullptr);
  page.composition->on_cursor->Invoke(page.composition.get(), nullptr);
  EXPECT_EQ(page.send(WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
  // Images are compared rather than handles, because the host shows its own copy.
  ASSERT_FALSE(cursor_image(GetCursor()).empty());
  EXPECT_EQ(cursor_image(GetCursor()), cursor_image(page.composition->cursor));
  // Over the caption the host leaves the cursor to the window.
  page.send(WM_SETCURSOR, 0, MAKELPARAM(HTCAPTION, WM_MOUSEMOVE), false);
}

TEST(WebView2Page, TheCursorShownIsACopyOfOurOwnAndNoneWhenThePageWantsNone) {
  // The web view may free the handle it gives once it gives another (or at any time); a page
  // that wants no cursor (the wand in hand) gets none, not the class arrow. The copies are ours
  // to destroy, and a copy on the screen gives its place to what follows it first.
  Page page;
  // Each step ends with the pointer over the client area.
  const auto set_cursor = [&] { return page.send(WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, 0)); };
  const HCURSOR hand = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));   // IDC_HAND
  const HCURSOR cross = LoadCursorW(nullptr, MAKEINTRESOURCEW(32515));  // IDC_CROSS
  ASSERT_NE(cursor_image(hand), cursor_image(cross));

  struct Step {
    HCURSOR given;  // a copy of this (the web view's own handle, freed after the change), or none
    const char* shows;
  } steps[] = {{hand, "hand"},    {nullptr, "none"}, {cross, "cross"}, {hand, "hand"},
               {nullptr, "none"}, {nullptr, "none"}, {cross, "cross"}};
  std::vector<HCURSOR> shown;  // what the page host put on the screen at each step
  for (const Step& step : steps) {
    SCOPED_TRACE(step.shows);
    // True when the previous step left a host copy on the screen; a step showing none leaves null.
    const bool ours_on_screen = !shown.empty() && shown.back();
    // The fake hands out a fresh handle and destroys it right after the change event, so the host
    // must copy it during the event itself.
    page.composition->cursor = step.given ? CopyCursor(step.given) : nullptr;
    page.composition->on_cursor->Invoke(page.composition.get(), nullptr);
    if (page.composition->cursor) DestroyCursor(page.composition->cursor);
    // When the change comes, the screen already shows the new copy or no cursor before any
    // WM_SETCURSOR.
    if (ours_on_screen) {
      // The copy on the screen is destroyed, so its successor takes its place there at once.
      EXPECT_NE(GetCursor(), shown.back());
      if (step.given) {
        EXPECT_EQ(cursor_image(GetCursor()), cursor_image(step.given));
      } else {
        EXPECT_EQ(GetCursor(), nullptr);
      }
    }
    // WM_SETCURSOR is consumed even when the page wants no cursor.
    EXPECT_EQ(set_cursor(), TRUE);
    const HCURSOR now = GetCursor();
    if (step.given) {
      EXPECT_EQ(cursor_image(now), cursor_image(step.given));
    } else {
      EXPECT_EQ(now, nullptr) << "the pointer is hidden";
    }
    // Only the copy in use is kept.
    for (HCURSOR earlier : shown) {
      if (earlier && earlier != now) {
        EXPECT_TRUE(cursor_image(earlier).empty());
      }
    }
    shown.push_back(now);
  }
  // The last step shows a cross, so a host copy is on screen when the host goes.
  page.host.reset();
  ASSERT_NE(shown.back(), nullptr);
  EXPECT_NE(GetCursor(), shown.back()) << "the copy on the screen made way before it was destroyed";
  EXPECT_TRUE(cursor_image(shown.back()).empty()) << "and was destroyed with the page host";
}

// A real (hidden) window: the pointer's capture and its leave tracking belong to one.
struct TestWindow {
  // A second registration of the same class fails, and CreateWindowExW still finds the class
  // registered first. A popup has no frame, so its 640 by 480 is also its client area.
  TestWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"webview2-page-test";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                           wc.hInstance, nullptr);
  }
  ~TestWindow() {
    if (hwnd) DestroyWindow(hwnd);
  }
  HWND hwnd = nullptr;
};

TEST(WebView2Page, TakingInputFocusesThePageAndGivingItUpLetsThePointerGo) {
  TestWindow window;
  ASSERT_NE(window.hwnd, nullptr);
  // Passing a real handle lets the host size the web view from the window and set capture on it.
  Page page(true, Page::transparent(), window.hwnd);
  RECT first = page.controller->bounds.at(0);
  EXPECT_EQ((std::vector<LONG>{first.left, first.top, first.right, first.bottom}),
            (std::vector<LONG>{0, 0, 640, 480}))
      << "the web view starts out filling the window's client area";

  // Taking input moves the keyboard focus into the web view once, as a programmatic move.
  page.host->set_interactive(true);
  EXPECT_EQ(page.controller->focus, std::vector<COREWEBVIEW2_MOVE_FOCUS_REASON>{
                                        COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC});

  // A press holds the pointer for the page until every button is up again.
  page.send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  page.send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  // Capture follows the key state in wparam. It is held while any button flag is set and let go
  // when none is.
  page.send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(GetCapture(), window.hwnd);
  page.send(WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(GetCapture(), window.hwnd) << "the right button is still down";
  page.send(WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(GetCapture(), nullptr);

  // Click-through again in the middle of a drag: the page sees the pointer leave, the capture ends.
  page.send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  const std::size_t before = page.composition->mouse.size();
  // Going back to click-through mid-drag sends the page one leave and ends the capture, without
  // moving focus.
  page.host->set_interactive(false);
  EXPECT_EQ(page.controller->focus.size(), 1u);
  ASSERT_EQ(page.composition->mouse.size(), before + 1);
  EXPECT_EQ(page.composition->mouse.back().kind, COREWEBVIEW2_MOUSE_EVENT_KIND_LEAVE);
  EXPECT_EQ(GetCapture(), nullptr);
  // A second call while already in click-through sends nothing.
  page.host->set_interactive(false);
  EXPECT_EQ(page.composition->mouse.size(), before + 1) << "one leave is enough";
}

TEST(WebView2Page, TheKeyboardGoesToThePageWheneverTheWindowGetsItWhileTakingInput) {
  Page page;
  const auto focus = [&] { return page.controller->focus.size(); };
  // In click-through the page gets no focus, and the message is still left to the window.
  page.send(WM_SETFOCUS, 0, 0, false);
  EXPECT_EQ(focus(), 0u) << "click-through: the page is not given the keyboard";
  page.host->set_interactive(true);
  EXPECT_EQ(focus(), 1u);
  struct Case {
    UINT message;
    WPARAM wparam;
    std::size_t focus;
  } cases[] = {
      {WM_ACTIVATE, WA_INACTIVE, 1}, {WM_ACTIVATE, WA_CLICKACTIVE, 2},
      {WM_SETFOCUS, 0, 3},           {WM_ACTIVATE, WA_ACTIVE, 4},
      {WM_KILLFOCUS, 0, 4},
  };
  for (const Case& c : cases) {
    page.send(c.message, c.wparam, 0, false);  // the window still handles them as ever
    EXPECT_EQ(focus(), c.focus) << c.message << " " << c.wparam;
  }
  for (auto reason : page.controller->focus)
    EXPECT_EQ(reason, COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  // Once back in click-through, the same messages pass nothing on.
  page.host->set_interactive(false);
  page.send(WM_SETFOCUS, 0, 0, false);
  page.send(WM_ACTIVATE, WA_ACTIVE, 0, false);
  EXPECT_EQ(focus(), 4u);
}

TEST(WebView2Page, TheWebViewIsToldWhenTheWindowMoves) {
  Page page;
  // Each WM_MOVE tells the controller once, and the message stays the window's.
  page.send(WM_MOVE, 0, MAKELPARAM(0, 40), false);
  page.send(WM_MOVE, 0, MAKELPARAM(60, 0), false);
  EXPECT_EQ(page.controller->moves, 2);
}

TEST(WebView2Page, ThePagesScaleIsTheWindowsDpiNotTheTextSize) {
  // The web view would take the user's text size into its scale; the shell's pointer and window
  // pixels know only the DPI. So the page keeps the DPI's scale, set by the page host.
  TestWindow window;
  ASSERT_NE(window.hwnd, nullptr);
  Page page(true, Page::transparent(), window.hwnd);
  // The web view's own scale detection is off; the host sets the scale from the window's DPI
  // divided by 96.
  EXPECT_EQ(page.controller->detects_scale, FALSE);
  EXPECT_DOUBLE_EQ(page.controller->scale, GetDpiForWindow(window.hwnd) / 96.0);

  struct Case {
    UINT dpi;
    double scale;
  } cases[] = {{144, 1.5}, {120, 1.25}, {192, 2.0}, {96, 1.0}};
  for (const Case& c : cases) {
    RECT suggested{0, 0, 100, 100};
    // As Windows sends it, wparam carries the new DPI and lparam the suggested rectangle. 144
    // gives 144/96 = 1.5, and the message stays unconsumed.
    page.send(WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&suggested), false);
    EXPECT_DOUBLE_EQ(page.controller->scale, c.scale) << c.dpi;
  }
}

}  // namespace
