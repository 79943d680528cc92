#include "gtk_backend.hpp"

#include <gdk/gdkx.h>

#include <cmath>
#include <cstdio>

#include "pixbuf.hpp"
#include "tray.hpp"

namespace shell::gtk {
namespace {

Error gone(WindowId id) {
  return make_error(Error::Code::window_gone, "window " + std::to_string(id) + " no longer exists");
}

// Integer scale of every window on an X11 display (GDK_SCALE); 1 before the window is realised
// on a display that has none.
int scale_of(GtkWindow* window) {
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
}

// Physical to logical: the floor, so a physical edge never lands one logical pixel too far.
int to_logical(std::int64_t physical, int scale) {
  return static_cast<int>(std::floor(static_cast<double>(physical) / scale));
}

// A Wayland session, as its variables announce it: the compositor's socket, or the session type
// that display managers set.
bool wayland_session() {
  const char* socket = g_getenv("WAYLAND_DISPLAY");
  const char* type = g_getenv("XDG_SESSION_TYPE");
  return (socket && *socket) || g_strcmp0(type, "wayland") == 0;
}

// XWayland hands the compositor's pointer to the window over its whole area whatever its X input
// shape says, so on the compositors tried the overlay swallowed every click meant for native
// applications. A stack whose XWayland passes input shapes on may be tried all the same.
bool wayland_allowed() {
  const char* allow = g_getenv(GtkBackend::kAllowWayland);
  return allow && *allow && g_strcmp0(allow, "0") != 0;
}

// The window's top-level GDK window once it is realised.
GdkWindow* realized(GtkWindow* window) { return gtk_widget_get_window(GTK_WIDGET(window)); }

constexpr const char* kRepaintKey = "shell-repaint-limit";

void narrow_invalidation(GdkWindow* window, cairo_region_t* region) {
  if (auto* limit = static_cast<RepaintLimit*>(g_object_get_data(G_OBJECT(window), kRepaintKey)))
    limit->narrow(region, g_get_monotonic_time());
}

}  // namespace

GtkBackend::GtkBackend() : main_thread_(std::this_thread::get_id()) {}

GtkBackend::~GtkBackend() {
  if (composited_handler_) g_signal_handler_disconnect(screen_, composited_handler_);
  shutdown_impl();
  if (web_context_) g_object_unref(web_context_);
}

void GtkBackend::shutdown_impl() {
  trays_.clear();
  while (!windows_.empty()) {
    Window* w = windows_.begin()->second.get();
    GtkWidget* toplevel = GTK_WIDGET(w->window);
    // The page ends first: one that ran on a moment after its bridge was taken down would see
    // its next messages refused.
    if (w->view) webkit_web_view_terminate_web_process(w->view);
    forget(w);
    gtk_widget_destroy(toplevel);
  }
}

Result<void> GtkBackend::init_impl(const Context& context) {
  main_thread_ = std::this_thread::get_id();
  context_ = &context;
  if (wayland_session() && !wayland_allowed())
    return make_error(
        Error::Code::platform,
        "on a Wayland session the window would block clicks to other applications; an X11 "
        "session is needed (set " +
            std::string(kAllowWayland) + "=1 to start anyway)");
  gdk_set_allowed_backends("x11");
  // The program name names the X window class and, with the identifier, nothing else: the web
  // view's storage directories are set explicitly below.
  if (!context.package_info.package_name.empty())
    g_set_prgname(context.package_info.package_name.c_str());
  if (!context.config.productName.empty())
    g_set_application_name(context.config.productName.c_str());
  if (!gtk_init_check(nullptr, nullptr))
    return make_error(Error::Code::platform,
                      "cannot open an X11 display (GDK's X11 backend is required)");

  if (context.default_window_icon) {
    if (GdkPixbuf* icon = pixbuf_from_image(*context.default_window_icon)) {
      gtk_window_set_default_icon(icon);
      g_object_unref(icon);
    }
  }
  prepare_web_context(context);
  screen_ = gdk_screen_get_default();
  composited_handler_ = g_signal_connect_swapped(
      screen_, "composited-changed",
      G_CALLBACK(+[](GtkBackend* self) { self->on_composited_changed(); }), this);
  return {};
}

std::string GtkBackend::app_origin_impl() const { return kOrigin; }

int GtkBackend::run_impl(Task on_started) {
  if (on_started) {
    Result<void> posted = post_impl(std::move(on_started));
    if (!posted) return exit_code_;
  }
  running_ = true;
  gtk_main();
  running_ = false;
  return exit_code_;
}

void GtkBackend::quit_impl(int code) {
  exit_code_ = code;
  accepting_ = false;
  if (running_) gtk_main_quit();
}

bool GtkBackend::is_main_thread_impl() const { return std::this_thread::get_id() == main_thread_; }

Result<void> GtkBackend::post_impl(Task task) {
  if (!accepting_) return make_error(Error::Code::loop_gone, "the event loop has ended");
  // Sources of one priority are dispatched in the order they were attached, so posted tasks run
  // in the order posted. The destroy-notify frees a task that never runs.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
  return {};
}

// ---- windows ----------------------------------------------------------------------------------

Result<GtkBackend::Window*> GtkBackend::find(WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return gone(id);
  return it->second.get();
}

void GtkBackend::forget(Window* w) {
  for (auto& [object, handler] : w->handlers) g_signal_handler_disconnect(object, handler);
  w->handlers.clear();
  if (w->reload_source) g_source_remove(w->reload_source);
  // The GDK window may outlive this record by a moment.
  if (GdkWindow* gdk = realized(w->window)) {
    gdk_window_set_invalidate_handler(gdk, nullptr);
    g_object_set_data(G_OBJECT(gdk), kRepaintKey, nullptr);
  }
  if (w->content) {
    webkit_user_content_manager_unregister_script_message_handler(w->content, kMessageHandler);
    webkit_user_content_manager_unregister_script_message_handler(w->content, kDamageHandler);
    g_object_unref(w->content);
  }
  windows_.erase(w->id);
}

Result<void> GtkBackend::create_window_impl(const WindowRequest& request) {
  const WindowConfig& config = *request.config;
  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.owner = this;
  w.id = request.window;
  w.webview = request.webview;
  w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWidget* widget = GTK_WIDGET(w.window);

  gtk_window_set_title(w.window, config.title.c_str());
  gtk_window_set_default_size(w.window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  if (config.x && config.y)
    gtk_window_move(w.window, static_cast<int>(*config.x), static_cast<int>(*config.y));
  else if (config.center)
    gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
  if (config.minWidth || config.minHeight || config.maxWidth || config.maxHeight) {
    GdkGeometry g{};
    int mask = 0;
    if (config.minWidth || config.minHeight) {
      g.min_width = static_cast<int>(config.minWidth.value_or(0));
      g.min_height = static_cast<int>(config.minHeight.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.maxWidth || config.maxHeight) {
      g.max_width = static_cast<int>(config.maxWidth.value_or(G_MAXSHORT));
      g.max_height = static_cast<int>(config.maxHeight.value_or(G_MAXSHORT));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(w.window, nullptr, &g, static_cast<GdkWindowHints>(mask));
  }
  gtk_window_set_resizable(w.window, config.resizable);
  gtk_window_set_decorated(w.window, config.decorations);
  gtk_window_set_deletable(w.window, config.closable);
  gtk_window_set_focus_on_map(w.window, config.focus);
  gtk_window_set_accept_focus(w.window, config.focusable);
  gtk_window_set_keep_above(w.window, config.alwaysOnTop);
  gtk_window_set_keep_below(w.window, config.alwaysOnBottom);
  // No taskbar button and no pager entry: both are what "skip the taskbar" means to a user.
  gtk_window_set_skip_taskbar_hint(w.window, config.skipTaskbar);
  gtk_window_set_skip_pager_hint(w.window, config.skipTaskbar);
  if (config.visibleOnAllWorkspaces) gtk_window_stick(w.window);
  if (config.maximized) gtk_window_maximize(w.window);
  if (config.fullscreen) gtk_window_fullscreen(w.window);

  if (config.transparent) {
    // Transparency needs a visual with alpha (and a compositor to show it); the window's own
    // background is then cleared so only what the page draws remains.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
      gtk_widget_set_visual(widget, rgba);
    gtk_widget_set_app_paintable(widget, TRUE);
    w.handlers.emplace_back(
        widget, g_signal_connect(widget, "draw",
                                 G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                                   cairo_save(cr);
                                   cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                                   cairo_set_source_rgba(cr, 0, 0, 0, 0);
                                   cairo_paint(cr);
                                   cairo_restore(cr);
                                   return FALSE;
                                 }),
                                 nullptr));
  }

  // The system's close command is the shell's to answer (close_requested); the window stays
  // until the shell destroys it or ends the application.
  w.handlers.emplace_back(
      widget, g_signal_connect(widget, "delete-event",
                               G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                                 auto* win = static_cast<Window*>(data);
                                 win->owner->close_requested(win->id);
                                 return TRUE;
                               }),
                               &w));
  // Every invalidation of the window passes through its repaint limit while it is realized.
  auto limit_repaints = +[](GtkWidget* self, gpointer data) {
    GdkWindow* gdk = gtk_widget_get_window(self);
    g_object_set_data(G_OBJECT(gdk), kRepaintKey, &static_cast<Window*>(data)->repaint);
    gdk_window_set_invalidate_handler(gdk, narrow_invalidation);
  };
  w.handlers.emplace_back(widget,
                          g_signal_connect(widget, "realize", G_CALLBACK(limit_repaints), &w));
  if (gtk_widget_get_realized(widget)) limit_repaints(widget, &w);
  w.handlers.emplace_back(
      widget, g_signal_connect(widget, "unrealize", G_CALLBACK(+[](GtkWidget* self, gpointer) {
                                 GdkWindow* gdk = gtk_widget_get_window(self);
                                 gdk_window_set_invalidate_handler(gdk, nullptr);
                                 g_object_set_data(G_OBJECT(gdk), kRepaintKey, nullptr);
                               }),
                               nullptr));
  // Shown, moved or resized, the window is exposed whole, and repainted whole for a moment. (A
  // window manager also confirms a request that changed nothing, which exposes nothing.)
  w.handlers.emplace_back(
      widget,
      g_signal_connect(widget, "configure-event",
                       G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer data) -> gboolean {
                         auto* win = static_cast<Window*>(data);
                         const GdkEventConfigure& c = event->configure;
                         GdkRectangle now;
                         now.x = c.x;
                         now.y = c.y;
                         now.width = c.width;
                         now.height = c.height;
                         if (!gdk_rectangle_equal(&now, &win->configured)) {
                           win->configured = now;
                           win->repaint.settle(g_get_monotonic_time());
                         }
                         return FALSE;
                       }),
                       &w));
  // A window manager that frames the window takes the frame's input shape from the window's when
  // it hears the window's shape change; a shape set before the window was managed (click-through
  // from the start) must therefore be set again once the window is mapped in its frame.
  w.handlers.emplace_back(
      widget, g_signal_connect(widget, "map-event",
                               G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                                 auto* win = static_cast<Window*>(data);
                                 win->repaint.settle(g_get_monotonic_time());
                                 if (win->ignores_cursor) win->owner->apply_input_shape(*win);
                                 return FALSE;
                               }),
                               &w));
  w.handlers.emplace_back(
      widget, g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                 auto* win = static_cast<Window*>(data);
                                 GtkBackend* owner = win->owner;
                                 const WindowId id = win->id;
                                 owner->forget(win);
                                 owner->window_destroyed(id);
                               }),
                               &w));

  w.view = make_web_view(w, config);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  gtk_widget_show(GTK_WIDGET(w.view));

  w.transparent = config.transparent;
  w.url = request.url;
  windows_.emplace(w.id, std::move(owned));
  webkit_web_view_load_uri(w.view, request.url.c_str());
  if (config.visible) {
    w.wants_shown = true;
    show_if_it_can(w);
  }
  return {};
}

// Without a compositing manager X shows a window's transparent pixels black: a transparent window
// over the work area would blacken the screen. It is held back until a compositor runs, and
// goes again should the compositor end.
void GtkBackend::show_if_it_can(Window& w) {
  if (!w.wants_shown) return;
  GtkWidget* widget = GTK_WIDGET(w.window);
  if (!w.transparent || gdk_screen_is_composited(gtk_widget_get_screen(widget))) {
    gtk_widget_show(widget);
    return;
  }
  gtk_widget_hide(widget);
  lay_out_hidden(w);
  if (said_uncomposited_) return;
  said_uncomposited_ = true;
  std::fprintf(
      stderr,
      "%s: no compositing manager runs on this screen, so the transparent window would show "
      "black; it stays hidden until one starts\n",
      g_get_prgname() ? g_get_prgname() : "shell");
  std::fflush(stderr);
}

// GTK lays out a toplevel only while it is shown, and a page loaded into a web view that was never
// laid out sees a viewport of 0 by 0: a page that places things by its size places them at its
// left edge, and they are seen there the moment the window shows. A window held back is laid
// out at the size it will show with, so its page starts as it would in a shown window.
void GtkBackend::lay_out_hidden(Window& w) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  if (gtk_widget_get_visible(widget)) return;
  GtkAllocation allocation{};
  gtk_window_get_size(w.window, &allocation.width, &allocation.height);
  // GTK allocates only what has been measured first.
  gtk_widget_get_preferred_size(widget, nullptr, nullptr);
  gtk_widget_size_allocate(widget, &allocation);
}

void GtkBackend::on_composited_changed() {
  for (auto& [id, w] : windows_) {
    w->repaint.settle(g_get_monotonic_time());
    show_if_it_can(*w);
  }
}

Result<void> GtkBackend::set_position_impl(WindowId id, PhysicalPosition<std::int32_t> p) {
  auto w = find(id);
  if (!w) return w.error();
  const int scale = scale_of((*w)->window);
  gtk_window_move((*w)->window, to_logical(p.x, scale), to_logical(p.y, scale));
  return {};
}

Result<void> GtkBackend::set_size_impl(WindowId id, PhysicalSize size) {
  auto w = find(id);
  if (!w) return w.error();
  const int scale = scale_of((*w)->window);
  const int width = std::max(1, to_logical(size.width, scale));
  const int height = std::max(1, to_logical(size.height, scale));
  GtkWindow* window = (*w)->window;
  // A window that the user may not resize still takes sizes from its program: GTK derives its
  // fixed-size hints from the default size while it is not resizable.
  if (!gtk_window_get_resizable(window)) gtk_window_set_default_size(window, width, height);
  gtk_window_resize(window, width, height);
  if ((*w)->wants_shown) lay_out_hidden(**w);
  return {};
}

Result<void> GtkBackend::set_ignore_cursor_events_impl(WindowId id, bool ignore) {
  auto w = find(id);
  if (!w) return w.error();
  if (ignore) {
    stop_taking_input(**w);
    return {};
  }
  (*w)->ignores_cursor = false;
  apply_input_shape(**w);
  return {};
}

void GtkBackend::stop_taking_input(Window& w) {
  w.ignores_cursor = true;
  w.was_click_through = true;
  apply_input_shape(w);
  give_focus_back(w);
}

// A window that no longer takes input must not keep the keyboard either: what the user types
// next would reach a page they cannot see. It goes back to the window that had it before
// set_focus took it, or at least away from this one.
void GtkBackend::give_focus_back(Window& w) {
  const XWindowId before = w.focus_before;
  w.focus_before = 0;
  GdkWindow* gdk = realized(w.window);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  // A window the user chose since keeps the keyboard.
  if (!gtk_window_is_active(w.window) &&
      keyboard_window(gdk_window_get_display(gdk)) != GDK_WINDOW_XID(gdk))
    return;
  hand_keyboard(gdk, before);
}

void GtkBackend::apply_input_shape(Window& w) {
  // An empty input shape lets every pointer event fall through to the windows beneath; GTK keeps
  // the shape and applies it again whenever the window is realised.
  if (w.ignores_cursor) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(w.window), empty);
    cairo_region_destroy(empty);
  } else {
    gtk_widget_input_shape_combine_region(GTK_WIDGET(w.window), nullptr);
  }
}

Result<void> GtkBackend::set_visible_on_all_workspaces_impl(WindowId id, bool visible) {
  auto w = find(id);
  if (!w) return w.error();
  if (visible)
    gtk_window_stick((*w)->window);
  else
    gtk_window_unstick((*w)->window);
  return {};
}

Result<void> GtkBackend::show_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  (*w)->wants_shown = true;
  show_if_it_can(**w);
  return {};
}

Result<void> GtkBackend::set_focus_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  GtkWindow* window = (*w)->window;
  GdkWindow* gdk = realized(window);
  if (!gtk_widget_get_visible(GTK_WIDGET(window)) || !gdk) return {};
  if ((gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) || gtk_window_is_active(window))
    return {};
  if (GDK_IS_X11_WINDOW(gdk)) {
    const XWindowId holder = keyboard_window(gdk_window_get_display(gdk));
    if (holder != GDK_WINDOW_XID(gdk)) (*w)->focus_before = holder;
  }
  // Window managers refuse focus requests without a time stamp (focus-stealing prevention); the
  // event being handled gives one, else the X server's current time does.
  guint32 time = gtk_get_current_event_time();
  if (time == GDK_CURRENT_TIME && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(window, time);
  return {};
}

Result<PhysicalPosition<std::int32_t>> GtkBackend::outer_position_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  const int scale = scale_of((*w)->window);
  GdkRectangle r{};
  if (GdkWindow* gdk = realized((*w)->window))
    gdk_window_get_frame_extents(gdk, &r);
  else
    gtk_window_get_position((*w)->window, &r.x, &r.y);
  return PhysicalPosition<std::int32_t>{r.x * scale, r.y * scale};
}

Result<PhysicalPosition<std::int32_t>> GtkBackend::inner_position_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  const int scale = scale_of((*w)->window);
  int x = 0, y = 0;
  if (GdkWindow* gdk = realized((*w)->window))
    gdk_window_get_origin(gdk, &x, &y);
  else
    gtk_window_get_position((*w)->window, &x, &y);
  return PhysicalPosition<std::int32_t>{x * scale, y * scale};
}

Result<PhysicalSize> GtkBackend::outer_size_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  const int scale = scale_of((*w)->window);
  GdkRectangle r{};
  if (GdkWindow* gdk = realized((*w)->window))
    gdk_window_get_frame_extents(gdk, &r);
  else
    gtk_window_get_size((*w)->window, &r.width, &r.height);
  return PhysicalSize{static_cast<std::uint32_t>(r.width * scale),
                      static_cast<std::uint32_t>(r.height * scale)};
}

Result<PhysicalSize> GtkBackend::inner_size_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  const int scale = scale_of((*w)->window);
  int width = 0, height = 0;
  gtk_window_get_size((*w)->window, &width, &height);
  return PhysicalSize{static_cast<std::uint32_t>(width * scale),
                      static_cast<std::uint32_t>(height * scale)};
}

Result<double> GtkBackend::scale_factor_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  GtkWindow* window = (*w)->window;
  return css_scale(scale_of(window), gtk_widget_get_screen(GTK_WIDGET(window)));
}

Result<WindowState> GtkBackend::window_state_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  GtkWindow* window = (*w)->window;
  WindowState s;
  s.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  s.focused = gtk_window_is_active(window);
  if (GdkWindow* gdk = realized(window)) {
    const GdkWindowState st = gdk_window_get_state(gdk);
    s.minimized = st & GDK_WINDOW_STATE_ICONIFIED;
    s.maximized = st & GDK_WINDOW_STATE_MAXIMIZED;
    s.fullscreen = st & GDK_WINDOW_STATE_FULLSCREEN;
  }
  return s;
}

Result<Theme> GtkBackend::theme_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET((*w)->window));
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  // Themes without a dark preference announce a dark variant in their name ("Adwaita-dark").
  const bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
  g_free(name);
  return dark ? Theme::dark : Theme::light;
}

// ---- pages ------------------------------------------------------------------------------------

Result<void> GtkBackend::eval_impl(WebviewId webview, const std::string& script) {
  for (auto& [id, w] : windows_) {
    if (w->webview != webview) continue;
    webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
  }
  return make_error(Error::Code::window_gone,
                    "web view " + std::to_string(webview) + " no longer exists");
}

Result<void> GtkBackend::create_tray_impl(const TrayRequest& request) {
  auto tray = Tray::create(
      request, [this, id = request.id](const std::string& item) { menu_event(id, item); });
  if (!tray) return tray.error();
  trays_[request.id] = std::move(*tray);
  return {};
}

}  // namespace shell::gtk
