// A windowed program that Explorer starts (a double click, the Start menu, sign-in) has no
// standard error at all: its start-up stop would go unseen. Whenever standard error is not a
// console, a pipe or a file, the line is shown in a message box too.

#include <windows.h>

#include <cwchar>
#include <string>

#include "stop_shown.hpp"

namespace shell {
namespace {

std::wstring wide(std::string_view text) {
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
  return out;
}

bool standard_error_is_seen() {
  // No handle (nullptr), a failed lookup (INVALID_HANDLE_VALUE) and a handle of no known kind all
  // give FILE_TYPE_UNKNOWN.
  switch (GetFileType(GetStdHandle(STD_ERROR_HANDLE))) {
    case FILE_TYPE_CHAR:
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE: return true;
    default: return false;
  }
}

struct Box {
  std::wstring text;
  std::wstring caption;
};

}  // namespace

void show_stop_where_unseen(std::string_view line) noexcept {
  if (standard_error_is_seen()) return;
  Box box{wide(line), L""};
  // The caption is the program's file name without its extension.
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  box.caption = path;
  box.caption.erase(0, box.caption.find_last_of(L"\\/") + 1);
  if (box.caption.size() > 4 &&
      _wcsicmp(box.caption.c_str() + box.caption.size() - 4, L".exe") == 0)
    box.caption.resize(box.caption.size() - 4);
  // The box runs its own message loop: on a thread of its own, so that no message of the
  // program's windows (a queued task, a timer) is dispatched while the program is stopping.
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* data) -> DWORD {
        const Box& b = *static_cast<const Box*>(data);
        MessageBoxW(nullptr, b.text.c_str(), b.caption.c_str(),
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
        return 0;
      },
      &box, 0, nullptr);
  if (!thread) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace shell
