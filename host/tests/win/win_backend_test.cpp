// The Win32 half's own mechanics, on the real backend under wine: tasks posted to the main
// thread through its message-only window, and the styles that make the window click-through.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "fake_app.hpp"
#include "tray.hpp"
#include "tray_driver.hpp"
#include "win_backend.hpp"

namespace {

using namespace shell;

struct Seen {
  std::vector<std::string> calls;
  win::WebHostEvents events;  // what the backend gave the last web view made
};

// Where the notification-area icon's calls are written down, when a test asks for them.
std::vector<std::string>* g_notified = nullptr;

}  // namespace

// In place of Shell_NotifyIconW: the tests' desktop has no notification area.
BOOL shell::win::notify_icon(DWORD message, NOTIFYICONDATAW*) {
  if (g_notified) g_notified->push_back(message == NIM_DELETE ? "notify delete" : "notify");
  return TRUE;
}

namespace {

class RecordingHost : public win::WebHost {
 public:
  explicit RecordingHost(Seen& seen) : seen_(seen) {}
  ~RecordingHost() override { seen_.calls.push_back("closed"); }
  void resize(int, int) override {}
  Result<void> eval(const std::string&) override { return {}; }
  void set_interactive(bool on) override {
    seen_.calls.push_back(on ? "interactive on" : "interactive off");
  }
  bool handle_message(UINT, WPARAM, LPARAM, LRESULT&) override { return false; }

 private:
  Seen& seen_;
};

class RecordingFactory : public win::WebHostFactory {
 public:
  explicit RecordingFactory(Seen& seen) : seen_(seen) {}
  Result<void> init(const Context&) override { return {}; }
  std::string app_origin() const override { return "https://test.invalid"; }
  Result<std::unique_ptr<win::WebHost>> create(const win::WebHostRequest&,
                                               win::WebHostEvents events) override {
    seen_.events = std::move(events);
    return std::unique_ptr<win::WebHost>(std::make_unique<RecordingHost>(seen_));
  }

 private:
  Seen& seen_;
};

// The backend with its hooks in reach of the tests.
class Backend : public win::WinBackend {
 public:
  explicit Backend(Seen& seen) : WinBackend(std::make_unique<RecordingFactory>(seen)) {}
  using WinBackend::create_tray_impl;
  using WinBackend::create_window_impl;
  using WinBackend::init_impl;
  using WinBackend::post_impl;
  using WinBackend::quit_impl;
  using WinBackend::run_impl;
  using WinBackend::set_focus_impl;
  using WinBackend::set_ignore_cursor_events_impl;
  using WinBackend::set_position_impl;
  using WinBackend::set_size_impl;
  using WinBackend::shutdown_impl;
};

// Counts how many of the tasks' closures are still alive.
struct Alive {
  explicit Alive(std::atomic<int>& n) : count(&n) { ++*count; }
  Alive(const Alive& other) : count(other.count) { ++*count; }
  ~Alive() { --*count; }
  std::atomic<int>* count;
};

class WinBackendTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(backend.init_impl(context)); }
  Seen seen;
  Context context = fake::test_context({fake::test_window("cat")});
  Backend backend{seen};
};

TEST_F(WinBackendTest, TasksFromAnotherThreadRunOnTheLoopsThreadInTheOrderPosted) {
  std::vector<int> order;
  std::vector<DWORD> threads;
  std::thread poster([&] {
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(backend.post_impl(Task([&, i] {
        order.push_back(i);
        threads.push_back(GetCurrentThreadId());
      })));
    }
    ASSERT_TRUE(backend.post_impl(Task([&] { backend.quit_impl(3); })));
  });
  const DWORD main = GetCurrentThreadId();
  const int code = backend.run_impl(Task());
  poster.join();
  EXPECT_EQ(code, 3);
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  for (DWORD t : threads) EXPECT_EQ(t, main);
}

TEST_F(WinBackendTest, TasksTheEndedLoopNeverRanAreReleasedAndLaterPostsRefused) {
  std::atomic<int> alive{0};
  std::atomic<int> ran{0};
  const int code = backend.run_impl(Task([&] {
    // Queued behind the quit: the loop ends before reaching them.
    for (int i = 0; i < 5; ++i)
      ASSERT_TRUE(backend.post_impl(Task([&, a = Alive(alive)] { ++ran; })));
    backend.quit_impl(0);
  }));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(alive, 0);
  Result<void> late = backend.post_impl(Task([&, a = Alive(alive)] { ++ran; }));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().code, Error::Code::loop_gone);
  EXPECT_EQ(alive, 0);
}

// The cat's window as the program defines it, made by the backend; its handle.
HWND make_cat_window(Backend& backend, bool visible = false) {
  static WindowConfig config;
  config = fake::test_window("cat");
  config.decorations = false;
  config.transparent = true;
  config.alwaysOnTop = true;
  config.skipTaskbar = true;
  config.resizable = false;
  config.focus = false;
  config.visible = visible;
  Result<void> made =
      backend.create_window_impl(WindowRequest{1, 1, &config, "https://test.invalid/index.html"});
  EXPECT_TRUE(made) << made.error().message;
  return FindWindowW(L"mirelo-window", nullptr);
}

TEST_F(WinBackendTest, TheCatWindowIsAHiddenTopmostToolPopupAndClickThroughTogglesItsStyles) {
  HWND hwnd = make_cat_window(backend);
  ASSERT_NE(hwnd, nullptr);
  // What window lists and accessibility tools call it.
  wchar_t title[32] = {};
  GetWindowTextW(hwnd, title, 32);
  EXPECT_EQ(std::wstring(title), L"미렐로");
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_VISIBLE));
  const auto ex = [&] { return GetWindowLongPtrW(hwnd, GWL_EXSTYLE); };
  for (LONG_PTR flag : {LONG_PTR{WS_EX_TOPMOST}, LONG_PTR{WS_EX_TOOLWINDOW},
                        LONG_PTR{WS_EX_LAYERED}, LONG_PTR{WS_EX_NOACTIVATE}})
    EXPECT_TRUE(ex() & flag) << flag;

  struct Step {
    bool ignore;
    bool transparent;
    bool no_activate;
    const char* call;
  } steps[] = {{true, true, true, "interactive off"},
               {false, false, false, "interactive on"},
               {true, true, true, "interactive off"}};
  for (const Step& s : steps) {
    ASSERT_TRUE(backend.set_ignore_cursor_events_impl(1, s.ignore));
    EXPECT_EQ(bool(ex() & WS_EX_TRANSPARENT), s.transparent) << s.ignore;
    EXPECT_EQ(bool(ex() & WS_EX_NOACTIVATE), s.no_activate) << s.ignore;
    EXPECT_TRUE(ex() & WS_EX_LAYERED) << s.ignore;  // what click-through needs stays
    EXPECT_EQ(seen.calls.back(), s.call);
  }
  EXPECT_FALSE(backend.set_ignore_cursor_events_impl(2, true));  // no such window
}

TEST_F(WinBackendTest, AtTheEndTheIconIsDeletedThenTheWebViewLetGoAndItsWindowDestroyed) {
  HWND hwnd = make_cat_window(backend);
  ASSERT_NE(hwnd, nullptr);
  TrayRequest tray;
  tray.id = "tray";
  tray.tooltip = "미렐로";
  tray.menu = {MenuEntry{MenuEntry::Kind::item, "quit", "종료", true}};
  g_notified = &seen.calls;
  ASSERT_TRUE(backend.create_tray_impl(tray));
  seen.calls.clear();
  backend.shutdown_impl();
  g_notified = nullptr;
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"notify delete", "closed"}));
  EXPECT_FALSE(IsWindow(hwnd));
  // The loop's end and the backend's own end after it find nothing left to take away.
  seen.calls.clear();
  backend.shutdown_impl();
  EXPECT_TRUE(seen.calls.empty());
}

// What the running application below saw; its setup step can capture nothing.
Seen* g_running_seen = nullptr;
std::vector<std::size_t> g_heard;

TEST(WinBackendInAnApplication, AFailedPageHasNoListenerUntilItsSuccessorListens) {
  Seen seen;
  g_running_seen = &seen;
  g_heard.clear();
  Builder builder;
  builder.setup(+[](App& app) -> Result<void> {
    struct Sink : ReplySink {
      void resolve(const std::string&) override {}
      void reject(const std::string&) override {}
    };
    const auto listen = [] {
      g_running_seen->events.message(
          "https://test.invalid/index.html",
          R"({"cmd":"plugin:event|listen","args":{"event":"settings","handler":1}})",
          std::make_unique<Sink>());
    };
    const auto heard = [&] { g_heard.push_back(app.emit("settings", nullptr).value()); };
    listen();
    heard();
    g_running_seen->events.page_stalled();  // only busy, perhaps: it still listens
    heard();
    g_running_seen->events.page_failed();
    heard();
    g_running_seen->events.load_started();
    listen();
    heard();
    app.exit(0);
    return {};
  });
  Result<Application> application =
      Application::build(builder,
                         fake::test_context({fake::test_window("cat")},
                                            fake::allow_commands({"plugin:event|listen"}, "cat")),
                         std::make_unique<Backend>(seen));
  ASSERT_TRUE(application) << application.error().message;
  EXPECT_EQ(application->run(), 0);
  g_running_seen = nullptr;
  EXPECT_EQ(g_heard, (std::vector<std::size_t>{1, 1, 0, 1}));
}

TEST(WinBackendInAnApplication, ANewDocumentOrAFailedPageLeavesTheWindowClickThroughAgain) {
  // A new document is reported to the shell too, so the backend belongs to an application here.
  Seen seen;
  auto owned = std::make_unique<Backend>(seen);
  Backend& backend = *owned;
  Result<Application> application = Application::build(
      Builder(), fake::test_context({fake::test_window("cat")}), std::move(owned));
  ASSERT_TRUE(application) << application.error().message;
  HWND hwnd = make_cat_window(backend);
  ASSERT_NE(hwnd, nullptr);
  const auto click_through = [&] {
    return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0;
  };
  // Before the program first makes it click-through, a new document changes nothing.
  seen.events.load_started();
  EXPECT_FALSE(click_through());

  for (const char* what : {"load_started", "page_failed", "page_stalled"}) {
    ASSERT_TRUE(backend.set_ignore_cursor_events_impl(1, true));
    ASSERT_TRUE(backend.set_ignore_cursor_events_impl(1, false));  // the panel is open
    ASSERT_FALSE(click_through());
    seen.calls.clear();
    if (std::string(what) == "load_started")
      seen.events.load_started();
    else if (std::string(what) == "page_failed")
      seen.events.page_failed();
    else
      seen.events.page_stalled();
    EXPECT_TRUE(click_through()) << what;
    EXPECT_EQ(seen.calls, std::vector<std::string>{"interactive off"}) << what;
    seen.events.load_started();  // already click-through: nothing more
    EXPECT_EQ(seen.calls.size(), 1u) << what;
  }
}

TEST_F(WinBackendTest, AScaleChangeRefitsAWindowThatCoveredTheWorkArea) {
  HWND hwnd = make_cat_window(backend);
  ASSERT_NE(hwnd, nullptr);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info));
  const RECT work = info.rcWork;
  const auto rect = [&] {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
  };
  const auto dpi_changed = [&](UINT dpi, RECT suggested) {
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  };

  // The program fits the window to the work area; the system then suggests the rectangle that
  // keeps its logical size at the new scale, half as large again (or two thirds as large).
  ASSERT_TRUE(backend.set_position_impl(1, {work.left, work.top}));
  ASSERT_TRUE(backend.set_size_impl(1, {static_cast<std::uint32_t>(work.right - work.left),
                                        static_cast<std::uint32_t>(work.bottom - work.top)}));
  ASSERT_EQ(rect(), (std::vector<LONG>{work.left, work.top, work.right, work.bottom}));
  const LONG w = work.right - work.left, h = work.bottom - work.top;
  dpi_changed(144, RECT{work.left, work.top, work.left + w * 3 / 2, work.top + h * 3 / 2});
  EXPECT_EQ(rect(), (std::vector<LONG>{work.left, work.top, work.right, work.bottom}));
  dpi_changed(96, RECT{work.left, work.top, work.left + w * 2 / 3, work.top + h * 2 / 3});
  EXPECT_EQ(rect(), (std::vector<LONG>{work.left, work.top, work.right, work.bottom}));

  // A window the program placed elsewhere takes the system's suggestion.
  ASSERT_TRUE(backend.set_size_impl(1, {300, 200}));
  dpi_changed(144, RECT{10, 20, 460, 320});
  EXPECT_EQ(rect(), (std::vector<LONG>{10, 20, 460, 320}));
}

TEST_F(WinBackendTest, TheKeyboardGoesBackToTheWindowInFrontBeforeTheWindowTookInput) {
  HWND cat = make_cat_window(backend, true);
  ASSERT_NE(cat, nullptr);
  ASSERT_TRUE(backend.set_ignore_cursor_events_impl(1, true));
  standin::OtherWindow window;
  const HWND other = window.hwnd;
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(GetForegroundWindow(), other);

  // The panel opens (as set_interactive does it) and closes again.
  ASSERT_TRUE(backend.set_ignore_cursor_events_impl(1, false));
  ASSERT_TRUE(backend.set_focus_impl(1));
  ASSERT_EQ(GetForegroundWindow(), cat);
  ASSERT_TRUE(backend.set_ignore_cursor_events_impl(1, true));
  EXPECT_EQ(GetForegroundWindow(), other);
}

TEST(WinBackendInAnApplication,
     APanelOpenedFromTheTrayGivesTheKeyboardBackToTheWindowBeforeTheMenu) {
  // The tray's menu makes the tray's own hidden window the foreground window; the panel that its
  // choice opens must not take that for the window the user works in.
  Seen seen;
  auto owned = std::make_unique<Backend>(seen);
  Backend& backend = *owned;
  Result<Application> application = Application::build(
      Builder(), fake::test_context({fake::test_window("cat")}), std::move(owned));
  ASSERT_TRUE(application) << application.error().message;
  HWND cat = make_cat_window(backend, true);
  ASSERT_NE(cat, nullptr);
  ASSERT_TRUE(backend.set_ignore_cursor_events_impl(1, true));
  TrayRequest request;
  request.id = "tray";
  MenuEntry settings;
  settings.id = "settings";
  settings.text = "settings";
  request.menu.push_back(settings);
  ASSERT_TRUE(backend.create_tray_impl(request));
  const HWND tray = FindWindowW(L"mirelo-tray", nullptr);
  ASSERT_NE(tray, nullptr);

  standin::OtherWindow other;
  ASSERT_EQ(GetForegroundWindow(), other.hwnd);
  standin::click_tray_icon(tray, win::Tray::kCallbackMessage, true);
  ASSERT_EQ(GetForegroundWindow(), tray) << "the menu's owner took the foreground";
  // What the program does for the choice: the window takes input and the focus, the panel
  // opens; then its done button makes the window click-through again.
  ASSERT_TRUE(backend.set_ignore_cursor_events_impl(1, false));
  ASSERT_TRUE(backend.set_focus_impl(1));
  ASSERT_EQ(GetForegroundWindow(), cat);
  ASSERT_TRUE(backend.set_ignore_cursor_events_impl(1, true));
  EXPECT_EQ(GetForegroundWindow(), other.hwnd);
}

}  // namespace
