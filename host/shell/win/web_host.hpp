#pragma once

// The seam between the two halves of the Windows backend. The Win32 half owns the windows, the
// message loop, the tray, monitors and the pointer; the web view that fills a window is behind
// WebHost, so the Win32 half can run end to end with a stand-in and the web-view half can be
// tested against fakes of the web view's interfaces, each without the other.
//
// Threads: every call below is made on the main thread (the one that runs the message loop), and
// every callback of WebHostEvents is made there too.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/backend.hpp"
#include "shell/context.hpp"
#include "shell/result.hpp"

namespace shell::win {

// What the web view reports, and the shell services it needs. The Win32 half fills it from its
// Backend's upcalls; each member is set.
struct WebHostEvents {
  // A bridge message from the page whose current address is `page_url`.
  std::function<void(std::string_view page_url, std::string_view message,
                     std::unique_ptr<ReplySink> reply)>
      message;
  // A new document started loading (a reload, a recovery, a navigation within the app's pages):
  // the old page's listeners are gone, and whatever it had asked of the window (taking clicks
  // while its panel was open) no longer holds, so a window that was click-through is so again.
  std::function<void()> load_started;
  // The page failed (its process ended or hangs, or the web view's browser process ended) and
  // will be brought back: until then no page shows a panel, so the window is made click-through
  // at once, as for a new document, and no listener of the failed page counts as listening.
  std::function<void()> page_failed;
  // The page stopped responding, once: it may only be busy and come back by itself. It answers no
  // click on its panel meanwhile, so the window is made click-through, but its listeners still
  // count; should it stay so, page_failed follows.
  std::function<void()> page_stalled;
  // One line for the standard error stream (a recovery), without its line feed.
  std::function<void(const std::string& line)> say;
  // The web view cannot be brought back: the program ends with `line`.
  std::function<void(const std::string& line)> give_up;
  // Any thread. The page file for a request path ("/index.html"), or nothing when it is missing.
  std::function<std::optional<PageResponse>(std::string_view path)> page_file;
  // Any thread. Whether the web view may navigate to `url`.
  std::function<bool(std::string_view url)> allows_navigation;
};

// The web view in one window.
class WebHost {
 public:
  virtual ~WebHost() = default;

  // The window's client area changed size (physical pixels); the web view fills it.
  virtual void resize(int width, int height) = 0;
  // Runs `script` in the current page. Success means the web view took it.
  virtual Result<void> eval(const std::string& script) = 0;
  // The window now takes pointer input (false: it is click-through again). A web view hosted
  // without a window of its own gets its pointer input from the host window's messages.
  virtual void set_interactive(bool on) = 0;
  // Every message of the host window before the window procedure's own handling (mouse, cursor,
  // focus, moves, scale changes, the web view's own timers); true when the web view consumed it
  // and the window procedure should answer `result`, false to let the window handle it too.
  virtual bool handle_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) = 0;
};

// What one window asks of its web view.
struct WebHostRequest {
  HWND window = nullptr;                 // the host window, already created
  const WindowConfig* config = nullptr;  // the record's definition; outlives the web view
  std::string url;                       // absolute address of the first page
};

// The web-view half: made once per application, before the first window.
class WebHostFactory {
 public:
  virtual ~WebHostFactory() = default;
  // Prepares what every web view of the application shares (the runtime's environment, the
  // user-data folder under the application's identifier). Blocks until it is ready; a failure
  // here stops start-up.
  virtual Result<void> init(const Context& context) = 0;
  // The origin of the app's own pages, "scheme://host", without a trailing "/".
  virtual std::string app_origin() const = 0;
  // Makes the web view for one window and starts loading request.url.
  virtual Result<std::unique_ptr<WebHost>> create(const WebHostRequest& request,
                                                  WebHostEvents events) = 0;
};

// The WebView2 half, defined by webview2/ (the program) or by a stand-in (the Win32 half's tests).
std::unique_ptr<WebHostFactory> make_web_host_factory();

}  // namespace shell::win
