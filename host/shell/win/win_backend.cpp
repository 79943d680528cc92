#include "win_backend.hpp"

#include <shellscalingapi.h>

#include <cmath>
#include <cstdio>
#include <utility>

#include "shell/stop.hpp"
#include "text.hpp"
#include "tray.hpp"

namespace shell::win {
namespace {

constexpr wchar_t kWindowClass[] = L"mirelo-window";
constexpr wchar_t kDispatchClass[] = L"mirelo-dispatch";
// A posted task: lparam holds a Task* that the receiver owns.
constexpr UINT kTaskMessage = WM_APP + 2;

Error gone(WindowId id) {
  return make_error(Error::Code::window_gone, "window " + std::to_string(id) + " no longer exists");
}

Error failed(const char* what) {
  return make_error(Error::Code::platform,
                    std::string(what) + ": " + system_message(GetLastError()));
}

// Flags of every move and resize the shell asks for: neither activates the window nor changes
// its place in the stacking order.
constexpr UINT kQuietMove = SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE;

// The work area of the monitor nearest `rect`.
std::optional<RECT> work_area_near(const RECT& rect) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info))
    return std::nullopt;
  return info.rcWork;
}

bool covers_work_area(HWND hwnd) {
  RECT r{};
  if (!GetWindowRect(hwnd, &r)) return false;
  const std::optional<RECT> work = work_area_near(r);
  return work && EqualRect(&r, &*work);
}

Result<void> register_class(const wchar_t* name, WNDPROC proc, HICON icon) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(instance, name, &wc)) return {};
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.lpszClassName = name;
  wc.hIcon = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // No background brush: what is not drawn stays transparent instead of being painted over.
  if (!RegisterClassExW(&wc)) return failed("cannot register a window class");
  return {};
}

}  // namespace

WinBackend::WinBackend(std::unique_ptr<WebHostFactory> web)
    : web_(std::move(web)), main_thread_(GetCurrentThreadId()) {}

WinBackend::~WinBackend() {
  shutdown_impl();
  if (dispatch_) {
    drop_pending_tasks();
    DestroyWindow(dispatch_);
  }
}

Result<void> WinBackend::init_impl(const Context& context) {
  main_thread_ = GetCurrentThreadId();
  program_ = context.package_info.package_name;
  HICON icon =
      context.default_window_icon ? icon_from_image(*context.default_window_icon) : nullptr;
  if (!icon) icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  if (auto r = register_class(kWindowClass, window_proc, icon); !r) return r;
  if (auto r = register_class(kDispatchClass, dispatch_proc, nullptr); !r) return r;
  dispatch_ = CreateWindowExW(0, kDispatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!dispatch_) return failed("cannot create the dispatch window");
  return web_->init(context);
}

std::string WinBackend::app_origin_impl() const { return web_->app_origin(); }

void WinBackend::shutdown_impl() {
  // The icon first: the notification area keeps an icon that was never deleted until the pointer
  // passes over it. Then each web view is closed before its window goes.
  trays_.clear();
  while (!windows_.empty()) {
    auto it = windows_.begin();
    std::unique_ptr<Window> w = std::move(it->second);
    windows_.erase(it);
    w->web.reset();
    SetWindowLongPtrW(w->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(w->hwnd);
  }
}

int WinBackend::run_impl(Task on_started) {
  if (on_started) {
    Result<void> posted = post_impl(std::move(on_started));
    if (!posted) return exit_code_;
  }
  running_ = true;
  MSG msg;
  // WM_QUIT comes only once the queue is otherwise empty, so the loop also stops at the flag:
  // the loop ends at the quit, as on the other platforms, and not after every task queued
  // before it has run.
  while (!quitting_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  running_ = false;
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    accepting_ = false;
  }
  drop_pending_tasks();
  return exit_code_;
}

void WinBackend::quit_impl(int code) {
  exit_code_ = code;
  quitting_ = true;
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    accepting_ = false;
  }
  // Also ends a modal loop (an open menu) that the call came from.
  if (running_) PostQuitMessage(code);
}

bool WinBackend::is_main_thread_impl() const { return GetCurrentThreadId() == main_thread_; }

Result<void> WinBackend::post_impl(Task task) {
  std::lock_guard<std::mutex> lock(post_mutex_);
  if (!accepting_ || !dispatch_)
    return make_error(Error::Code::loop_gone, "the event loop has ended");
  // Posted messages of one thread arrive in the order posted, so tasks run in that order.
  auto owned = std::make_unique<Task>(std::move(task));
  if (!PostMessageW(dispatch_, kTaskMessage, 0, reinterpret_cast<LPARAM>(owned.get())))
    return make_error(Error::Code::loop_gone,
                      "the event loop cannot take the task: " + system_message(GetLastError()));
  owned.release();
  return {};
}

void WinBackend::drop_pending_tasks() {
  // Tasks still queued when the loop ends are freed unrun; a caller waiting on one sees it broken.
  MSG msg;
  while (PeekMessageW(&msg, dispatch_, kTaskMessage, kTaskMessage, PM_REMOVE))
    delete reinterpret_cast<Task*>(msg.lParam);
}

LRESULT CALLBACK WinBackend::dispatch_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kTaskMessage) {
    std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
    (*task)();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// ---- windows ----------------------------------------------------------------------------------

Result<WinBackend::Window*> WinBackend::find(WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return gone(id);
  return it->second.get();
}

Result<void> WinBackend::create_window_impl(const WindowRequest& request) {
  const WindowConfig& config = *request.config;
  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.owner = this;
  w.id = request.window;
  w.webview = request.webview;
  w.focusable = config.focusable;

  DWORD style = config.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  if (!config.resizable) style &= ~DWORD{WS_THICKFRAME | WS_MAXIMIZEBOX};
  if (!config.minimizable) style &= ~DWORD{WS_MINIMIZEBOX};
  DWORD ex_style = 0;
  if (config.alwaysOnTop) ex_style |= WS_EX_TOPMOST;
  // A tool window has no taskbar button and no entry in the task switcher.
  if (config.skipTaskbar) ex_style |= WS_EX_TOOLWINDOW;
  if (!config.focus || !config.focusable) ex_style |= WS_EX_NOACTIVATE;
  // A transparent window is layered at full opacity (the layered style is what click-through,
  // WS_EX_TRANSPARENT, needs) and has no redirection bitmap: what shows is only what its web view
  // composes into it (visual hosting), transparent where the page is. Both are creation styles.
  if (config.transparent) ex_style |= WS_EX_LAYERED | WS_EX_NOREDIRECTIONBITMAP;

  // The definition's size is in logical pixels: at the scale of the monitor the window opens on.
  const POINT origin{config.x ? static_cast<LONG>(*config.x) : 0,
                     config.y ? static_cast<LONG>(*config.y) : 0};
  UINT dpi = 96;
  GetDpiForMonitor(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), MDT_EFFECTIVE_DPI, &dpi,
                   &dpi);
  const double scale = dpi / 96.0;
  const int width = static_cast<int>(std::lround(config.width * scale));
  const int height = static_cast<int>(std::lround(config.height * scale));
  int x = config.x ? static_cast<int>(std::lround(*config.x * scale)) : CW_USEDEFAULT;
  int y = config.y ? static_cast<int>(std::lround(*config.y * scale)) : CW_USEDEFAULT;
  if (!(config.x && config.y) && config.center) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info);
    x = info.rcWork.left + (info.rcWork.right - info.rcWork.left - width) / 2;
    y = info.rcWork.top + (info.rcWork.bottom - info.rcWork.top - height) / 2;
  }
  // A popup has no default place of its own.
  if (!config.decorations && x == CW_USEDEFAULT) x = y = 0;

  w.hwnd = CreateWindowExW(ex_style, kWindowClass, to_utf16(config.title).c_str(), style, x, y,
                           width, height, nullptr, nullptr, GetModuleHandleW(nullptr), &w);
  if (!w.hwnd) return make_error(Error::Code::platform, system_message(GetLastError()));
  if (config.transparent) SetLayeredWindowAttributes(w.hwnd, 0, 255, LWA_ALPHA);
  if (!config.closable)
    EnableMenuItem(GetSystemMenu(w.hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);

  WebHostEvents events;
  const WebviewId webview = w.webview;
  const WindowId id = w.id;
  events.message = [this, webview](std::string_view url, std::string_view message,
                                   std::unique_ptr<ReplySink> reply) {
    page_message(webview, url, message, std::move(reply));
  };
  events.load_started = [this, webview, id] {
    click_through_again(id);
    page_load_started(webview);
  };
  events.page_failed = [this, webview, id] {
    click_through_again(id);
    page_died(webview);
  };
  events.page_stalled = [this, id] { click_through_again(id); };
  events.say = [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  };
  events.give_up = [](const std::string& line) { stop(line); };
  events.page_file = [this](std::string_view path) { return page_file(path); };
  events.allows_navigation = [this](std::string_view url) { return allows_navigation(url); };

  windows_.emplace(w.id, std::move(owned));
  auto web = web_->create(WebHostRequest{w.hwnd, &config, request.url}, std::move(events));
  if (!web) {
    const HWND hwnd = w.hwnd;
    windows_.erase(id);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    return web.error();
  }
  w.web = std::move(*web);
  RECT client{};
  GetClientRect(w.hwnd, &client);
  w.web->resize(client.right, client.bottom);
  if (config.visible)
    ShowWindow(w.hwnd, (ex_style & WS_EX_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
  return {};
}

LRESULT CALLBACK WinBackend::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        hwnd, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!w) return DefWindowProcW(hwnd, message, wparam, lparam);
  LRESULT result = 0;
  if (w->web && w->web->handle_message(message, wparam, lparam, result)) return result;
  switch (message) {
    case WM_SIZE:
      if (w->web) w->web->resize(LOWORD(lparam), HIWORD(lparam));
      return 0;
    case WM_WINDOWPOSCHANGED:
      // Noted here, for a scale change: by then the taskbar may have changed the work area.
      w->covers_work_area = covers_work_area(hwnd);
      break;  // the default handling sends WM_SIZE and WM_MOVE
    case WM_DPICHANGED: {
      // The system suggests the rectangle that keeps the window's logical size at the new scale.
      // A window over the work area (the program sizes it in physical pixels) would then be half
      // as large again, or a third smaller, until the program's next refit: it is fitted to the
      // work area at once instead.
      RECT r = *reinterpret_cast<const RECT*>(lparam);
      if (w->covers_work_area) {
        if (const std::optional<RECT> work = work_area_near(r)) r = *work;
      }
      SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, kQuietMove);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      // A window that never takes the focus is not activated by a click either.
      if (!w->focusable) return MA_NOACTIVATE;
      break;
    case WM_CLOSE:
      // The system's close command is the shell's to answer; the window stays until it decides.
      w->owner->close_requested(w->id);
      return 0;
    case WM_DESTROY: {
      WinBackend* owner = w->owner;
      const WindowId id = w->id;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      owner->windows_.erase(id);
      owner->window_destroyed(id);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

Result<void> WinBackend::set_position_impl(WindowId id, PhysicalPosition<std::int32_t> p) {
  auto w = find(id);
  if (!w) return w.error();
  if (!SetWindowPos((*w)->hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | kQuietMove))
    return failed("cannot move the window");
  return {};
}

Result<void> WinBackend::set_size_impl(WindowId id, PhysicalSize size) {
  auto w = find(id);
  if (!w) return w.error();
  if (!SetWindowPos((*w)->hwnd, nullptr, 0, 0, static_cast<int>(size.width),
                    static_cast<int>(size.height), SWP_NOMOVE | kQuietMove))
    return failed("cannot resize the window");
  return {};
}

void WinBackend::apply_click_through(Window& w, bool ignore) {
  const bool took_input = !w.ignores_cursor;
  if (!ignore && w.ignores_cursor) {
    // Where the tray's menu led here, the tray's own window is in front for the menu's sake; the
    // keys go back to the window the user had in front before it.
    HWND front = GetForegroundWindow();
    for (const auto& [id, tray] : trays_) front = tray->user_front(front);
    w.before_input = front != w.hwnd ? front : nullptr;
  }
  w.ignores_cursor = ignore;
  if (ignore) w.was_click_through = true;

  // Pointer input falls through a window that is both layered and transparent to input. While it
  // does, the window is not activated either, so that a click on the desktop beneath never hands
  // it the focus; once it takes input again it may be activated, unless it is never focusable.
  LONG_PTR ex = GetWindowLongPtrW(w.hwnd, GWL_EXSTYLE);
  if (ignore) {
    ex |= WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_NOACTIVATE;
  } else {
    ex &= ~LONG_PTR{WS_EX_TRANSPARENT};
    if (w.focusable) ex &= ~LONG_PTR{WS_EX_NOACTIVATE};
  }
  SetWindowLongPtrW(w.hwnd, GWL_EXSTYLE, ex);
  SetWindowPos(w.hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | kQuietMove);
  if (w.web) w.web->set_interactive(!ignore);

  // The keyboard goes back to the window that had it before this one took input (or, gone, to
  // the desktop), or the page would go on taking keys meant for nothing on it.
  if (!ignore || !took_input) return;
  const HWND back = std::exchange(w.before_input, nullptr);
  if (GetForegroundWindow() != w.hwnd) return;  // the user has gone elsewhere meanwhile
  if (back && IsWindow(back) && IsWindowVisible(back))
    SetForegroundWindow(back);
  else if (const HWND desktop = GetShellWindow())
    SetForegroundWindow(desktop);
}

void WinBackend::click_through_again(WindowId id) {
  // Whatever a page had asked of the window (taking clicks while its panel was open) ends with
  // that page.
  auto found = find(id);
  if (!found) return;
  Window& w = **found;
  if (w.was_click_through && !w.ignores_cursor) apply_click_through(w, true);
}

Result<void> WinBackend::set_ignore_cursor_events_impl(WindowId id, bool ignore) {
  auto w = find(id);
  if (!w) return w.error();
  apply_click_through(**w, ignore);
  return {};
}

Result<void> WinBackend::set_visible_on_all_workspaces_impl(WindowId id, bool) {
  // Windows offers a program no call to pin its own window to every virtual desktop; the window
  // stays on the desktop it was shown on.
  auto w = find(id);
  if (!w) return w.error();
  return {};
}

Result<void> WinBackend::show_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  const bool activates = !(GetWindowLongPtrW((*w)->hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  ShowWindow((*w)->hwnd, activates ? SW_SHOW : SW_SHOWNOACTIVATE);
  return {};
}

Result<void> WinBackend::set_focus_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  const HWND hwnd = (*w)->hwnd;
  if (!IsWindowVisible(hwnd) || IsIconic(hwnd) || GetForegroundWindow() == hwnd) return {};
  SetForegroundWindow(hwnd);
  return {};
}

Result<PhysicalPosition<std::int32_t>> WinBackend::outer_position_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  RECT r{};
  if (!GetWindowRect((*w)->hwnd, &r)) return failed("cannot read the window's place");
  return PhysicalPosition<std::int32_t>{r.left, r.top};
}

Result<PhysicalPosition<std::int32_t>> WinBackend::inner_position_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  POINT p{0, 0};
  ClientToScreen((*w)->hwnd, &p);
  return PhysicalPosition<std::int32_t>{p.x, p.y};
}

Result<PhysicalSize> WinBackend::outer_size_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  RECT r{};
  if (!GetWindowRect((*w)->hwnd, &r)) return failed("cannot read the window's size");
  return PhysicalSize{static_cast<std::uint32_t>(r.right - r.left),
                      static_cast<std::uint32_t>(r.bottom - r.top)};
}

Result<PhysicalSize> WinBackend::inner_size_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  RECT r{};
  if (!GetClientRect((*w)->hwnd, &r)) return failed("cannot read the window's size");
  return PhysicalSize{static_cast<std::uint32_t>(r.right), static_cast<std::uint32_t>(r.bottom)};
}

Result<double> WinBackend::scale_factor_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  return GetDpiForWindow((*w)->hwnd) / 96.0;
}

Result<WindowState> WinBackend::window_state_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  const HWND hwnd = (*w)->hwnd;
  WindowState s;
  s.visible = IsWindowVisible(hwnd);
  s.focused = GetForegroundWindow() == hwnd;
  s.minimized = IsIconic(hwnd);
  s.maximized = IsZoomed(hwnd);
  return s;
}

Result<Theme> WinBackend::theme_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  // The user's choice of colour mode for applications; light where it was never set.
  DWORD light = 1;
  DWORD size = sizeof light;
  RegGetValueW(HKEY_CURRENT_USER,
               L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
               L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light ? Theme::light : Theme::dark;
}

// ---- pages and tray ---------------------------------------------------------------------------

Result<void> WinBackend::eval_impl(WebviewId webview, const std::string& script) {
  for (auto& [id, w] : windows_) {
    if (w->webview == webview && w->web) return w->web->eval(script);
  }
  return make_error(Error::Code::window_gone,
                    "web view " + std::to_string(webview) + " no longer exists");
}

Result<void> WinBackend::create_tray_impl(const TrayRequest& request) {
  auto tray = Tray::create(
      request, program_, [this, id = request.id](const std::string& item) { menu_event(id, item); },
      notify_icon);
  if (!tray) return tray.error();
  trays_[request.id] = std::move(*tray);
  return {};
}

}  // namespace shell::win
