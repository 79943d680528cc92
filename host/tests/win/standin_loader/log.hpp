#pragma once

// The stand-in DLLs' record of what the program asked of them: one line per call, appended to
// the file that MIRELO_LOADER_LOG names (a Windows path), so the test reads it while the program
// runs. Without the variable nothing is written.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace standin {

inline void log_line(const std::string& text) {
  const char* path = std::getenv("MIRELO_LOADER_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "ab")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

inline std::string hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", value);
  return text;
}

// Whether the window lets the pointer through to what is beneath it, as the test sees it.
inline std::string click_through(HWND window) {
  if (!window || !IsWindow(window)) return "clickthrough=gone";
  const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
  return (ex & WS_EX_TRANSPARENT) ? "clickthrough=1" : "clickthrough=0";
}

}  // namespace standin
