#include "setup.hpp"

#include <vector>

#include "fit.hpp"
#include "menu.hpp"
#include "relay.hpp"
#include "shell/stop.hpp"
#include "shell/thread.hpp"

namespace mirelo {

namespace {

// The tooltip is the product name; setup holds its own copy of the text.
constexpr const char* kTooltip = "미렐로";

std::vector<shell::MenuItem> menu_items() {
  return {
      shell::MenuItem::with_id("feed", "밥 주기"),
      shell::MenuItem::with_id("wand", "낚싯대 들기 / 내려놓기"),
      shell::MenuItem::with_id("settings", "고양이 꾸미기…"),
      shell::MenuItem::separator(),
      shell::MenuItem::with_id("refit", "제자리(화면 다시 맞추기)"),
      shell::MenuItem::with_id("quit", "종료"),
  };
}

}  // namespace

shell::Result<void> setup(shell::App& app) {
  std::optional<shell::Window> window = app.get_webview_window("cat");
  if (!window) shell::stop("cat window");

  // Fitted while still hidden, so it is never seen at its first size.
  refit_window(*window);
  (void)window->set_ignore_cursor_events(true);
  (void)window->set_visible_on_all_workspaces(true);
  (void)window->show();

  const shell::Menu menu = shell::Menu::with_items(menu_items());
  shell::TrayIconBuilder tray("tray");
  const std::optional<shell::Image>& icon = app.default_window_icon();
  if (!icon) shell::stop("icon");
  tray.icon(*icon).tooltip(kTooltip).menu(menu).on_menu_event(&on_tray_menu);
  shell::Result<shell::TrayIcon> built = tray.build(app);
  if (!built) return built.error();

  auto relay =
      shell::ThreadBuilder().spawn([relay_window = *window] { relay_cursor(relay_window); });
  if (!relay) shell::stop("failed to spawn thread: " + relay.error().message);
  std::move(*relay).detach();
  return {};
}

}  // namespace mirelo
