#pragma once

// The Windows backend's Win32 half: the windows, the message loop, the notification-area icon,
// monitors and the pointer. The web view filling each window is a WebHost (web_host.hpp), made by
// the factory the backend is given.
//
// Pixels. The program declares per-monitor DPI awareness (v2) in its manifest, so every position
// and size Win32 reports or takes is in physical pixels, as the shell's types are: nothing is
// converted here. A monitor's scale factor is its DPI / 96.

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/backend.hpp"
#include "web_host.hpp"

namespace shell::win {

class Tray;

// How the backend's notification-area icons reach the shell: Shell_NotifyIconW (notify.cpp, a file
// of its own, so that a test build of the program can put an observer in its place).
BOOL notify_icon(DWORD message, NOTIFYICONDATAW* data);

class WinBackend : public Backend {
 public:
  explicit WinBackend(std::unique_ptr<WebHostFactory> web);
  ~WinBackend() override;

 protected:
  Result<void> init_impl(const Context& context) override;
  std::string app_origin_impl() const override;
  int run_impl(Task on_started) override;
  void quit_impl(int code) override;
  bool is_main_thread_impl() const override;
  Result<void> post_impl(Task task) override;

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
  void shutdown_impl() override;

 private:
  struct Window {
    WinBackend* owner = nullptr;
    WindowId id = 0;
    WebviewId webview = 0;
    HWND hwnd = nullptr;
    bool focusable = true;        // the definition's: a window that never takes the focus stays so
    bool ignores_cursor = false;  // click-through now
    bool was_click_through = false;  // made click-through at some time
    bool covers_work_area = false;   // lies exactly over its monitor's work area
    HWND before_input = nullptr;     // the window in front when this one began to take input
    std::unique_ptr<WebHost> web;
  };

  Result<Window*> find(WindowId id);
  void apply_click_through(Window& w, bool ignore);
  void click_through_again(WindowId id);
  void drop_pending_tasks();
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK dispatch_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  std::unique_ptr<WebHostFactory> web_;
  std::string program_;  // the program's name, as it says things on standard error
  DWORD main_thread_ = 0;
  HWND dispatch_ = nullptr;  // message-only window that runs posted tasks
  std::mutex post_mutex_;    // orders a post against the loop's end
  bool accepting_ = true;    // under post_mutex_
  int exit_code_ = 0;
  bool running_ = false;
  bool quitting_ = false;  // quit_impl was called: the loop takes no further message
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  std::map<std::string, std::unique_ptr<Tray>> trays_;
};

}  // namespace shell::win
