#include "tray.hpp"

#include <shellapi.h>

#include <cstring>

#include "text.hpp"

namespace shell::win {
namespace {

constexpr UINT kIconId = 1;
constexpr UINT kCallbackMessage = WM_APP + 1;
constexpr wchar_t kClassName[] = L"mirelo-tray";

UINT taskbar_created() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

// Menu texts are shown as they stand: a lone "&" would otherwise mark the next letter as the
// item's access key and vanish.
std::wstring menu_text(const std::string& text) {
  std::wstring out;
  for (wchar_t c : to_utf16(text)) {
    if (c == L'&') out += L'&';
    out += c;
  }
  return out;
}

}  // namespace

HICON icon_from_image(const Image& image) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4)
    return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // rows top to bottom, as the image has them
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color) return nullptr;
  // An icon's 32-bit colour bitmap carries straight alpha in BGRA order.
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  HBITMAP mask =
      CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  if (mask) DeleteObject(mask);
  DeleteObject(color);
  return icon;
}

Result<std::unique_ptr<Tray>> Tray::create(const TrayRequest& request, OnChoice on_choice) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  if (!GetClassInfoExW(instance, kClassName, &wc) && !RegisterClassExW(&wc))
    return make_error(Error::Code::platform,
                      "cannot register the tray's window class: " + system_message(GetLastError()));

  std::unique_ptr<Tray> tray(new Tray(std::move(on_choice)));
  // A hidden tool window: it never shows, and has no taskbar button while it is the foreground
  // window for the menu.
  tray->owner_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, instance, tray.get());
  if (!tray->owner_)
    return make_error(Error::Code::platform,
                      "cannot create the tray's window: " + system_message(GetLastError()));

  tray->menu_ = CreatePopupMenu();
  for (const MenuEntry& entry : request.menu) {
    if (entry.kind == MenuEntry::Kind::separator) {
      AppendMenuW(tray->menu_, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    tray->item_ids_.push_back(entry.id);
    AppendMenuW(tray->menu_, MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED),
                tray->item_ids_.size(), menu_text(entry.text).c_str());
  }
  if (request.icon) tray->icon_ = icon_from_image(*request.icon);
  if (request.tooltip) tray->tooltip_ = to_utf16(*request.tooltip);
  if (!tray->add_icon())
    return make_error(Error::Code::platform,
                      "cannot add the notification-area icon: " + system_message(GetLastError()));
  return tray;
}

Tray::~Tray() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = kIconId;
  Shell_NotifyIconW(NIM_DELETE, &data);
  if (owner_) DestroyWindow(owner_);
  if (menu_) DestroyMenu(menu_);
  if (icon_) DestroyIcon(icon_);
}

bool Tray::add_icon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (icon_ ? NIF_ICON : 0);
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon_;
  // The tooltip field holds 127 characters and the terminator.
  wcsncpy(data.szTip, tooltip_.c_str(), ARRAYSIZE(data.szTip) - 1);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  // Version 4: a left click is NIN_SELECT and a right click WM_CONTEXTMENU, each with the anchor.
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

void Tray::show_menu() {
  if (menu_open_) return;
  menu_open_ = true;
  POINT at{};
  GetCursorPos(&at);
  // The usual idiom: the menu's owner must be the foreground window, or the menu does not close
  // when the user clicks elsewhere; the empty message after it lets a second opening work.
  SetForegroundWindow(owner_);
  const UINT command = static_cast<UINT>(TrackPopupMenuEx(
      menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, owner_, nullptr));
  PostMessageW(owner_, WM_NULL, 0, 0);
  menu_open_ = false;
  if (command >= 1 && command <= item_ids_.size()) on_choice_(item_ids_[command - 1]);
}

LRESULT CALLBACK Tray::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        hwnd, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* tray = reinterpret_cast<Tray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (tray && message == kCallbackMessage) {
    const UINT event = LOWORD(lparam);
    if (event == NIN_SELECT || event == NIN_KEYSELECT || event == WM_CONTEXTMENU) tray->show_menu();
    return 0;
  }
  if (tray && message == taskbar_created() && message != 0) {
    tray->add_icon();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace shell::win
