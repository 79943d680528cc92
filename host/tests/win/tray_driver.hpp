#pragma once

// What a user does around the tray, for the tests under wine: another program's window in front,
// and a click on the icon whose menu is then closed.

#include <windows.h>
#include <shellapi.h>

namespace standin {

// A visible window of another program's, brought to the front.
struct OtherWindow {
  OtherWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"standin-other";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                           300, 200, nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(hwnd);
  }
  ~OtherWindow() { DestroyWindow(hwnd); }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  HWND hwnd = nullptr;
};

// The popup menu this thread shows, or nullptr. Only this thread's: the tests run side by side on
// one desktop, and another test program's menu may be open meanwhile.
inline HWND shown_menu() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) {
        wchar_t name[16] = L"";
        GetClassNameW(hwnd, name, 16);
        if (lstrcmpW(name, L"#32768") != 0 || !IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

namespace detail {
inline bool choose_first_item = false;
// Runs inside the menu's own loop: chooses the first item as the keyboard does, or closes the
// menu without a choice.
inline void CALLBACK close_menu(HWND, UINT, UINT_PTR, DWORD) {
  HWND menu = shown_menu();
  if (!menu) return;
  if (!choose_first_item) {
    EndMenu();
    return;
  }
  PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}
}  // namespace detail

// A click on the icon whose messages go to `window` as `message` (version 4: the anchor point in
// wparam); returns once the menu it opens is closed, with its first item chosen or with none.
inline void click_tray_icon(HWND window, UINT message, bool choose_first_item) {
  detail::choose_first_item = choose_first_item;
  const UINT_PTR timer = SetTimer(nullptr, 0, 200, detail::close_menu);
  SendMessageW(window, message, MAKEWPARAM(300, 400), MAKELPARAM(NIN_SELECT, 1));
  KillTimer(nullptr, timer);
}

}  // namespace standin
