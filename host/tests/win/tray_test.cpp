// The notification-area icon under wine, with a stand-in for the shell's side (Shell_NotifyIconW):
// an icon the notification area does not take yet (the taskbar still starting at sign-in), the
// menu's place, and the icon's size. The test program carries the program's own icon resource.

#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/icon.hpp"
#include "tray.hpp"
#include "tray_driver.hpp"

namespace {

using namespace shell;
using win::program_icon;
using win::small_icon_size;
using win::Tray;

// The shell's side of the icon, as the documentation describes it: NIM_ADD fails while the
// taskbar is not ready; NIM_MODIFY succeeds only for an icon that is there.
struct NotificationArea {
  int refuse_adds = 0;  // how many NIM_ADD calls fail before one succeeds; -1: every one
  bool carries_out_refused_adds = false;  // a refused add that timed out yet was carried out
  bool present = false;
  std::vector<DWORD> calls;
  UINT version = 0;
  HWND window = nullptr;
  UINT callback = 0;
  HICON icon = nullptr;
  UINT id = 0;
  std::vector<std::chrono::steady_clock::time_point> adds;
  std::vector<std::pair<HWND, UINT>> focus_given;  // the icon each NIM_SETFOCUS named

  Tray::Notify notify() {
    return [this](DWORD message, NOTIFYICONDATAW* data) -> BOOL {
      calls.push_back(message);
      switch (message) {
        case NIM_ADD:
          adds.push_back(std::chrono::steady_clock::now());
          window = data->hWnd;
          callback = data->uCallbackMessage;
          icon = data->hIcon;
          id = data->uID;
          if (refuse_adds != 0) {
            if (refuse_adds > 0) --refuse_adds;
            if (carries_out_refused_adds) present = true;
            return FALSE;
          }
          present = true;
          return TRUE;
        case NIM_MODIFY: return present;
        case NIM_SETVERSION: version = data->uVersion; return present;
        case NIM_DELETE: present = false; return TRUE;
        case NIM_SETFOCUS: focus_given.emplace_back(data->hWnd, data->uID); return present;
        default: return FALSE;
      }
    };
  }
  int count(DWORD message) const {
    int n = 0;
    for (DWORD m : calls) n += m == message;
    return n;
  }
};

// What the code under test writes to standard error meanwhile.
class StandardError {
 public:
  StandardError() {
    std::fflush(stderr);
    saved_ = _dup(2);
    char folder[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, folder);
    path_ = std::string(folder) + "mirelo-tray-test.stderr";
    const int file = _open(path_.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, 0600);
    _dup2(file, 2);
    _close(file);
  }
  ~StandardError() { restore(); }
  std::string text() {
    restore();
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    _dup2(saved_, 2);
    _close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

int lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Runs this thread's messages until `done` holds or `ms` have passed.
template <typename Done>
bool pump(int ms, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

TrayRequest request() {
  TrayRequest r;
  r.id = "tray";
  r.tooltip = "미렐로";
  for (const char* id : {"feed", "wand", "quit"}) {
    MenuEntry entry;
    entry.id = id;
    entry.text = id;
    r.menu.push_back(entry);
  }
  Image image;  // the 32 px image the program's record carries
  image.width = image.height = 32;
  image.rgba.assign(32 * 32 * 4, 200);
  r.icon = image;
  return r;
}

const UINT kTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

TEST(Tray, AnIconTheNotificationAreaDoesNotTakeYetIsAddedLaterAndSaidOnce) {
  struct Case {
    const char* name;
    int refuse_adds;
    bool present_after_failed_add;  // the add timed out but was carried out
    int ticks;                      // retry ticks sent by hand (after the first real one)
    bool taskbar_created;           // then the taskbar announces itself
    int adds;                       // NIM_ADD calls in all
    bool shown;
    int said;  // lines on standard error
  } cases[] = {
      {"taken at once", 0, false, 0, false, 1, true, 0},
      {"taken on the first retry", 1, false, 0, false, 2, true, 1},
      {"taken on a later retry", 4, false, 3, false, 5, true, 1},
      {"an add that timed out but was carried out", -1, true, 0, false, 1, true, 0},
      {"taken when the taskbar starts", -1, false, 2, true, 5, true, 1},
      {"given up after two minutes", -1, false, 70, false, 1 + 1 + 59, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotificationArea area;
    area.refuse_adds = c.refuse_adds;
    area.carries_out_refused_adds = c.present_after_failed_add;
    StandardError err;
    auto made = Tray::create(
        request(), "mirelo", [](const std::string&) {}, area.notify());
    ASSERT_TRUE(made) << made.error().message;  // never a start-up stop
    const auto first = area.adds.front();
    if (c.refuse_adds != 0 && !c.present_after_failed_add) {
      // The first retry comes by the tray's own timer, after about two seconds.
      ASSERT_TRUE(pump(10000, [&] { return area.adds.size() >= 2; }));
      EXPECT_GE(area.adds[1] - first, std::chrono::milliseconds(1500));
      for (int i = 0; i < c.ticks; ++i) {
        if (area.present) break;
        SendMessageW(area.window, WM_TIMER, Tray::kRetryTimer, 0);
      }
      if (c.taskbar_created) {
        area.refuse_adds = 0;
        SendMessageW(area.window, kTaskbarCreated, 0, 0);
      }
    }
    EXPECT_EQ(area.count(NIM_ADD), c.adds);
    EXPECT_EQ(area.present, c.shown);
    // Once the icon is there, or the two minutes are over, the retry timer is gone.
    if (c.shown || c.ticks >= 60) {
      EXPECT_FALSE(KillTimer(area.window, Tray::kRetryTimer));
    }
    // Every icon that shows answers in version 4, with the anchor point in each message.
    if (c.shown) {
      EXPECT_EQ(area.version, UINT{NOTIFYICON_VERSION_4});
    }
    const std::string said = err.text();
    EXPECT_EQ(lines(said), c.said) << said;
    if (c.said) {
      EXPECT_EQ(said.rfind("mirelo: ", 0), 0u) << said;
    }
  }
}

TEST(Tray, TheMenuOpensAtTheAnchorPointOfTheMessage) {
  NotificationArea area;
  auto made = Tray::create(
      request(), "mirelo", [](const std::string&) {}, area.notify());
  ASSERT_TRUE(made);
  static RECT menu_rect;
  struct Case {
    WORD event;
    POINT anchor;
  } cases[] = {
      {NIN_SELECT, {300, 400}},      // a click
      {NIN_KEYSELECT, {120, 300}},   // the keyboard: the icon's corner, not the pointer
      {WM_CONTEXTMENU, {250, 350}},  // the menu key or a right click
  };
  for (const Case& c : cases) {
    SetCursorPos(20, 20);  // the pointer is elsewhere
    menu_rect = RECT{};
    // While the menu's own loop runs, a timer reads where the menu is and closes it.
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
      HWND menu = standin::shown_menu();
      if (!menu) return;
      GetWindowRect(menu, &menu_rect);
      EndMenu();
    });
    SendMessageW(area.window, area.callback, MAKEWPARAM(c.anchor.x, c.anchor.y),
                 MAKELPARAM(c.event, 1));
    KillTimer(nullptr, timer);
    EXPECT_EQ(menu_rect.left, c.anchor.x) << c.event;
    EXPECT_EQ(menu_rect.bottom, c.anchor.y) << c.event;
  }
}

// Opens the menu as a click on the icon does and closes it; the item chosen, or "".
std::string open_menu(const NotificationArea& area, std::vector<std::string>& chosen, bool choose) {
  const std::size_t before = chosen.size();
  standin::click_tray_icon(area.window, area.callback, choose);
  return chosen.size() > before ? chosen.back() : "";
}

TEST(Tray, AMenuClosedWithoutAChoiceGivesTheKeyboardBackToTheNotificationArea) {
  NotificationArea area;
  std::vector<std::string> chosen;
  auto made = Tray::create(
      request(), "mirelo", [&](const std::string& item) { chosen.push_back(item); }, area.notify());
  ASSERT_TRUE(made);
  struct Case {
    bool choose;
    const char* chosen;
    std::size_t focus_given;  // NIM_SETFOCUS calls so far
  } cases[] = {{true, "feed", 0}, {false, "", 1}, {true, "feed", 1}, {false, "", 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(open_menu(area, chosen, c.choose), c.chosen) << c.choose;
    EXPECT_EQ(area.focus_given.size(), c.focus_given) << c.choose;
  }
  for (const auto& [window, id] : area.focus_given) {
    EXPECT_EQ(window, area.window);
    EXPECT_EQ(id, area.id);
  }
}

TEST(Tray, WhileTheMenusWindowIsInFrontItStandsForTheWindowInFrontBeforeIt) {
  // The menu needs the tray's own hidden window in front; the window the user works in is the
  // one that was there before.
  NotificationArea area;
  std::vector<std::string> chosen;
  auto made = Tray::create(
      request(), "mirelo", [&](const std::string& item) { chosen.push_back(item); }, area.notify());
  ASSERT_TRUE(made);
  const Tray& tray = **made;
  standin::OtherWindow other;
  ASSERT_EQ(GetForegroundWindow(), other.hwnd);
  EXPECT_EQ(tray.user_front(other.hwnd), other.hwnd);

  for (bool choose : {true, false, true}) {
    open_menu(area, chosen, choose);
    ASSERT_EQ(GetForegroundWindow(), area.window) << "the menu's owner took the foreground";
    // Opened again with its own window still in front, the menu keeps the user's window.
    EXPECT_EQ(tray.user_front(GetForegroundWindow()), other.hwnd) << choose;
  }
  EXPECT_EQ(tray.user_front(other.hwnd), other.hwnd) << "any other window stands for itself";
}

// The pixels of an icon, as BGRA rows top to bottom, with its size.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};
Pixels pixels_of(HICON icon) {
  Pixels out;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return out;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  out.width = bitmap.bmWidth;
  out.height = bitmap.bmHeight;
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof header.bmiHeader;
  header.bmiHeader.biWidth = out.width;
  header.bmiHeader.biHeight = -out.height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  out.bgra.resize(std::size_t(out.width) * out.height * 4);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, info.hbmColor, 0, out.height, out.bgra.data(), &header, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return out;
}

// The icon file the program's resource is made from, at `size`: its own entry where it has one,
// else its next larger one scaled down.
std::vector<std::uint8_t> expected_bgra(int size) {
  std::ifstream in(MIRELO_ICON_ICO, std::ios::binary);
  const std::vector<unsigned char> ico((std::istreambuf_iterator<char>(in)), {});
  const Image image = load_ico(ico.data(), ico.size(), size, size);
  std::vector<std::uint8_t> bgra(image.rgba.size());
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = image.rgba[i + 2];
    bgra[i + 1] = image.rgba[i + 1];
    bgra[i + 2] = image.rgba[i];
    bgra[i + 3] = image.rgba[i + 3];
  }
  return bgra;
}

TEST(Tray, TheIconIsTheProgramsOwnAtTheSmallIconSizeOfTheScreensScale) {
  // The icon the tray hands over is that of the primary monitor's scale (96 DPI here).
  NotificationArea area;
  auto made = Tray::create(
      request(), "mirelo", [](const std::string&) {}, area.notify());
  ASSERT_TRUE(made);
  const Pixels given = pixels_of(area.icon);
  EXPECT_EQ(given.width, 16);
  EXPECT_TRUE(given.bgra == expected_bgra(16));

  // The size for each scale a monitor may have.
  const struct {
    UINT dpi;
    int size;
  } sizes[] = {{96, 16}, {120, 20}, {144, 24}, {192, 32}};
  for (const auto& s : sizes) {
    EXPECT_EQ(small_icon_size(s.dpi), s.size) << s.dpi;
    // Taken from the icon file at that size, never a larger image the notification area shrinks.
    HICON icon = program_icon(s.size);
    ASSERT_NE(icon, nullptr) << s.size;
    const Pixels p = pixels_of(icon);
    DestroyIcon(icon);
    EXPECT_EQ(p.width, s.size);
    EXPECT_EQ(p.height, s.size);
    EXPECT_TRUE(p.bgra == expected_bgra(s.size)) << s.size;
  }
}

}  // namespace
