#pragma once

// The notification-area icon with its menu. Where a StatusNotifier host runs (the panels of most
// current desktops), the icon is an Ayatana AppIndicator; otherwise it sits in the X system tray
// (freedesktop tray protocol) as a GtkStatusIcon, which also shows the tooltip.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "shell/backend.hpp"
#include "shell/result.hpp"

namespace shell::gtk {

class Tray {
 public:
  // Called on the main thread with the chosen item's id.
  using OnChoice = std::function<void(const std::string& item)>;

  static Result<std::unique_ptr<Tray>> create(const TrayRequest& request, OnChoice on_choice);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

 private:
  explicit Tray(OnChoice on_choice) : on_choice_(std::move(on_choice)) {}
  void build_menu(const std::vector<MenuEntry>& entries);
  Result<void> show_as_indicator(const TrayRequest& request, GdkPixbuf* icon);
  void show_as_status_icon(const TrayRequest& request, GdkPixbuf* icon);
  void connect(gpointer object, const char* signal, GCallback callback);

  OnChoice on_choice_;
  GtkWidget* menu_ = nullptr;          // one reference held here
  GObject* indicator_ = nullptr;       // AppIndicator, when a StatusNotifier host runs
  GObject* status_icon_ = nullptr;     // GtkStatusIcon, otherwise
  std::vector<std::pair<gpointer, gulong>> handlers_;
};

}  // namespace shell::gtk
