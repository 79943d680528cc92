#pragma once

// The shell's shared state behind the App, Window and Invocation handles: the backend, the record,
// the registries of windows, event listeners and tray icons, and the main-thread dispatch.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "shell/context.hpp"
#include "shell/result.hpp"

namespace shell::detail {

// A window the shell created, with its one web view (window and web view share the label). The
// entry stays after the window is gone, so a late message from its page can still be named.
struct WindowEntry {
  WindowId window = 0;
  WebviewId webview = 0;
  std::string label;
  const WindowConfig* config = nullptr;
  bool alive = true;
};

struct Listener {
  WebviewId webview;
  std::uint32_t handler;  // the page's own number for its handler
  std::string event;
};

// One page call's answer, settled exactly once and always on the main thread. Destroyed unsettled
// it rejects, so the page's promise never hangs.
class ReplyState {
 public:
  ReplyState(AppCore& core, std::unique_ptr<ReplySink> sink, std::string command)
      : core_(core), sink_(std::move(sink)), command_(std::move(command)) {}
  ~ReplyState();
  ReplyState(const ReplyState&) = delete;
  ReplyState& operator=(const ReplyState&) = delete;

  void resolve(std::string json) { settle(true, std::move(json)); }
  void reject(std::string message) { settle(false, std::move(message)); }
  bool settled() const noexcept { return settled_.load(); }

 private:
  void settle(bool ok, std::string text);
  AppCore& core_;
  std::unique_ptr<ReplySink> sink_;
  std::string command_;
  std::atomic<bool> settled_{false};
};

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(Builder builder, Context context, std::unique_ptr<Backend> backend);
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  Result<void> init();
  int run();

  Backend& backend() noexcept { return *backend_; }
  const Context& context() const noexcept { return context_; }
  App app() { return App(shared_from_this()); }
  bool on_main_thread() const { return backend_->is_main_thread_impl(); }
  Result<void> post(Task task) { return backend_->post_impl(std::move(task)); }

  // ---- dispatch ---------------------------------------------------------------------------------

  // Runs f (returning a Result) on the main thread and gives its answer: at once when called
  // there, else posted, with the calling thread waiting.
  template <class F>
  std::invoke_result_t<F&> query(F f) {
    using R = std::invoke_result_t<F&>;
    if (on_main_thread()) return f();
    std::promise<R> promise;
    std::future<R> answer = promise.get_future();
    Result<void> posted = backend_->post_impl(Task(
        [f = std::move(f), promise = std::move(promise)]() mutable { promise.set_value(f()); }));
    if (!posted) return R(posted.error());
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return R(
          make_error(Error::Code::loop_gone, "the main thread dropped the request unanswered"));
    }
  }

  // Runs f on the main thread: at once when called there (its result returned), else posted (the
  // post's result returned; f's own result is dropped, nobody waits for it).
  template <class F>
  Result<void> change(F f) {
    if (on_main_thread()) return f();
    return backend_->post_impl(Task([f = std::move(f)]() mutable { (void)f(); }));
  }

  template <class F>
  std::invoke_result_t<F&, Backend&> window_query(WindowId id, const std::string& label, F f) {
    return query(
        [this, id, label, f = std::move(f)]() mutable -> std::invoke_result_t<F&, Backend&> {
          if (!window_alive(id)) return window_gone(label);
          return f(*backend_);
        });
  }
  template <class F>
  Result<void> window_change(WindowId id, const std::string& label, F f) {
    return change([this, id, label, f = std::move(f)]() mutable -> Result<void> {
      if (!window_alive(id)) return window_gone(label);
      return f(*backend_);
    });
  }
  static Error window_gone(const std::string& label);

  // ---- windows ------------------------------------------------------------------------------------

  std::optional<Window> webview_window(std::string_view label);
  std::optional<WindowEntry> entry_of_window(WindowId window) const;
  std::optional<WindowEntry> entry_of_webview(WebviewId webview) const;
  std::vector<WindowEntry> live_windows() const;
  bool window_alive(WindowId window) const;
  Window make_window(const WindowEntry& entry) {
    return Window(shared_from_this(), entry.window, entry.label);
  }

  // ---- events ---------------------------------------------------------------------------------------

  // Hands the event to the listeners of `event` in the web views that `target` accepts (all when
  // it is empty); the number of listeners whose web view took it.
  Result<std::size_t> deliver(std::string_view event, const std::string& payload_json,
                              const std::function<bool(const WindowEntry&)>& target = {});
  void add_listener(WebviewId webview, std::uint32_t handler, std::string event);
  void remove_listener(WebviewId webview, std::uint32_t handler);

  // ---- menus, exit ----------------------------------------------------------------------------------

  Result<void> create_tray(TrayRequest request, MenuHandler handler);
  void exit(int code);

  // ---- what the backend reports ---------------------------------------------------------------------

  void on_page_message(WebviewId webview, std::string_view page_url, std::string_view message,
                       std::unique_ptr<ReplySink> sink);
  void on_menu_event(std::string_view tray_id, std::string_view item_id);
  void on_close_requested(WindowId window);
  void on_window_destroyed(WindowId window);
  void on_page_load_started(WebviewId webview);
  void on_page_died(WebviewId webview);
  std::optional<PageResponse> page_file(std::string_view path) const;
  bool is_own_origin(std::string_view url) const;

 private:
  void start();
  void forget_listeners(WebviewId webview);
  Result<void> create_window(const WindowConfig& config);

  Builder hooks_;
  Context context_;
  std::string origin_;
  mutable std::mutex mu_;  // guards the three registries
  std::vector<WindowEntry> windows_;
  std::vector<Listener> listeners_;
  std::vector<std::pair<std::string, MenuHandler>> trays_;
  std::uint64_t next_id_ = 1;
  std::unique_ptr<Backend> backend_;  // last: destroyed first, before anything its calls reach
};

}  // namespace shell::detail

namespace shell {
struct Invocation::Data {
  std::shared_ptr<detail::AppCore> core;  // first: outlives the reply below
  std::string command;
  WebviewId webview = 0;
  std::string webview_label;
  WindowId window = 0;
  Json args;                                       // the argument object (when no bytes)
  std::optional<std::vector<std::uint8_t>> bytes;  // a raw payload instead of arguments
  bool too_deep = false;                           // the message nested deeper than the shell reads
  std::shared_ptr<detail::ReplyState> reply;
};
}  // namespace shell

namespace shell::detail {

// The shell's built-in commands ("plugin:GROUP|NAME"), called after the permission check.
class Builtins {
 public:
  static void run(AppCore& core, Invocation invocation);
};

// How deep a page's message may nest its containers, the message object itself counting as the
// first level; anything deeper makes every argument of the call a refusal.
inline constexpr int kMaxMessageDepth = 128;

// The script that hands one event to the listed handlers of a page's bridge.
std::string delivery_script(std::string_view event, const std::vector<std::uint32_t>& handlers,
                            const std::string& payload_json);

// Whether `url` lies within `origin` ("scheme://host"): the origin itself, then the end or one of
// "/", "?", "#".
bool url_has_origin(std::string_view url, std::string_view origin);

}  // namespace shell::detail
