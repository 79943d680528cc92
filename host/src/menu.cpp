#include "menu.hpp"

#include "fit.hpp"

namespace mirelo {

void on_tray_menu(const shell::App& app, std::string id) {
  if (id == "refit") {
    if (std::optional<shell::Window> window = app.get_webview_window("cat")) refit_window(*window);
  } else if (id == "quit") {
    app.exit(0);
  } else {
    forward_menu_event(app, id);
  }
}

void forward_menu_event(const shell::App& app, std::string_view id) {
  std::optional<shell::Window> window = app.get_webview_window("cat");
  if (!window) return;
  // An identifier that is not an event name is refused by emit itself: nothing goes out.
  const shell::Result<std::size_t> reached = app.emit(id, nullptr);
  // The window covers the work area: it may take the mouse only for a panel that a live page is
  // about to show. Before the page listens, while a dead page waits for its reload, or when the
  // event was not taken, nothing would show, and the desktop beneath would take no click.
  if (id == "settings" && reached && *reached > 0) {
    // After the event: the page opens its panel while the window is still click-through.
    (void)window->set_ignore_cursor_events(false);
    (void)window->set_focus();
  }
}

}  // namespace mirelo
