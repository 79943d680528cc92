#pragma once

// The shell as the host uses it: the builder with its two hooks, the running application and its
// windows, command invocations, menus and the notification-area icon.
//
// Threads. Every window operation runs on the main thread. Called on the main thread it runs at
// once, inline. Called on any other thread it is posted to the main thread's event loop, where
// posted operations run in the order they were posted: a query then waits for the main thread's
// answer, a change returns as soon as it is posted (its own outcome is then nobody's to see, and
// a failed post is the error it returns).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/backend.hpp"
#include "shell/context.hpp"
#include "shell/icon.hpp"
#include "shell/json.hpp"
#include "shell/result.hpp"
#include "shell/types.hpp"

namespace shell {

namespace detail {
class AppCore;
class ReplyState;
}  // namespace detail

class App;
class Invocation;

// The host's hooks are plain functions: they cannot capture state.
using CommandHandler = bool (*)(Invocation invocation);
using SetupHook = Result<void> (*)(App& app);
using MenuHandler = void (*)(const App& app, std::string id);

// A window that holds a web view, by label. A handle: copies refer to the same window, and every
// operation fails with Error::Code::window_gone once the window no longer exists.
class Window {
 public:
  const std::string& label() const noexcept { return label_; }
  App app() const;

  Result<void> set_position(PhysicalPosition<std::int32_t> position) const;
  Result<void> set_size(PhysicalSize size) const;
  Result<void> set_ignore_cursor_events(bool ignore) const;
  Result<void> set_visible_on_all_workspaces(bool visible) const;
  Result<void> show() const;
  Result<void> set_focus() const;

  Result<PhysicalPosition<std::int32_t>> outer_position() const;
  Result<PhysicalPosition<std::int32_t>> inner_position() const;
  Result<PhysicalSize> outer_size() const;
  Result<PhysicalSize> inner_size() const;
  Result<double> scale_factor() const;
  Result<WindowState> state() const;
  Result<Theme> theme() const;
  Result<std::optional<Monitor>> primary_monitor() const;
  Result<std::optional<Monitor>> current_monitor() const;

 private:
  friend class detail::AppCore;
  Window(std::shared_ptr<detail::AppCore> core, WindowId id, std::string label)
      : core_(std::move(core)), id_(id), label_(std::move(label)) {}
  std::shared_ptr<detail::AppCore> core_;
  WindowId id_;
  std::string label_;
};

// The running application. A handle: copies refer to the same application.
class App {
 public:
  // The window labelled `label` with its web view; none when there is no such window.
  std::optional<Window> get_webview_window(std::string_view label) const;

  // Sends the event to every listener of that name in every web view, with `payload` serialised
  // on the calling thread; from another thread it waits until the main thread has handed the
  // event to the web views. Gives the number of listeners it reached: those the current page of
  // a web view registered, whose web view took the event. Fails for a name that is_event_name
  // refuses and when a web view did not take it; having no listener at all is no failure (0).
  Result<std::size_t> emit(std::string_view event, const Json& payload) const;

  Result<PhysicalPosition<double>> cursor_position() const;
  Result<std::optional<Monitor>> primary_monitor() const;
  Result<std::vector<Monitor>> available_monitors() const;

  // The record's default window icon, when it has one.
  const std::optional<Image>& default_window_icon() const noexcept;

  // Ends the event loop and then the process with `code` (see run_application). From another
  // thread the request is posted; when the loop can no longer take it, the process ends at once
  // with the same code.
  void exit(int code) const;

  // Blocks the calling thread for at least `duration`, on the shell's clock (which a test
  // backend controls).
  void sleep_for(std::chrono::milliseconds duration) const;

 private:
  friend class detail::AppCore;
  friend class Application;
  friend class Window;
  friend class TrayIconBuilder;
  explicit App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::AppCore> core_;
};

// One command call from a page, owned by whoever handles it. Destroying it unanswered answers the
// page with a rejection, so a call is always settled.
class Invocation {
 public:
  Invocation(Invocation&&) noexcept;
  Invocation& operator=(Invocation&&) noexcept;
  ~Invocation();

  const std::string& command() const noexcept;
  const std::string& webview_label() const noexcept;

  // The calling web view's window. Rejection text when the web view's window is no web-view
  // window (it no longer exists): "current webview is not a WebviewWindow".
  Result<Window> window() const;

  // The member `key` of the JSON argument object read as T (bool, std::string, double,
  // std::uint32_t, Json). The error message is the rejection text: "invalid args `KEY` for
  // command `NAME`: " and the cause (a missing member, a bytes payload, a value of another type).
  template <class T>
  Result<T> arg(std::string_view key) const;
  // As arg, but a missing member or null gives nothing.
  template <class T>
  Result<std::optional<T>> optional_arg(std::string_view key) const;

  void resolve(const Json& value);
  void reject(const std::string& message);

 private:
  friend class detail::AppCore;
  struct Data;
  explicit Invocation(std::unique_ptr<Data> data);
  std::unique_ptr<Data> d_;
};

class MenuItem {
 public:
  // An enabled command item without accelerator, reporting `id` when chosen.
  static MenuItem with_id(std::string id, std::string text);
  static MenuItem separator();
  const MenuEntry& entry() const noexcept { return entry_; }

 private:
  explicit MenuItem(MenuEntry entry) : entry_(std::move(entry)) {}
  MenuEntry entry_;
};

// A menu owns copies of its items; the caller's items may go as soon as it is made.
class Menu {
 public:
  static Menu with_items(const std::vector<MenuItem>& items);
  const std::vector<MenuEntry>& entries() const noexcept { return entries_; }

 private:
  std::vector<MenuEntry> entries_;
};

// The handle of a registered notification-area icon. The shell keeps the icon for the life of
// the application whether or not the handle is kept.
class TrayIcon {
 public:
  const std::string& id() const noexcept { return id_; }

 private:
  friend class TrayIconBuilder;
  explicit TrayIcon(std::string id) : id_(std::move(id)) {}
  std::string id_;
};

class TrayIconBuilder {
 public:
  explicit TrayIconBuilder(std::string id) { request_.id = std::move(id); }
  TrayIconBuilder& icon(Image image);
  TrayIconBuilder& tooltip(std::string text);
  TrayIconBuilder& menu(Menu menu);
  // Called on the main thread with the chosen item's id.
  TrayIconBuilder& on_menu_event(MenuHandler handler);
  Result<TrayIcon> build(const App& app) const;

 private:
  TrayRequest request_;
  MenuHandler handler_ = nullptr;
};

class Builder {
 public:
  // The defaults: a command handler that knows no command, a setup step that does nothing.
  Builder();
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);

 private:
  friend class detail::AppCore;
  CommandHandler handler_;
  SetupHook setup_;
};

// An application built on a backend, not yet running.
class Application {
 public:
  // Fails with the backend's error when the platform cannot be prepared.
  static Result<Application> build(Builder builder, Context context,
                                   std::unique_ptr<Backend> backend);

  // Runs the event loop on the calling thread until an exit request and returns its code. When
  // the loop starts it creates the record's windows, then calls the setup step; a failure of
  // either stops start-up (stop.hpp) with one line naming it. Once the loop has ended, the
  // notification-area icons, the windows and their web views are taken away before it returns.
  int run();
  App handle() const;

 private:
  explicit Application(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::AppCore> core_;
};

// The backend of this build of the program (GTK, fake, ...): each backend library defines it.
std::unique_ptr<Backend> make_platform_backend();

// Builds the application on `backend` and runs it on the calling thread. Returns an error only
// when the application cannot be built; once running, it ends the process itself with the exit
// request's code, after the icons and windows are gone (Application::run) and the standard streams
// flushed, without running destructors: threads still running, like the host's relay, keep the
// application's state they hold and never see the process half torn down.
Result<void> run_application(Builder builder, Context context, std::unique_ptr<Backend> backend);

// The same on the platform backend. Inline, so that the reference to the backend library comes
// from the program's own code and a static link finds it whatever the order of the libraries.
inline Result<void> run_application(Builder builder, Context context) {
  return run_application(builder, std::move(context), make_platform_backend());
}

}  // namespace shell
