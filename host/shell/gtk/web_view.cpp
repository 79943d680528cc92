// The web view side of the backend: the app's pages served from the record's page files, the
// bridge (the shell's page scripts in, bridge messages out), and the navigation policy.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gtk_backend.hpp"
#include "rendering.hpp"
#include "shader_cache.hpp"
#include "shell/json.hpp"
#include "webkit_errors.hpp"

namespace shell::gtk {
namespace {

// One bridge call's answer channel. The shell settles it exactly once; should it ever be dropped
// unsettled, the page's promise still rejects instead of waiting forever.
class ScriptReply final : public ReplySink {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() override {
    if (reply_) reject("the call was dropped without an answer");
    g_object_unref(context_);
  }
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  // Both answers are values for the bridge script to unwrap ({"ok":VALUE} or {"error":TEXT}):
  // WebKit's error channel takes a C string, and a text holding a NUL would reach the page cut.
  void resolve(const std::string& json) override { answer("{\"ok\":" + json + "}"); }
  void reject(const std::string& message) override {
    std::string json = "{\"error\":";
    append_json_string(json, message);
    answer(json + "}");
  }

 private:
  void answer(const std::string& json) {
    if (!reply_) return;
    // The shell's writer escapes every control character, so the text holds no NUL of its own.
    JSCValue* value = jsc_value_new_from_json(context_, json.c_str());
    if (value) {
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply_, "the host's answer is not JSON");
    }
    release();
  }

  void release() {
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// A web process that dies this many times within kDeathSpan ends the program: a page that cannot
// run would otherwise be restarted for ever behind a still image.
constexpr std::size_t kDeathsToEnd = 5;
constexpr gint64 kDeathSpan = 60 * G_USEC_PER_SEC;
// The first death in that span is answered at once, the next after this long, each further one
// after twice as long as the one before.
constexpr guint kFirstBackoffMs = 1000;

const char* program_name() { return g_get_prgname() ? g_get_prgname() : "shell"; }

const char* why(WebKitWebProcessTerminationReason reason) {
  return reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it used more memory than allowed"
                                                            : "it crashed";
}

// Everything after the origin of an app page's address, so "/index.html" for
// "app://localhost/index.html?desktop=1". The address has been percent-decoded.
std::string request_path(WebKitURISchemeRequest* request) {
  const char* raw = webkit_uri_scheme_request_get_path(request);
  if (!raw) return {};
  char* decoded = g_uri_unescape_string(raw, nullptr);
  std::string path = decoded ? decoded : "";
  g_free(decoded);
  return path;
}

}  // namespace

void GtkBackend::prepare_web_context(const Context& context) {
  keep_shader_cache_off_where_it_cannot_write();
  // A web process that dies before WebKit has taken it in ends the program in WebKit's launcher,
  // before any death is reported to the web view: the program cannot recover from it, but it
  // still ends the way a page that cannot run ends it.
  end_on_webkit_errors(kPageFailureCode);
  // The page's storage (its stored look) lives under the application's identifier, apart from
  // every other program that embeds the same web view.
  const std::string& id = context.config.identifier.empty() ? context.package_info.package_name
                                                            : context.config.identifier;
  gchar* data = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_free(data);
  g_free(cache);
  web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  rendering_ = prepare_rendering();
  webkit_web_context_register_uri_scheme(web_context_, kScheme, on_page_request, this, nullptr);
}

void GtkBackend::on_page_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  const std::string path = request_path(request);
  std::optional<PageResponse> file = backend->page_file(path);
  if (!file) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page file %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::vector<std::uint8_t>(std::move(file->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  const std::string type(file->content_type);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The content type alone decides whether a module runs and an image decodes; fetch() only
  // sees a Content-Type header when the headers are given as well.
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Length",
                              std::to_string(g_bytes_get_size(bytes)).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

WebKitWebView* GtkBackend::make_web_view(Window& w, const WindowConfig& config) {
  w.content = webkit_user_content_manager_new();
  if (context_->config.app.withBridge) {
    // The shell's page scripts run before any script of the page, and only in pages of the app's
    // own origin: a page from anywhere else never sees the bridge.
    const std::string own = std::string(kOrigin) + "/*";
    const gchar* allow[] = {own.c_str(), nullptr};
    for (std::string_view source : context_->page_scripts) {
      const std::string text(source);
      WebKitUserScript* script =
          webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
      webkit_user_content_manager_add_script(w.content, script);
      webkit_user_script_unref(script);
    }
    const std::string signal =
        std::string("script-message-with-reply-received::") + kMessageHandler;
    w.handlers.emplace_back(
        w.content, g_signal_connect(w.content, signal.c_str(), G_CALLBACK(on_script_message), &w));
    webkit_user_content_manager_register_script_message_handler_with_reply(
        w.content, kMessageHandler, nullptr);
  }

  // Any page may say what its frames painted: the word can only make the window repaint less.
  const std::string damage = std::string("script-message-received::") + kDamageHandler;
  w.handlers.emplace_back(
      w.content, g_signal_connect(w.content, damage.c_str(), G_CALLBACK(on_damage_message), &w));
  webkit_user_content_manager_register_script_message_handler(w.content, kDamageHandler);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                            "user-content-manager", w.content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  apply_rendering(settings, rendering_);
  if (config.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  } else if (config.backgroundColor) {
    const Color& c = *config.backgroundColor;
    const GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }
  // A drop is left to the page; should the page not take it, the web view would open the dropped
  // file or link, which the navigation policy refuses.
  if (!config.dragDropEnabled) gtk_drag_dest_unset(GTK_WIDGET(view));

  w.handlers.emplace_back(
      view, g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &w));
  w.handlers.emplace_back(view,
                          g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &w));
  w.handlers.emplace_back(view, g_signal_connect(view, "web-process-terminated",
                                                 G_CALLBACK(on_web_process_terminated), &w));
  // The pet is no browser: the web view's own menu (back, forward, reload) never shows.
  w.handlers.emplace_back(
      view,
      g_signal_connect(view, "context-menu",
                       G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                      WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                       nullptr));
  // Pages may not open windows: the request for a new web view is answered with none.
  w.handlers.emplace_back(
      view, g_signal_connect(view, "create",
                             G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*,
                                            gpointer) -> GtkWidget* { return nullptr; }),
                             nullptr));
  web_view_made(view, w.content);
  return view;
}

gboolean GtkBackend::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // The bridge posts its message as JSON text; anything else is passed on in JSON form, for the
  // shell to refuse.
  gchar* text =
      jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  const char* url = webkit_web_view_get_uri(w->view);
  w->owner->page_message(w->webview, url ? url : "", text ? text : "",
                         std::make_unique<ScriptReply>(reply, jsc_value_get_context(value)));
  g_free(text);
  return TRUE;
}

void GtkBackend::on_damage_message(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                   gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (!w->view) return;
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  // [x, y, width, height, canvas width, canvas height, then any further rectangles as x, y,
  // width, height]; anything else reads as NaN, which asks for the whole window.
  std::vector<double> n;
  if (jsc_value_is_array(value)) {
    JSCValue* length = jsc_value_object_get_property(value, "length");
    // A word of more rectangles than it may hold asks for everything: one too many is read.
    const double count =
        std::fmin(jsc_value_to_double(length), 6 + 4 * (RepaintLimit::kMostRectangles + 1));
    g_object_unref(length);
    for (guint i = 0; i < count; i++) {
      JSCValue* item = jsc_value_object_get_property_at_index(value, i);
      n.push_back(jsc_value_is_number(item) ? jsc_value_to_double(item) : NAN);
      g_object_unref(item);
    }
  }
  if (n.size() < 6 || (n.size() - 6) % 4 != 0) n.assign(6, NAN);
  std::vector<RepaintLimit::Rect> rects{{n[0], n[1], n[2], n[3]}};
  for (std::size_t i = 6; i + 4 <= n.size(); i += 4)
    rects.push_back({n[i], n[i + 1], n[i + 2], n[i + 3]});
  GtkAllocation view;
  gtk_widget_get_allocation(GTK_WIDGET(w->view), &view);
  if (w->repaint.painted(rects, n[4], n[5], view, g_get_monotonic_time()))
    gtk_widget_queue_draw(GTK_WIDGET(w->view));
}

gboolean GtkBackend::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  auto* w = static_cast<Window*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && w->owner->allows_navigation(uri))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default: return FALSE;  // responses: the web view's own handling
  }
}

void GtkBackend::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Once a new page is committed the old one, with every listener it registered, is gone.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* w = static_cast<Window*>(data);
  // A window that takes the mouse only does so for what its page shows (a panel open), and a new
  // page shows none of it: one that was click-through before is so again, or nothing beneath it
  // could be clicked until the page asked for the change itself.
  if (w->was_click_through && !w->ignores_cursor) w->owner->stop_taking_input(*w);
  w->owner->page_load_started(w->webview);
}

void GtkBackend::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer data) {
  // The page runs in a process of its own; should that process die, the window would stay a
  // still image for the rest of the session. It is loaded again, later each time it dies again.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* w = static_cast<Window*>(data);
  // Whatever the dead page had asked for, as after any new page (on_load_changed); and until the
  // page is back, no listener of it hears anything.
  if (w->was_click_through && !w->ignores_cursor) w->owner->stop_taking_input(*w);
  w->owner->page_died(w->webview);

  const gint64 now = g_get_monotonic_time();
  std::vector<gint64>& deaths = w->deaths;
  deaths.erase(std::remove_if(deaths.begin(), deaths.end(),
                              [now](gint64 t) { return now - t >= kDeathSpan; }),
               deaths.end());
  deaths.push_back(now);
  if (deaths.size() >= kDeathsToEnd) {
    std::fprintf(stderr,
                 "%s: the page's process ended %zu times within a minute; the program ends\n",
                 program_name(), deaths.size());
    std::fflush(stderr);
    w->owner->quit_impl(kPageFailureCode);
    return;
  }
  const guint delay = deaths.size() == 1 ? 0 : kFirstBackoffMs << (deaths.size() - 2);
  if (delay == 0)
    std::fprintf(stderr, "%s: the page's process ended (%s); loading the page again\n",
                 program_name(), why(reason));
  else
    std::fprintf(stderr, "%s: the page's process ended (%s); loading the page again in %u s\n",
                 program_name(), why(reason), delay / 1000);
  std::fflush(stderr);
  if (w->reload_source) g_source_remove(w->reload_source);
  w->reload_source = 0;
  if (delay == 0) {
    reload_page(*w);
    return;
  }
  w->reload_source = g_timeout_add(
      delay,
      [](gpointer data) -> gboolean {
        auto* win = static_cast<Window*>(data);
        win->reload_source = 0;
        reload_page(*win);
        return G_SOURCE_REMOVE;
      },
      w);
}

void GtkBackend::reload_page(Window& w) {
  // A reload repeats the page that was committed; a process that died before any was has none
  // to repeat, and the first address is loaded instead.
  if (webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(w.view)))
    webkit_web_view_reload(w.view);
  else
    webkit_web_view_load_uri(w.view, w.url.c_str());
}

}  // namespace shell::gtk
