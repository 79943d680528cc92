#pragma once

// The shell speaks UTF-8; Win32's wide calls speak UTF-16. Texts cross between the two here.

#include <windows.h>

#include <string>
#include <string_view>

namespace shell::win {

std::wstring to_utf16(std::string_view text);
std::string to_utf8(std::wstring_view text);
// What the system says about an error code (GetLastError()), as UTF-8 with no line end.
std::string system_message(DWORD code);

}  // namespace shell::win
