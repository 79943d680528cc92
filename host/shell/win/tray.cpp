#include "tray.hpp"

#include <shellapi.h>
#include <shellscalingapi.h>
#include <windowsx.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "shell/icon.hpp"
#include "text.hpp"

namespace shell::win {
namespace {

constexpr UINT kIconId = 1;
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

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The effective DPI of the primary monitor, whose taskbar holds the notification area.
UINT taskbar_dpi() {
  UINT x = 96, y = 96;
  if (FAILED(GetDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY),
                              MDT_EFFECTIVE_DPI, &x, &y)))
    return 96;
  return x;
}

}  // namespace

int small_icon_size(UINT dpi) { return GetSystemMetricsForDpi(SM_CXSMICON, dpi); }

HICON program_icon(int size) {
  // The icon resource is the icon file taken apart: a directory (RT_GROUP_ICON) whose entries name
  // an RT_ICON resource per image instead of giving its place in the file. Put together again, the
  // file goes through the same reader as on Linux, which scales a larger entry down by area
  // averaging where the file has no entry of the size (LoadImage would scale a smaller one up).
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  const auto* dir =
      group ? static_cast<const std::uint8_t*>(LockResource(LoadResource(module, group))) : nullptr;
  const DWORD dir_size = dir ? SizeofResource(module, group) : 0;
  if (dir_size < 6) return nullptr;
  const std::size_t count = dir[4] | (dir[5] << 8);
  constexpr std::size_t kGroupEntry = 14, kFileEntry = 16;
  if (dir_size < 6 + kGroupEntry * count) return nullptr;
  std::vector<std::uint8_t> file(dir, dir + 6);
  std::vector<std::pair<const std::uint8_t*, DWORD>> images;
  std::uint32_t offset = static_cast<std::uint32_t>(6 + kFileEntry * count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = dir + 6 + kGroupEntry * i;
    const WORD id = static_cast<WORD>(entry[12] | (entry[13] << 8));
    HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
    const auto* bytes =
        image ? static_cast<const std::uint8_t*>(LockResource(LoadResource(module, image)))
              : nullptr;
    const DWORD n = bytes ? SizeofResource(module, image) : 0;
    // Width, height, colours, reserved, planes and bit count as they stand; then the image's
    // size and place in the file.
    file.insert(file.end(), entry, entry + 8);
    put32(file, n);
    put32(file, offset);
    images.emplace_back(bytes, n);
    offset += n;
  }
  for (const auto& [bytes, n] : images) file.insert(file.end(), bytes, bytes + n);
  try {
    const auto side = static_cast<std::uint32_t>(size);
    return icon_from_image(load_ico(file.data(), file.size(), side, side));
  } catch (const IconError&) {
    return nullptr;
  }
}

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

Result<std::unique_ptr<Tray>> Tray::create(const TrayRequest& request, std::string program,
                                           OnChoice on_choice, Notify notify) {
  if (!notify)
    notify = [](DWORD message, NOTIFYICONDATAW* data) { return Shell_NotifyIconW(message, data); };
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  if (!GetClassInfoExW(instance, kClassName, &wc) && !RegisterClassExW(&wc))
    return make_error(Error::Code::platform,
                      "cannot register the tray's window class: " + system_message(GetLastError()));

  std::unique_ptr<Tray> tray(new Tray(std::move(program), std::move(on_choice), std::move(notify)));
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
  tray->image_ = request.icon;
  if (request.tooltip) tray->tooltip_ = to_utf16(*request.tooltip);
  tray->show_icon();
  return tray;
}

Tray::~Tray() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = kIconId;
  notify_(NIM_DELETE, &data);
  if (owner_) DestroyWindow(owner_);
  if (menu_) DestroyMenu(menu_);
  if (icon_) DestroyIcon(icon_);
}

void Tray::load_icon() {
  // The notification area shows small icons at the taskbar's scale; a larger image it would
  // shrink itself, blurred.
  HICON icon = program_icon(small_icon_size(taskbar_dpi()));
  if (!icon && image_) icon = icon_from_image(*image_);
  if (icon_) DestroyIcon(icon_);
  icon_ = icon;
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
  // An add whose message to the taskbar timed out may still have been carried out: the icon is
  // then there and takes a modification.
  if (!notify_(NIM_ADD, &data) && !notify_(NIM_MODIFY, &data)) return false;
  // Version 4: a left click is NIN_SELECT and a right click WM_CONTEXTMENU, each with the anchor.
  data.uVersion = NOTIFYICON_VERSION_4;
  notify_(NIM_SETVERSION, &data);
  return true;
}

bool Tray::try_to_show() {
  shown_ = add_icon();
  if (shown_) {
    said_ = false;
    retries_left_ = 0;
    KillTimer(owner_, kRetryTimer);
  } else if (!said_) {
    said_ = true;
    std::fprintf(stderr,
                 "%s: the notification area does not take the icon yet (the taskbar may still be "
                 "starting), so its menu cannot be reached; trying again every %u s for two "
                 "minutes and whenever the taskbar starts\n",
                 program_.c_str(), kRetryMilliseconds / 1000);
    std::fflush(stderr);
  }
  return shown_;
}

void Tray::show_icon() {
  load_icon();
  if (try_to_show()) return;
  retries_left_ = kRetries;
  SetTimer(owner_, kRetryTimer, kRetryMilliseconds, nullptr);
}

void Tray::retry() {
  if (retries_left_ > 0) {
    --retries_left_;
    if (try_to_show()) return;
  }
  if (retries_left_ == 0) KillTimer(owner_, kRetryTimer);
}

void Tray::show_menu(POINT at) {
  if (menu_open_) return;
  menu_open_ = true;
  // The usual idiom: the menu's owner must be the foreground window, or the menu does not close
  // when the user clicks elsewhere; the empty message after it lets a second opening work. The
  // window in front until then is the one the user works in, and keeps that place for whoever
  // gives the keyboard back later.
  const HWND front = GetForegroundWindow();
  if (front != owner_) in_front_ = front;
  SetForegroundWindow(owner_);
  const UINT command = static_cast<UINT>(TrackPopupMenuEx(
      menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, owner_, nullptr));
  PostMessageW(owner_, WM_NULL, 0, 0);
  menu_open_ = false;
  if (command >= 1 && command <= item_ids_.size()) {
    on_choice_(item_ids_[command - 1]);
    return;
  }
  // Dismissed: the notification area takes the keyboard back, as the shell asks of an icon whose
  // menu was cancelled.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = kIconId;
  notify_(NIM_SETFOCUS, &data);
}

LRESULT CALLBACK Tray::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        hwnd, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* tray = reinterpret_cast<Tray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!tray) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == kCallbackMessage) {
    // Version 4 carries the anchor in wparam: where the click was, or the icon's corner when
    // the keyboard opened the menu (the pointer may be anywhere then).
    const UINT event = LOWORD(lparam);
    if (event == NIN_SELECT || event == NIN_KEYSELECT || event == WM_CONTEXTMENU)
      tray->show_menu(POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
    return 0;
  }
  if (message == taskbar_created() && message != 0) {
    tray->show_icon();
    return 0;
  }
  if (message == WM_TIMER && wparam == kRetryTimer) {
    tray->retry();
    return 0;
  }
  if ((message == WM_DPICHANGED || message == WM_DISPLAYCHANGE) && tray->shown_) {
    // A new scale: the icon at the new small-icon size.
    tray->load_icon();
    tray->add_icon();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace shell::win
