#include "tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <cerrno>
#include <cstdio>

#include "pixbuf.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

// How long an X system tray may take to embed the icon before the program says that nothing took
// it. Trays embed within a few hundred milliseconds; a panel still starting with the session may
// take longer, and the icon still moves to it should it come later.
constexpr guint kGraceSeconds = 5;

// True when a StatusNotifier watcher runs on the session bus and a host (a panel that shows the
// icons) has registered with it. Without both, an indicator would be invisible.
bool status_notifier_host_runs() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  bool runs = false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcher, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    runs = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return runs;
}

void popup(GtkWidget* menu) {
  // Without an event of its own GTK places the menu by the event being handled: the click on the
  // icon, at the pointer.
  gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
}

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(const TrayRequest& request, OnChoice on_choice) {
  std::unique_ptr<Tray> tray(new Tray(std::move(on_choice), request));
  tray->build_menu(request.menu);
  tray->icon_ = request.icon ? pixbuf_from_image(*request.icon) : nullptr;
  if (request.icon && !tray->icon_)
    return make_error(Error::Code::invalid, "the tray icon image is empty or malformed");
  bool shown = false;
  if (status_notifier_host_runs()) {
    Result<void> indicator = tray->show_as_indicator();
    shown = static_cast<bool>(indicator);
    // The StatusNotifier host reads the icon from a file; where none can be written (a read-only
    // home without a runtime directory) the icon goes to the X tray, which many such panels also
    // hold, and the program runs on either way.
    if (!indicator) {
      std::fprintf(stderr, "%s: %s; the icon goes to the X system tray instead\n",
                   g_get_prgname() ? g_get_prgname() : "shell", indicator.error().message.c_str());
      std::fflush(stderr);
    }
  }
  if (!shown) tray->show_as_status_icon();
  tray->follow_status_notifier_hosts();
  return tray;
}

void Tray::follow_status_notifier_hosts() {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus_) return;  // no session bus: no StatusNotifier host can ever come
  // A host registers with the watcher; a watcher that starts brings its host along (a panel
  // holds both), and by the time its name is seen the host may already have registered.
  host_signal_ = g_dbus_connection_signal_subscribe(
      bus_, kWatcher, kWatcher, "StatusNotifierHostRegistered", "/StatusNotifierWatcher", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer self) { static_cast<Tray*>(self)->move_to_status_notifier_host(); },
      this, nullptr);
  watcher_watch_ = g_bus_watch_name_on_connection(
      bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<Tray*>(self)->move_to_status_notifier_host();
      },
      nullptr, this, nullptr);
}

void Tray::move_to_status_notifier_host() {
  if (indicator_ || !status_notifier_host_runs()) return;
  if (!show_as_indicator()) return;  // stays in the X tray
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_status_icon_set_visible(GTK_STATUS_ICON(status_icon_), FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  for (auto it = handlers_.begin(); it != handlers_.end();) {
    if (it->first != status_icon_) {
      ++it;
      continue;
    }
    g_signal_handler_disconnect(it->first, it->second);
    it = handlers_.erase(it);
  }
  g_object_unref(status_icon_);
  status_icon_ = nullptr;
}

void Tray::tell_if_nobody_took_it() {
  grace_source_ = 0;
  if (indicator_) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (status_icon_ && gtk_status_icon_is_embedded(GTK_STATUS_ICON(status_icon_))) return;
  G_GNUC_END_IGNORE_DEPRECATIONS
  std::fprintf(
      stderr,
      "%s: no notification area took the icon (neither an X system tray nor a StatusNotifier host "
      "runs), so its menu cannot be reached until a panel with one starts\n",
      g_get_prgname() ? g_get_prgname() : "shell");
  std::fflush(stderr);
}

Tray::~Tray() {
  if (grace_source_) g_source_remove(grace_source_);
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (host_signal_) g_dbus_connection_signal_unsubscribe(bus_, host_signal_);
  if (bus_) g_object_unref(bus_);
  for (auto& [object, handler] : handlers_) g_signal_handler_disconnect(object, handler);
  if (status_icon_) g_object_unref(status_icon_);
  if (indicator_) g_object_unref(indicator_);
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
  if (icon_) g_object_unref(icon_);
}

void Tray::connect(gpointer object, const char* signal, GCallback callback) {
  handlers_.emplace_back(object, g_signal_connect(object, signal, callback, this));
}

void Tray::build_menu(const std::vector<MenuEntry>& entries) {
  menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  for (const MenuEntry& entry : entries) {
    GtkWidget* item = nullptr;
    if (entry.kind == MenuEntry::Kind::separator) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(entry.text.c_str());
      gtk_widget_set_sensitive(item, entry.enabled);
      g_object_set_data_full(G_OBJECT(item), "shell-item-id", g_strdup(entry.id.c_str()), g_free);
      connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer self) {
                const char* id =
                    static_cast<const char*>(g_object_get_data(G_OBJECT(chosen), "shell-item-id"));
                static_cast<Tray*>(self)->on_choice_(id ? id : "");
              }));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  gtk_widget_show_all(menu_);
}

Result<void> Tray::show_as_indicator() {
  const TrayRequest& request = request_;
  GdkPixbuf* icon = icon_;
  // An indicator names its icon by file: the image is written where only this user can reach it
  // and lives as long as the session's runtime directory.
  gchar* dir = g_build_filename(g_get_user_runtime_dir(),
                                g_get_prgname() ? g_get_prgname() : "shell", nullptr);
  gchar* file = g_strdup_printf("%s/%s.png", dir, request.id.c_str());
  GError* error = nullptr;
  const bool made = g_mkdir_with_parents(dir, 0700) == 0;
  std::string why = made ? "" : std::string("cannot create ") + dir + ": " + g_strerror(errno);
  bool saved = made && (!icon || gdk_pixbuf_save(icon, file, "png", &error, nullptr));
  if (error) why = error->message;
  g_clear_error(&error);
  if (saved) {
    AppIndicator* indicator = app_indicator_new(request.id.c_str(), icon ? file : "",
                                                APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (request.tooltip) app_indicator_set_title(indicator, request.tooltip->c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu_));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    indicator_ = G_OBJECT(indicator);
  }
  g_free(file);
  g_free(dir);
  if (!saved) return make_error(Error::Code::platform, "cannot write the tray icon: " + why);
  return {};
}

// GtkStatusIcon is deprecated in GTK 3 in favour of the StatusNotifier protocol, but it is the
// only client of the X tray protocol GTK has, and panels without a StatusNotifier host (trayer,
// stalonetray, many window-manager docks) speak only that.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void Tray::show_as_status_icon() {
  const TrayRequest& request = request_;
  GdkPixbuf* icon = icon_;
  // The icon's window is named by the request's id (its X class name, by which docks and tests
  // tell it apart). A GtkWindow takes that name from the program's name when it is made, and a
  // status icon makes and shows its window at once; naming it afterwards
  // (gtk_status_icon_set_name) makes the window again, which leaves GTK's count of pending
  // resizes behind and unbalances the new window's update freezes (a critical warning when it
  // maps). So the program's name is the id for the moment the icon is made.
  const char* named = g_get_prgname();
  const std::string program = named ? named : "";
  g_set_prgname(request.id.c_str());
  GtkStatusIcon* status = icon ? gtk_status_icon_new_from_pixbuf(icon) : gtk_status_icon_new();
  if (named) g_set_prgname(program.c_str());
  if (request.tooltip) {
    gtk_status_icon_set_tooltip_text(status, request.tooltip->c_str());
    gtk_status_icon_set_title(status, request.tooltip->c_str());
  }
  status_icon_ = G_OBJECT(status);
  // Both the left button (activate) and the right one (popup-menu) open the menu.
  connect(status, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) {
            popup(static_cast<Tray*>(self)->menu_);
          }));
  connect(status, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
            popup(static_cast<Tray*>(self)->menu_);
          }));
  gtk_status_icon_set_visible(status, TRUE);
  grace_source_ = g_timeout_add_seconds(
      kGraceSeconds,
      [](gpointer self) -> gboolean {
        static_cast<Tray*>(self)->tell_if_nobody_took_it();
        return G_SOURCE_REMOVE;
      },
      this);
}
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace shell::gtk
