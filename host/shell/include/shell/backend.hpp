#pragma once

// The platform half of the shell. A backend (GTK + WebKitGTK, the in-memory fake, later Win32 +
// WebView2) derives from Backend and implements only the protected *_impl hooks; the shell's own
// logic (main-thread dispatch, command routing, permissions, events, menus) lives above them and
// is the same for every backend. A backend reports what happens on its side (a page message, a
// menu choice, a close request) through the protected upcalls at the end of the class.
//
// Threads. The main thread is the thread that runs init_impl and run_impl. Every hook except
// post_impl, is_main_thread_impl, sleep_impl and app_origin_impl is called on the main thread
// only: the shell hops there itself before calling one. Every upcall except page_file and
// allows_navigation must be made on the main thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/context.hpp"
#include "shell/icon.hpp"
#include "shell/result.hpp"
#include "shell/types.hpp"

namespace shell {

class App;
class Window;
namespace detail {
class AppCore;
}  // namespace detail

// The one dispatch primitive's unit of work: a heap closure that runs at most once. A loop that
// drops a task without running it destroys it, which frees everything it holds; a caller waiting
// on a promise inside it then sees the promise broken instead of waiting forever.
class Task {
 public:
  Task() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Task>>>
  explicit Task(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}

  // Runs the closure and frees it; a second call does nothing.
  void operator()() {
    if (auto impl = std::move(impl_)) impl->run();
  }
  explicit operator bool() const noexcept { return static_cast<bool>(impl_); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F fn) : f(std::move(fn)) {}
    void run() override { f(); }
    F f;
  };
  std::unique_ptr<Base> impl_;
};

// The page's end of one command call. The shell calls exactly one of the two, exactly once, on
// the main thread.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void resolve(const std::string& json) = 0;    // the answer, as JSON text
  virtual void reject(const std::string& message) = 0;  // the page's promise rejects with this text
};

// What the shell asks a backend to create for one window of the record.
struct WindowRequest {
  WindowId window = 0;
  WebviewId webview = 0;
  const WindowConfig* config = nullptr;  // the record's definition; outlives the window
  std::string url;                       // absolute address of the window's first page
};

struct MenuEntry {
  enum class Kind { item, separator };
  Kind kind = Kind::item;
  std::string id;    // what a choice of the item reports; empty for a separator
  std::string text;  // UTF-8 label, as it stands
  bool enabled = true;
};

// A notification-area icon with its menu. Choosing an item is reported through menu_event with
// the icon's id and the item's id; clicks on the icon open the menu.
struct TrayRequest {
  std::string id;
  std::optional<Image> icon;
  std::optional<std::string> tooltip;
  std::vector<MenuEntry> menu;
};

// A page file as the web view must receive it.
struct PageResponse {
  std::vector<std::uint8_t> body;
  std::string_view content_type;
};

class Backend {
 public:
  virtual ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

 protected:
  Backend() = default;

  // ---- application and event loop -------------------------------------------------------------

  // Connects to the window system and prepares what every page needs: the app's page-file
  // scheme (served through page_file), the bridge (the record's page scripts injected at
  // document start into pages of the app's own origin only; their messages reported through
  // page_message) and the navigation policy (allows_navigation). Called once, first.
  virtual Result<void> init_impl(const Context& context) = 0;
  // The origin of the app's own pages, "scheme://host", without a trailing "/". Any thread.
  virtual std::string app_origin_impl() const = 0;
  // Runs the event loop on the calling thread: first `on_started` inside the loop, then every
  // posted task, until quit_impl; returns quit_impl's code.
  virtual int run_impl(Task on_started) = 0;
  virtual void quit_impl(int code) = 0;
  // Any thread.
  virtual bool is_main_thread_impl() const = 0;
  // Any thread. Queues `task` to run on the main thread after every task queued before it; never
  // runs it inline, even on the main thread. Fails when the loop can no longer take tasks (the
  // task is then destroyed unrun).
  virtual Result<void> post_impl(Task task) = 0;
  // Any thread. Blocks the calling thread for at least `duration`.
  virtual void sleep_impl(std::chrono::milliseconds duration);

  // ---- windows (main thread) ------------------------------------------------------------------

  // Creates the window with its web view, hidden or shown as the definition says, and starts
  // loading request.url.
  virtual Result<void> create_window_impl(const WindowRequest& request) = 0;
  // Moves the outer top-left corner without activating the window or changing its stacking.
  virtual Result<void> set_position_impl(WindowId window,
                                         PhysicalPosition<std::int32_t> position) = 0;
  // Sets the outer size; the shell's windows have no frame, so nothing is added around it.
  virtual Result<void> set_size_impl(WindowId window, PhysicalSize size) = 0;
  // true: pointer input over the window goes to the windows beneath; false: the window takes it
  // again over its whole area.
  virtual Result<void> set_ignore_cursor_events_impl(WindowId window, bool ignore) = 0;
  virtual Result<void> set_visible_on_all_workspaces_impl(WindowId window, bool visible) = 0;
  virtual Result<void> show_impl(WindowId window) = 0;
  // Brings the window to the foreground with the keyboard focus, only when it is visible, not
  // minimised and not already the foreground window.
  virtual Result<void> set_focus_impl(WindowId window) = 0;
  virtual Result<PhysicalPosition<std::int32_t>> outer_position_impl(WindowId window) = 0;
  virtual Result<PhysicalPosition<std::int32_t>> inner_position_impl(WindowId window) = 0;
  virtual Result<PhysicalSize> outer_size_impl(WindowId window) = 0;
  virtual Result<PhysicalSize> inner_size_impl(WindowId window) = 0;
  virtual Result<double> scale_factor_impl(WindowId window) = 0;
  virtual Result<WindowState> window_state_impl(WindowId window) = 0;
  virtual Result<Theme> theme_impl(WindowId window) = 0;

  // ---- monitors and pointer (main thread) -----------------------------------------------------

  virtual Result<std::optional<Monitor>> primary_monitor_impl() = 0;
  // The monitor the window lies on, or the nearest one.
  virtual Result<std::optional<Monitor>> current_monitor_impl(WindowId window) = 0;
  virtual Result<std::vector<Monitor>> available_monitors_impl() = 0;
  // The pointer's global position in physical pixels.
  virtual Result<PhysicalPosition<double>> cursor_position_impl() = 0;

  // ---- pages, menus, tray (main thread) -------------------------------------------------------

  // Runs `script` in the web view's current page. Success means the web view took the script.
  virtual Result<void> eval_impl(WebviewId webview, const std::string& script) = 0;
  virtual Result<void> create_tray_impl(const TrayRequest& request) = 0;

  // ---- the end (main thread) ------------------------------------------------------------------

  // Called once, after run_impl has returned: takes away what the application put on the
  // desktop (its notification-area icons, its windows and their web views) before the process
  // ends. The backend stays in place for what other threads may still call (post_impl then
  // fails, as it does once the loop has ended).
  virtual void shutdown_impl() = 0;

  // ---- upcalls: what the backend reports to the shell -----------------------------------------

  // A bridge message from the page of `webview`, whose current address is `page_url`; `message`
  // is the JSON text the bridge script posted. The reply is settled exactly once, perhaps later.
  void page_message(WebviewId webview, std::string_view page_url, std::string_view message,
                    std::unique_ptr<ReplySink> reply);
  // The user chose item `item_id` in the menu of the tray icon `tray_id`.
  void menu_event(std::string_view tray_id, std::string_view item_id);
  // The system asked to close the window (its close command).
  void close_requested(WindowId window);
  // The window and its web view no longer exist.
  void window_destroyed(WindowId window);
  // The web view began loading a new page: the old page's listeners are gone with it.
  void page_load_started(WebviewId webview);
  // The web view's page died (its process ended or stopped responding) and waits to be brought
  // back: until a new page loads and listens, no listener of it can take an event.
  void page_died(WebviewId webview);
  // Any thread. The page file for a request path ("/index.html"), or nothing when it is missing.
  std::optional<PageResponse> page_file(std::string_view path) const;
  // Any thread. Whether the web view may navigate to `url`: only within the app's own origin.
  bool allows_navigation(std::string_view url) const;

 private:
  // The shell's own classes call the hooks; nothing else does.
  friend class App;
  friend class Window;
  friend class detail::AppCore;
  detail::AppCore* core_ = nullptr;
};

}  // namespace shell
