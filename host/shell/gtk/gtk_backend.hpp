#pragma once

// The Linux backend: GTK 3 windows with a WebKitGTK 4.1 web view each, the app's pages served
// from the record's page files through a URI scheme of its own, a notification-area icon through
// a StatusNotifier host or the X tray.
//
// GDK's X11 backend is forced: Wayland gives a client no global pointer position, no placement
// of its own windows and no keep-above, all of which the overlay needs. On a Wayland session the
// start stops (see init_impl) unless the user asks for XWayland explicitly.
//
// Pixels. GDK works in logical (application) pixels and X11 scales every window of a display by
// one integer factor (GDK_SCALE). The shell speaks physical pixels, so every position and size
// is multiplied by that factor on the way out and divided by it on the way in, here and nowhere
// else. The web view zooms its pages further by the screen's font resolution (Xft.dpi) over 96,
// the way desktops on X11 scale by 150 % or 200 %, so a page's CSS pixel is that many GDK
// pixels: the scale factor the shell reports is the product of both (css_scale).

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "focus.hpp"
#include "rendering.hpp"
#include "repaint.hpp"
#include "shell/backend.hpp"

namespace shell::gtk {

class Tray;

// Physical pixels per CSS pixel of a page at its normal zoom, for a window scale of
// `window_scale` on `screen`.
double css_scale(int window_scale, GdkScreen* screen);

class GtkBackend : public Backend {
 public:
  GtkBackend();
  ~GtkBackend() override;

  // The custom scheme of the app's pages and their origin.
  static constexpr const char* kScheme = "app";
  static constexpr const char* kOrigin = "app://localhost";
  // The name under which the bridge script posts to the host: window.webkit.messageHandlers.NAME.
  static constexpr const char* kMessageHandler = "shell";
  // The page's word on what each of its frames painted (see repaint.hpp).
  static constexpr const char* kDamageHandler = "damage";
  // Set (to anything but "0"), it lets the program start on a Wayland session, which it
  // otherwise refuses.
  static constexpr const char* kAllowWayland = "MIRELO_ALLOW_WAYLAND";
  // The exit code when a page's process keeps dying: the program ends rather than stay frozen,
  // with the code of a start-up stop (it cannot show the cat), as on Windows.
  static constexpr int kPageFailureCode = 101;

 protected:
  Result<void> init_impl(const Context& context) override;
  std::string app_origin_impl() const override;
  int run_impl(Task on_started) override;
  void quit_impl(int code) override;
  bool is_main_thread_impl() const override;
  Result<void> post_impl(Task task) override;

  Result<void> create_window_impl(const WindowRequest& request) override;
  Result<void> set_position_impl(WindowId window, PhysicalPosition<std::int32_t> position) override;
  Result<void> set_size_impl(WindowId window, PhysicalSize size) override;
  Result<void> set_ignore_cursor_events_impl(WindowId window, bool ignore) override;
  Result<void> set_visible_on_all_workspaces_impl(WindowId window, bool visible) override;
  Result<void> show_impl(WindowId window) override;
  Result<void> set_focus_impl(WindowId window) override;
  Result<PhysicalPosition<std::int32_t>> outer_position_impl(WindowId window) override;
  Result<PhysicalPosition<std::int32_t>> inner_position_impl(WindowId window) override;
  Result<PhysicalSize> outer_size_impl(WindowId window) override;
  Result<PhysicalSize> inner_size_impl(WindowId window) override;
  Result<double> scale_factor_impl(WindowId window) override;
  Result<WindowState> window_state_impl(WindowId window) override;
  Result<Theme> theme_impl(WindowId window) override;

  Result<std::optional<Monitor>> primary_monitor_impl() override;
  Result<std::optional<Monitor>> current_monitor_impl(WindowId window) override;
  Result<std::vector<Monitor>> available_monitors_impl() override;
  Result<PhysicalPosition<double>> cursor_position_impl() override;

  Result<void> eval_impl(WebviewId webview, const std::string& script) override;
  Result<void> create_tray_impl(const TrayRequest& request) override;
  void shutdown_impl() override;

  // Each window's web view once it is made, before its first page loads. The end-to-end tests'
  // build of the program derives from this backend to watch the page from here; the program
  // itself has nothing to add.
  virtual void web_view_made(WebKitWebView*, WebKitUserContentManager*) {}

 private:
  // One window of the shell with its one web view. Its page talks to the host through a content
  // manager of its own, so that every bridge message is known to come from this web view.
  struct Window {
    GtkBackend* owner = nullptr;
    WindowId id = 0;
    WebviewId webview = 0;
    GtkWindow* window = nullptr;                  // a toplevel: GTK holds it until destroyed
    WebKitWebView* view = nullptr;                // a child of window
    WebKitUserContentManager* content = nullptr;  // one reference held here
    bool ignores_cursor = false;
    bool was_click_through = false;  // it has ignored cursor events at some time
    bool transparent = false;
    bool wants_shown = false;   // asked to show; a transparent one waits for a compositor
    RepaintLimit repaint;       // what a new frame of the web view repaints
    GdkRectangle configured{};  // where the window was last placed, as the X server says

    XWindowId focus_before = 0;  // who had the keyboard before set_focus took it
    std::string url;             // the first page's address
    std::vector<gint64> deaths;  // monotonic µs of its web process's deaths in the last minute
    guint reload_source = 0;     // a reload after a death, waiting for its time
    std::vector<std::pair<gpointer, gulong>> handlers;  // taken down before anything else
  };

  Result<Window*> find(WindowId id);
  void forget(Window* window);
  void apply_input_shape(Window& window);
  // Back to click-through, as a window at rest is; the keyboard it holds goes back.
  void stop_taking_input(Window& window);
  void give_focus_back(Window& window);
  void show_if_it_can(Window& window);
  void lay_out_hidden(Window& window);
  void on_composited_changed();

  // Web view parts (web_view.cpp).
  void prepare_web_context(const Context& context);
  WebKitWebView* make_web_view(Window& w, const WindowConfig& config);
  static void on_page_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer window);
  static void on_damage_message(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                                gpointer window);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer window);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer window);
  static void reload_page(Window& window);

  std::thread::id main_thread_;
  std::atomic<bool> accepting_{true};  // false once the loop has been asked to end
  int exit_code_ = 0;
  bool running_ = false;

  const Context* context_ = nullptr;  // the record; the shell keeps it for the life of the app
  WebKitWebContext* web_context_ = nullptr;
  Rendering rendering_ = Rendering::cpu;
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  std::map<std::string, std::unique_ptr<Tray>> trays_;
  GdkScreen* screen_ = nullptr;  // whose compositing is followed
  gulong composited_handler_ = 0;
  bool said_uncomposited_ = false;
};

}  // namespace shell::gtk
