#include "context.hpp"

#include "permissions.hpp"

namespace mirelo {
namespace {

constexpr const char* kProductName = "미렐로";
constexpr const char* kVersion = "0.1.0";
constexpr const char* kWindowLabel = "cat";

// Linux has no system metric for the icon size; the default window icon is taken at the size
// the platform's "0 or less" rule falls back to.
constexpr std::uint32_t kIconSize = 32;

shell::WindowConfig cat_window() {
  shell::WindowConfig w;
  w.label = kWindowLabel;
  w.url = "index.html?desktop=1";
  w.resizable = false;
  w.focus = false;
  w.transparent = true;
  w.visible = false;  // setup shows it once it has been fitted to the work area
  w.decorations = false;
  w.alwaysOnTop = true;
  w.skipTaskbar = true;
  w.shadow = false;
  return w;
}

std::optional<shell::Image> default_window_icon() {
  const std::string_view ico = icon_resource();
  try {
    return shell::load_ico(reinterpret_cast<const unsigned char*>(ico.data()), ico.size(),
                           kIconSize, kIconSize);
  } catch (const shell::IconError&) {
    // No logger is installed: the record simply has no icon, and setup stops with "icon".
    return std::nullopt;
  }
}

}  // namespace

shell::Context build_context(shell::PageFiles files) {
  shell::Config config;
  config.productName = kProductName;
  config.version = kVersion;
  config.identifier = "com.mirelo.desktop";
  config.app.windows.push_back(cat_window());
  config.app.withBridge = true;
  config.app.ownOriginOnly = true;
  config.app.allowNewWindows = false;
  config.build.frontendDist = "../../web";
  config.bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                        "icons/icon.icns", "icons/icon.ico"};

  auto assets = std::make_unique<shell::EmbeddedPageFiles>(files);
  std::optional<shell::Image> icon = default_window_icon();

  shell::PackageInfo package;
  package.name = kProductName;
  package.version = shell::parse_version(kVersion);  // throws on a text that is not SemVer
  package.package_name = "mirelo";

  shell::Manifests manifests = core_manifests();
  shell::Resolved resolved = resolve_core_default(manifests, kWindowLabel);

  return shell::Context{
      std::move(config), std::move(package),
      std::nullopt,      std::move(icon),
      std::nullopt,      shell::Authority(std::move(manifests), std::move(resolved)),
      std::move(assets), {shell::bridge_script()}};
}

}  // namespace mirelo
