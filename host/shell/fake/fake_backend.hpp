#pragma once

// An in-memory backend for tests: scripted monitors, pointer, scale factors and failures; a
// recording of every hook call in order with the thread it ran on; a fake page in each web view
// that listens and invokes through the bridge protocol of bridge.js; a clock whose sleeps a test
// releases one by one. Its event loop is a queue of posted tasks run on the thread that calls
// run_impl.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "shell/types.hpp"

namespace shell::fake {

using namespace std::chrono_literals;

// One hook call as the fake saw it.
struct Op {
  std::string name;    // the hook's name without "_impl": "set_position", "eval", ...
  std::string target;  // the window's label, or the tray's id; empty for app-wide calls
  std::string args;    // "0,0" (position), "1920x1008" (size), "true", the script of an eval
  bool on_main = false;
  std::thread::id thread;
};

// The shell's sleeps. In manual mode a sleep blocks until the test releases it, so a loop that
// sleeps once per pass can be stepped pass by pass; in real mode it sleeps.
class Clock {
 public:
  enum class Mode { manual, real };
  explicit Clock(Mode mode) : mode_(mode) {}

  void sleep(std::chrono::milliseconds duration);

  // Releases one sleeper `passes` times in turn, each time waiting until it has done its pass
  // and is asleep again. False when no sleeper turned up within the timeout.
  bool step(unsigned passes = 1, std::chrono::milliseconds timeout = 5s);
  // Waits until some thread sleeps.
  bool wait_for_sleeper(std::chrono::milliseconds timeout = 5s);
  std::vector<std::chrono::milliseconds> sleeps() const;

 private:
  Mode mode_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::chrono::milliseconds> sleeps_;
  unsigned asleep_ = 0;
  unsigned released_ = 0;
};

// A received event, as the page's bridge handed it to one handler.
struct Delivery {
  std::string event;
  std::uint32_t handler = 0;
  std::string payload;  // the JSON text exactly as the shell wrote it
};

// The answer to one call: resolved with JSON text, or rejected with a message.
struct Answer {
  bool resolved = false;
  std::string text;
  bool settled_on_main = false;  // the shell settled it on the main thread
};

class FakeBackend;

// The page shown in one web view. Its calls go through the backend's main loop exactly as the
// real bridge's messages do; call them from a thread other than the main thread.
class FakePage {
 public:
  // Registers a handler for the event through the built-in command "plugin:event|listen"; the
  // answer is the shell's (the handler's number when resolved).
  Answer listen(const std::string& event);
  Answer invoke(const std::string& command, const std::string& args_json = "{}");
  Answer invoke_bytes(const std::string& command, const std::vector<std::uint8_t>& bytes);
  // Sends a message text as it stands (for malformed messages).
  Answer post(const std::string& message);

  std::vector<Delivery> deliveries() const;
  std::vector<Delivery> deliveries(const std::string& event) const;
  void clear_deliveries();

  // Loads another address in the web view: the old page's handlers are gone.
  void navigate(const std::string& url);
  // The page's process dies: its handlers are gone with it, and until a new page loads
  // (navigate) nothing in the web view listens.
  void die();
  std::string url() const;

 private:
  friend class FakeBackend;
  FakePage(FakeBackend& backend, WebviewId webview, std::string url)
      : backend_(backend), webview_(webview), url_(std::move(url)) {}
  void receive(const std::string& script);  // an eval'd script (main thread)

  FakeBackend& backend_;
  WebviewId webview_;
  mutable std::mutex mu_;
  std::string url_;
  std::uint32_t next_handler_ = 1;
  std::map<std::uint32_t, std::string> handlers_;  // handler number -> event
  std::vector<Delivery> deliveries_;
};

struct FakeWindow {
  WindowId id = 0;
  WebviewId webview = 0;
  std::string label;
  PhysicalPosition<std::int32_t> position{0, 0};        // the outer corner
  PhysicalPosition<std::int32_t> content_offset{0, 0};  // of the content from that corner
  PhysicalSize size{800, 600};
  double scale_factor = 1.0;
  bool visible = false;
  bool focused = false;
  bool ignore_cursor_events = false;
  bool on_all_workspaces = false;
  bool alive = true;
};

struct FakeTray {
  TrayRequest request;
  bool shown = true;  // until the application takes it away at its end
};

class FakeBackend final : public Backend {
 public:
  explicit FakeBackend(Clock::Mode clock = Clock::Mode::manual);
  ~FakeBackend() override;

  // ---- script (any thread) ---------------------------------------------------------------------
  // Monitors; `primary` indexes the list (none: the system names no primary). The window's
  // current monitor is `current` when set, else the primary.
  void set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary,
                    std::optional<std::size_t> current = std::nullopt);
  void set_pointer(double x, double y);
  void set_scale_factor(double scale);  // of every window, present and future
  void set_window_position(const std::string& label, PhysicalPosition<std::int32_t> position);
  // A frame that a window manager put around the window: its content (inner position) lies this
  // far right of and below the frame's corner (outer position), which stays where it is.
  void set_window_frame(const std::string& label, PhysicalPosition<std::int32_t> content_offset);
  // Hook `name` (as in Op::name) fails from now on, with `message`; succeed() ends that.
  void fail(const std::string& name, const std::string& message = "");
  void succeed(const std::string& name);

  // ---- observe (any thread) ----------------------------------------------------------------------
  std::vector<Op> ops() const;
  std::vector<Op> ops(const std::string& name) const;
  void clear_ops();
  // Also hands every hook call to `watcher` as it is recorded (on the calling thread, in order,
  // under the fake's lock: it must not call the fake): for a child process whose recording dies
  // with it at a start-up stop.
  void watch(std::function<void(const Op&)> watcher);
  std::optional<FakeWindow> window(const std::string& label) const;
  std::vector<FakeTray> trays() const;
  FakePage& page(const std::string& label);
  Clock& clock() noexcept { return clock_; }
  bool is_main_thread() const { return is_main_thread_impl(); }

  // ---- act as the system and the user (from a thread other than the main one) ---------------------
  // Runs fn on the main thread and waits for it. False when the loop did not run it.
  bool run_on_main(std::function<void()> fn, std::chrono::milliseconds timeout = 5s);
  // Waits until every task posted so far has run.
  bool barrier(std::chrono::milliseconds timeout = 5s);
  // The user chooses an item of a tray icon's menu (it must be in that menu).
  bool choose_menu_item(const std::string& tray_id, const std::string& item_id);
  // The system's close command on the window.
  bool request_close(const std::string& label);
  // The window and its web view vanish.
  bool destroy_window(const std::string& label);
  // What the web view would get for a page-file request, and whether it may navigate to a URL.
  std::optional<PageResponse> serve(const std::string& path) const { return page_file(path); }
  bool navigation_allowed(const std::string& url) const { return allows_navigation(url); }
  // Waits until the loop has started and on_started has returned.
  bool wait_started(std::chrono::milliseconds timeout = 5s);
  bool running() const;
  // Tasks posted and not yet run.
  std::size_t pending() const;
  // Runs `driver` on a thread of its own once the loop has started and the start-up (windows and
  // setup step) is done: a scripted user for whole-program runs.
  void drive(std::function<void(FakeBackend&)> driver);

 protected:
  Result<void> init_impl(const Context& context) override;
  std::string app_origin_impl() const override;
  int run_impl(Task on_started) override;
  void quit_impl(int code) override;
  bool is_main_thread_impl() const override;
  Result<void> post_impl(Task task) override;
  void sleep_impl(std::chrono::milliseconds duration) override;

  Result<void> create_window_impl(const WindowRequest& request) override;
  Result<void> set_position_impl(WindowId window, PhysicalPosition<std::int32_t> position) override;
  Result<void> set_size_impl(WindowId window, PhysicalSize size) override;
  Result<void> set_ignore_cursor_events_impl(WindowId window, bool ignore) override;
  Result<void> set_visible_on_all_workspaces_impl(WindowId window, bool visible) override;
  Result<void> show_impl(WindowId window) override;
  Result<void> set_focus_impl(WindowId window) override;
  Result<PhysicalPosition<std::int32_t>> outer_position_impl(WindowId window) override;
  Result<PhysicalPosition<std::int32_t>> inner_position_impl(WindowId window) override;
  Result<PhysicalSize> outer_size_impl(WindowId window) override;
  Result<PhysicalSize> inner_size_impl(WindowId window) override;
  Result<double> scale_factor_impl(WindowId window) override;
  Result<WindowState> window_state_impl(WindowId window) override;
  Result<Theme> theme_impl(WindowId window) override;
  Result<std::optional<Monitor>> primary_monitor_impl() override;
  Result<std::optional<Monitor>> current_monitor_impl(WindowId window) override;
  Result<std::vector<Monitor>> available_monitors_impl() override;
  Result<PhysicalPosition<double>> cursor_position_impl() override;
  Result<void> eval_impl(WebviewId webview, const std::string& script) override;
  Result<void> create_tray_impl(const TrayRequest& request) override;
  // Records "shutdown"; every icon is taken away and every window closed.
  void shutdown_impl() override;

 private:
  friend class FakePage;
  // Records the call; returns its scripted failure, if any.
  std::optional<Error> record(const std::string& name, const std::string& target,
                              const std::string& args);
  FakeWindow* find_window(WindowId id);  // under mu_
  std::string label_of(WindowId id) const;
  Answer send(WebviewId webview, const std::string& url, const std::string& message);

  Clock clock_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  bool accepting_ = true;  // until the loop has ended
  bool quit_ = false;
  bool started_ = false;
  bool running_ = false;
  int exit_code_ = 0;
  std::thread::id main_thread_;

  std::vector<Op> ops_;
  std::function<void(const Op&)> watcher_;
  std::map<std::string, std::string> failures_;
  std::vector<Monitor> monitors_;
  std::optional<std::size_t> primary_;
  std::optional<std::size_t> current_;
  PhysicalPosition<double> pointer_{0, 0};
  double scale_ = 1.0;
  std::vector<FakeWindow> windows_;
  std::map<WebviewId, std::unique_ptr<FakePage>> pages_;
  std::vector<FakeTray> trays_;
  std::function<void(FakeBackend&)> driver_;
};

// Writes every hook call of `backend` to standard output as it is made, one line each: the name,
// then a blank and the arguments when there are any ("set_size 1920x1040").
void trace_ops(FakeBackend& backend);

// A monitor with its work area, for scripts.
Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                std::int32_t work_x, std::int32_t work_y, std::uint32_t work_width,
                std::uint32_t work_height, double scale = 1.0);

}  // namespace shell::fake
