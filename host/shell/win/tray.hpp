#pragma once

// The notification-area icon with its menu (Shell_NotifyIconW). Its messages go to a hidden
// top-level window of its own: the taskbar announces a restart (TaskbarCreated) to top-level
// windows only, and the icon must then be added again.
//
// Adding the icon often fails while Windows is still starting the taskbar at sign-in. That is no
// reason to stop: the program runs on without an icon, says so once on standard error, and tries
// again every 2 s for two minutes and whenever the taskbar announces itself.

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend.hpp"
#include "shell/result.hpp"

namespace shell::win {

class Tray {
 public:
  // Called on the main thread with the chosen item's id.
  using OnChoice = std::function<void(const std::string& item)>;
  // How the icon reaches the notification area: Shell_NotifyIconW, or a stand-in in tests.
  using Notify = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;

  // `program` names the program in what it says on standard error.
  static Result<std::unique_ptr<Tray>> create(const TrayRequest& request, std::string program,
                                              OnChoice on_choice, Notify notify = nullptr);
  ~Tray();

  // The message the notification area sends the tray's window about its icon.
  static constexpr UINT kCallbackMessage = WM_APP + 1;
  // The timer of the tries to add the icon, on the tray's window: one every kRetryMilliseconds,
  // kRetries of them after the first.
  static constexpr UINT_PTR kRetryTimer = 1;
  static constexpr UINT kRetryMilliseconds = 2000;
  static constexpr int kRetries = 60;

  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // The window in front as the user sees it, given the foreground window `front`: the tray's own
  // window is in front only while its menu needs it, and then stands for the window that was in
  // front before the menu opened.
  HWND user_front(HWND front) const { return front == owner_ ? in_front_ : front; }

 private:
  Tray(std::string program, OnChoice on_choice, Notify notify)
      : program_(std::move(program)),
        on_choice_(std::move(on_choice)),
        notify_(std::move(notify)) {}
  void load_icon();
  bool add_icon();
  bool try_to_show();
  void show_icon();
  void retry();
  void show_menu(POINT at);
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  std::string program_;
  OnChoice on_choice_;
  Notify notify_;
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  HWND in_front_ = nullptr;  // the foreground window before the menu last took that place
  HICON icon_ = nullptr;
  std::optional<Image> image_;  // the request's image, for a program with no icon resource
  std::wstring tooltip_;
  std::vector<std::string> item_ids_;  // a menu command's id is its index here plus one
  bool menu_open_ = false;
  bool shown_ = false;
  bool said_ = false;  // that there is no icon, since it was last shown
  int retries_left_ = 0;
};

// An icon handle made from straight RGBA pixels; nullptr when the system refuses it.
HICON icon_from_image(const Image& image);

// The small-icon size (SM_CXSMICON) at `dpi`: 16 px at 96, 20 at 120, 24 at 144, 32 at 192.
int small_icon_size(UINT dpi);

// The program's own icon (its icon resource 1) at `size` px: the icon file's entry of that size,
// or its next larger one scaled down (never a smaller one scaled up). nullptr when the program has
// no such resource.
HICON program_icon(int size);

}  // namespace shell::win
