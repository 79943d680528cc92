/*
 * Converts text between the shell's UTF-8 and the web view's UTF-16, and turns strings the web
 * view allocated into UTF-8 while freeing them.
 */
#include "com.hpp"

#include <objbase.h>

namespace shell::win::webview2 {

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  // The first call only measures the output length; the second fills a string of exactly that
  // size.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string take_text(LPWSTR text) {
  if (!text) return {};
  std::string out = narrow(text);
  // Freed only after narrow has copied the text, since narrow reads from it.
  CoTaskMemFree(text);
  return out;
}

}  // namespace shell::win::webview2
