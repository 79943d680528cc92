#pragma once

// The notification-area icon with its menu. Where a StatusNotifier host runs (the panels of most
// current desktops), the icon is an Ayatana AppIndicator; otherwise it sits in the X system tray
// (freedesktop tray protocol) as a GtkStatusIcon, which also shows the tooltip. A host that
// starts later (a panel started after the program, or restarted) is followed on the session bus
// and the icon moves to it; the indicator itself follows a host that restarts.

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
  Tray(OnChoice on_choice, TrayRequest request)
      : on_choice_(std::move(on_choice)), request_(std::move(request)) {}
  void build_menu(const std::vector<MenuEntry>& entries);
  Result<void> show_as_indicator();
  void show_as_status_icon();
  void connect(gpointer object, const char* signal, GCallback callback);
  void follow_status_notifier_hosts();
  void move_to_status_notifier_host();
  void tell_if_nobody_took_it();

  OnChoice on_choice_;
  TrayRequest request_;
  GdkPixbuf* icon_ = nullptr;       // one reference held here, none without an image
  GtkWidget* menu_ = nullptr;       // one reference held here
  GObject* indicator_ = nullptr;    // AppIndicator, when a StatusNotifier host runs
  GObject* status_icon_ = nullptr;  // GtkStatusIcon, otherwise
  std::vector<std::pair<gpointer, gulong>> handlers_;
  GDBusConnection* bus_ = nullptr;  // one reference held here while hosts are followed
  guint host_signal_ = 0;
  guint watcher_watch_ = 0;
  guint grace_source_ = 0;
};

}  // namespace shell::gtk
