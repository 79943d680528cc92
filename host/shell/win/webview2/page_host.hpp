#pragma once

// A web view that has been made, turned into the shell's WebHost: what it serves, which messages
// it passes on, where it may go, how it recovers, and the pointer input it is given. It speaks to
// the web view only through the web view's interfaces, so it runs against stand-ins of them too.

#include <windows.h>

#include "WebView2.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "com.hpp"
#include "web_host.hpp"

namespace shell::win::webview2 {

// The web view's parts, already made and joined to the window.
struct PageParts {
  Com<ICoreWebView2Environment> environment;
  Com<ICoreWebView2Controller> controller;
  Com<ICoreWebView2CompositionController> composition;
  // Whatever else must live as long as the web view (the composition device and its visuals).
  std::vector<Com<IUnknown>> keep;
};

struct PageSettings {
  HWND window = nullptr;
  const WindowConfig* config = nullptr;
  std::string origin;  // "scheme://host" of the app's own pages
  std::string url;     // first page
  bool bridge = false;
  std::vector<std::string_view> page_scripts;
  std::string program;  // the name that begins each line the page host says ("mirelo")
  // Makes the web view again, from a new environment, for the same window: the web view is
  // closed for good once its browser process has ended.
  std::function<Result<PageParts>()> remake;
  // The recoveries after a failure are rate-limited by this clock.
  std::function<std::chrono::steady_clock::time_point()> clock = [] {
    return std::chrono::steady_clock::now();
  };
};

// A failed page is brought back at most once in this long (a later failure waits for the rest of
// it): a page that cannot run would otherwise be restarted without end.
inline constexpr std::chrono::seconds kReloadInterval{10};
// Failing this often within kFailureWindow, the web view is given up and the program ends.
inline constexpr int kFailuresToGiveUp = 5;
inline constexpr std::chrono::seconds kFailureWindow{60};
// The runtime reports a page that does not respond again and again, every few seconds, until it
// responds; a report may also mean no more than a busy system. So a page is loaded again only once
// a second report follows the first within this long: a report that comes later finds a page that
// had recovered by itself in between, and starts over.
inline constexpr std::chrono::seconds kUnresponsiveRepeat{30};
// The window timer that brings a failed page back (WM_TIMER to the host window).
inline constexpr UINT_PTR kRecoveryTimer = 0x5752;

// Sets the web view up (background, settings, handlers, the page scripts) and starts loading
// settings.url.
Result<std::unique_ptr<WebHost>> attach_page(PageParts parts, PageSettings settings,
                                             WebHostEvents events);

// The file path that a request for `uri` asks for ("/src/main.js" for
// "https://app.localhost/src/main.js?x#y", percent-decoded), or nothing when `uri` is not an
// address of `origin` or its escapes are malformed.
std::optional<std::string> page_path(std::string_view uri, std::string_view origin);

}  // namespace shell::win::webview2
