#pragma once

// The notification-area icon with its menu (Shell_NotifyIconW). Its messages go to a hidden
// top-level window of its own: the taskbar announces a restart (TaskbarCreated) to top-level
// windows only, and the icon must then be added again.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/backend.hpp"
#include "shell/result.hpp"

namespace shell::win {

class Tray {
 public:
  // Called on the main thread with the chosen item's id.
  using OnChoice = std::function<void(const std::string& item)>;

  static Result<std::unique_ptr<Tray>> create(const TrayRequest& request, OnChoice on_choice);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

 private:
  explicit Tray(OnChoice on_choice) : on_choice_(std::move(on_choice)) {}
  bool add_icon();
  void show_menu();
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  OnChoice on_choice_;
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  std::wstring tooltip_;
  std::vector<std::string> item_ids_;  // a menu command's id is its index here plus one
  bool menu_open_ = false;
};

// An icon handle made from straight RGBA pixels; nullptr when the system refuses it.
HICON icon_from_image(const Image& image);

}  // namespace shell::win
