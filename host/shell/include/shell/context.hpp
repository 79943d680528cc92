#pragma once

// The application record: the one value that describes the application to the shell. Built once
// at start-up, moved into `run_application`, never changed afterwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl.hpp"
#include "shell/assets.hpp"
#include "shell/icon.hpp"
#include "shell/semver.hpp"

namespace shell {

enum class Theme { light, dark };

struct Color {
  std::uint8_t r, g, b, a;
};

// One window the shell creates. Members bear the configuration keys; the initialisers are the
// shell's defaults.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // an application page: a page-file path with an optional
                                   // query string, never a remote address; not parsed here
  bool create = true;              // the shell creates the window itself when its loop starts
  // What window lists and accessibility tools name the window by; the program's windows have no
  // title bar, so nothing else shows it.
  std::string title = "미렐로";
  double width = 800;
  double height = 600;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnTop = false;
  bool alwaysOnBottom = false;
  bool skipTaskbar = false;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool dragDropEnabled = true;
  std::optional<bool> devtools;
  std::optional<Theme> theme;
  std::optional<Color> backgroundColor;
};

struct SecurityConfig {
  std::optional<std::string> csp;  // no content-security policy when unset
};

struct AppConfig {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool withBridge = true;        // inject the shell page script into the app's own pages
  bool ownOriginOnly = true;     // the web view navigates only within the app's own pages
  bool allowNewWindows = false;  // pages may not open windows of their own
};

struct BuildConfig {
  std::string frontendDist;  // page directory, relative to the configuration's directory
};

struct BundleConfig {
  std::vector<std::string> icon;  // icon files, in packaging order
};

struct Config {
  std::string productName;
  std::string version;
  std::string identifier;
  AppConfig app;
  BuildConfig build;
  BundleConfig bundle;
  nlohmann::json plugins = nlohmann::json::object();
};

struct PackageInfo {
  std::string name;
  Version version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Context {
  Config config;
  PackageInfo package_info;
  std::optional<Image> app_icon;  // platforms with an application icon apart from window icons
  std::optional<Image> default_window_icon;
  std::optional<Image> tray_icon;  // unset: the host builds its notification-area icon itself
  Authority authority;
  std::unique_ptr<PageFileProvider> assets;
  std::vector<std::string_view> page_scripts;  // injected into the app's own pages, in order
};

// The shell's own page script, compiled into the library from bridge.js: it defines the page's
// bridge object `shellBridge`.
std::string_view bridge_script() noexcept;

}  // namespace shell
