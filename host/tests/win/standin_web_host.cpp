// A stand-in for the web view behind the Windows backend's seam, linked into a test build of the
// program in place of WebView2 (which cannot run here). It plays a page just far enough for the
// end-to-end tests to see what reaches the page side:
//   MIRELO_STANDIN_LOG    file (Windows path) that gets one line per call of the seam: the
//                         scripts it is given, resizes, interactive changes, answers to its posts;
//   MIRELO_STANDIN_INBOX  file whose new lines are bridge messages posted as the page, read every
//                         50 ms (a test "clicks" the panel's done button by writing one);
//   MIRELO_STANDIN_FAIL   when set, preparing the web views fails with this text (a start-up stop).
// The log also gets the notification-area icon's calls as the program makes them ("notify add",
// "notify delete", ...), which then go on to the system, and "close" when a web view is let go.
// It draws a small
// opaque square on a colour-keyed background so that the window has transparent and drawn parts.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "inbox.hpp"
#include "web_host.hpp"
#include "win_backend.hpp"

namespace shell::win {
namespace {

constexpr UINT_PTR kInboxTimer = 0x5354;
constexpr COLORREF kKey = RGB(255, 0, 255);

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class Log {
 public:
  void line(const std::string& text) {
    const std::string path = env("MIRELO_STANDIN_LOG");
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fputc('\n', f);
      std::fclose(f);
    }
  }
};

class StandinReply : public ReplySink {
 public:
  StandinReply(Log& log, std::string what) : log_(log), what_(std::move(what)) {}
  void resolve(const std::string& json) override { log_.line("resolve " + what_ + " " + json); }
  void reject(const std::string& message) override { log_.line("reject " + what_ + " " + message); }

 private:
  Log& log_;
  std::string what_;
};

class StandinHost : public WebHost {
 public:
  StandinHost(HWND window, std::string url, WebHostEvents events)
      : window_(window), url_(std::move(url)), events_(std::move(events)) {
    log_.line("create " + url_);
    SetLayeredWindowAttributes(window_, kKey, 0, LWA_COLORKEY);
    SetTimer(window_, kInboxTimer, 50, nullptr);
  }
  ~StandinHost() override {
    KillTimer(window_, kInboxTimer);
    log_.line("close");
  }

  void resize(int width, int height) override {
    log_.line("resize " + std::to_string(width) + " " + std::to_string(height));
  }
  Result<void> eval(const std::string& script) override {
    log_.line("eval " + script);
    return {};
  }
  void set_interactive(bool on) override { log_.line(on ? "interactive on" : "interactive off"); }

  bool handle_message(UINT message, WPARAM wparam, LPARAM, LRESULT& result) override {
    switch (message) {
      case WM_TIMER:
        if (wparam != kInboxTimer) return false;
        if (!loaded_) load();
        read_inbox();
        result = 0;
        return true;
      case WM_LBUTTONDOWN: log_.line("click"); return false;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        RECT client;
        GetClientRect(window_, &client);
        HBRUSH key = CreateSolidBrush(kKey);
        FillRect(dc, &client, key);
        DeleteObject(key);
        // The "cat": a square resting on the bottom edge, in the middle.
        const RECT cat{client.right / 2 - 40, client.bottom - 80, client.right / 2 + 40,
                       client.bottom};
        HBRUSH orange = CreateSolidBrush(RGB(230, 140, 40));
        FillRect(dc, &cat, orange);
        DeleteObject(orange);
        EndPaint(window_, &ps);
        result = 0;
        return true;
      }
      case WM_ERASEBKGND: result = 1; return true;
      default: return false;
    }
  }

 private:
  void post(const std::string& message) {
    log_.line("post " + message);
    events_.message(url_, message, std::make_unique<StandinReply>(log_, message));
  }

  // The page "loads" on the first tick, once the window is the shell's: it listens to the host's
  // events, as the real page does.
  void load() {
    loaded_ = true;
    events_.load_started();
    int handler = 1;
    for (const char* event : {"cursor", "feed", "wand", "settings"}) {
      post(std::string(R"({"cmd":"plugin:event|listen","args":{"event":")") + event +
           R"(","handler":)" + std::to_string(handler++) + "}}");
    }
  }

  void read_inbox() {
    standin::read_new_lines(env("MIRELO_STANDIN_INBOX"), inbox_read_,
                            [this](const std::string& line) { post(line); });
  }

  HWND window_;
  std::string url_;
  WebHostEvents events_;
  Log log_;
  std::size_t inbox_read_ = 0;
  bool loaded_ = false;
};

class StandinFactory : public WebHostFactory {
 public:
  Result<void> init(const Context&) override {
    const std::string failure = env("MIRELO_STANDIN_FAIL");
    if (!failure.empty()) return make_error(Error::Code::platform, failure);
    return {};
  }
  std::string app_origin() const override { return "https://mirelo.standin"; }
  Result<std::unique_ptr<WebHost>> create(const WebHostRequest& request,
                                          WebHostEvents events) override {
    return std::unique_ptr<WebHost>(
        std::make_unique<StandinHost>(request.window, request.url, std::move(events)));
  }
};

}  // namespace

BOOL notify_icon(DWORD message, NOTIFYICONDATAW* data) {
  const char* name = message == NIM_ADD          ? "add"
                     : message == NIM_MODIFY     ? "modify"
                     : message == NIM_DELETE     ? "delete"
                     : message == NIM_SETVERSION ? "setversion"
                     : message == NIM_SETFOCUS   ? "setfocus"
                                                 : "other";
  Log().line(std::string("notify ") + name);
  return Shell_NotifyIconW(message, data);
}

std::unique_ptr<WebHostFactory> make_web_host_factory() {
  return std::make_unique<StandinFactory>();
}

}  // namespace shell::win
