// Monitors and the pointer, from GDK. GDK reports both in logical pixels; they leave here in
// physical pixels (times the monitor's integer scale), as the shell's types say.

#include "gtk_backend.hpp"

namespace shell::gtk {

double css_scale(int window_scale, GdkScreen* screen) {
  // The web view takes its page zoom from the same resolution, and reads "unset" (-1) as 96.
  double dpi = screen ? gdk_screen_get_resolution(screen) : -1;
  if (!(dpi > 0)) dpi = 96;
  return window_scale * dpi / 96;
}

namespace {

Monitor describe(GdkMonitor* m) {
  const int scale = std::max(1, gdk_monitor_get_scale_factor(m));
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(m, &geometry);
  // The work area comes from the window manager's _NET_WORKAREA (the screen less its panels);
  // GDK falls back to the full rectangle where no window manager publishes one.
  gdk_monitor_get_workarea(m, &work);

  Monitor out;
  if (const char* model = gdk_monitor_get_model(m)) out.name = model;
  out.position = {geometry.x * scale, geometry.y * scale};
  out.size = {static_cast<std::uint32_t>(geometry.width * scale),
              static_cast<std::uint32_t>(geometry.height * scale)};
  out.work_area_position = {work.x * scale, work.y * scale};
  out.work_area_size = {static_cast<std::uint32_t>(work.width * scale),
                        static_cast<std::uint32_t>(work.height * scale)};
  out.scale_factor = css_scale(scale, gdk_display_get_default_screen(gdk_monitor_get_display(m)));
  return out;
}

GdkDisplay* display() { return gdk_display_get_default(); }

Error no_display() { return make_error(Error::Code::platform, "no display"); }

}  // namespace

Result<std::optional<Monitor>> GtkBackend::primary_monitor_impl() {
  GdkDisplay* d = display();
  if (!d) return no_display();
  // X11 may name no primary output (Xvfb, some RandR set-ups); the primary monitor is then the
  // one that holds the origin of the screen, as on other systems.
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  if (!m) m = gdk_display_get_monitor_at_point(d, 0, 0);
  if (!m) return std::optional<Monitor>();
  return std::optional<Monitor>(describe(m));
}

Result<std::optional<Monitor>> GtkBackend::current_monitor_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  GdkDisplay* d = display();
  if (!d) return no_display();
  GdkMonitor* m = nullptr;
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET((*w)->window)))
    m = gdk_display_get_monitor_at_window(d, gdk);
  else {
    int x = 0, y = 0;
    gtk_window_get_position((*w)->window, &x, &y);
    m = gdk_display_get_monitor_at_point(d, x, y);
  }
  if (!m) return std::optional<Monitor>();
  return std::optional<Monitor>(describe(m));
}

Result<std::vector<Monitor>> GtkBackend::available_monitors_impl() {
  GdkDisplay* d = display();
  if (!d) return no_display();
  std::vector<Monitor> out;
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i)
    if (GdkMonitor* m = gdk_display_get_monitor(d, i)) out.push_back(describe(m));
  return out;
}

Result<PhysicalPosition<double>> GtkBackend::cursor_position_impl() {
  GdkDisplay* d = display();
  if (!d) return no_display();
  GdkSeat* seat = gdk_display_get_default_seat(d);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return make_error(Error::Code::platform, "no pointer device");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
  const int scale = m ? std::max(1, gdk_monitor_get_scale_factor(m)) : 1;
  return PhysicalPosition<double>{static_cast<double>(x) * scale, static_cast<double>(y) * scale};
}

}  // namespace shell::gtk
