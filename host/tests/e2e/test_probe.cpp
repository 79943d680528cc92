// The end-to-end tests' window into the page and the relay: a backend derived from the GTK one,
// compiled only into the test builds of the program (it defines make_platform_backend, so the
// GTK library's own copy is never linked), never into the program itself.
//
// The tests write one request per line to the program's standard input:
//   {"id": N, "js": "BODY", "page": false}
// BODY is the body of an async function run in the page: in a script world of the probe's own
// (it sees the page's document, not the page's script globals), or with "page": true in the
// page's own world. The answer is one line on the standard output:
//   probe {"id": N, "value": VALUE}     or     probe {"id": N, "error": "TEXT"}
// A script at document start, in the same world, records the pointer events the page sees, and
// its context-menu events, in `probe.events`: [type, clientX, clientY, isTrusted, time], most
// recent last.
//
// The request {"id": N, "relay": true} answers with the durations, in microseconds, of the
// relay passes since the previous such request: the time from the end of one sleep of the
// shell's clock to the start of the next on the same thread (the relay thread is the only one
// that sleeps on it).
//
// With MIRELO_PROBE_HOLD_BRIDGE set, every document of the page starts with its bridge held: what
// the page posts to the host (its listening among it) waits in the page until the request
// {"id": N, "js": "return __probeRelease()", "page": true} lets it go, in order. A test thus sees
// the host while the page has not listened yet, however fast the page starts.
//
// The request {"id": N, "repaints": true} answers with the web view's repaints since the previous
// such request: [x, y, width, height, area] of each, the extents of what it repainted and the
// area of the rectangles that make it up, in window pixels.
//
// The request {"id": N, "navigations": true} answers with the navigation policy's decisions
// since the previous such request, in order: ["use", URI] or ["ignore", URI] for each navigation
// of the probed web view that the policy decided on (the probe stands between the backend and
// WebKit's two decision calls).

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "gtk_backend.hpp"
#include "shell/app.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kWorld = "mirelo-test-probe";

constexpr const char* kRecorder = R"JS(
(() => {
  const probe = { events: [] };
  globalThis.probe = probe;
  const keep = (e) => {
    probe.events.push([e.type, e.clientX, e.clientY, e.isTrusted, performance.now()]);
    if (probe.events.length > 500) probe.events.splice(0, 100);
  };
  for (const type of ['pointermove', 'pointerdown', 'click', 'contextmenu'])
    addEventListener(type, keep, { capture: true });
})();
)JS";

constexpr const char* kHolder = R"JS(
(() => {
  const shell = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
  if (!shell) return;
  const post = shell.postMessage.bind(shell);
  const held = [];
  let holding = true;
  Object.defineProperty(shell, 'postMessage', {
    value: (message) => (holding ? new Promise((resolve, reject) => held.push([message, resolve, reject])) : post(message)),
  });
  Object.defineProperty(window, '__probeRelease', {
    value: () => {
      holding = false;
      for (const [message, resolve, reject] of held.splice(0)) post(message).then(resolve, reject);
      return true;
    },
  });
})();
)JS";

WebKitWebView* probed = nullptr;

using Clock = std::chrono::steady_clock;
std::mutex passes_mutex;
std::vector<long long> passes;                       // microseconds
std::vector<std::array<long long, 5>> repaints;      // main thread only
nlohmann::json decisions = nlohmann::json::array();  // main thread only

void answer(const nlohmann::json& reply) {
  const std::string line = "probe " + reply.dump() + "\n";
  (void)!write(STDOUT_FILENO, line.data(), line.size());
}

void run_request(const std::string& line) {
  const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
  if (request.is_object() && request.value("relay", false)) {
    std::vector<long long> taken;
    {
      std::lock_guard<std::mutex> lock(passes_mutex);
      taken.swap(passes);
    }
    answer({{"id", request.value("id", nlohmann::json())}, {"value", taken}});
    return;
  }
  if (request.is_object() && request.value("repaints", false)) {
    std::vector<std::array<long long, 5>> taken;
    taken.swap(repaints);
    answer({{"id", request.value("id", nlohmann::json())}, {"value", taken}});
    return;
  }
  if (request.is_object() && request.value("navigations", false)) {
    nlohmann::json taken = nlohmann::json::array();
    taken.swap(decisions);
    answer({{"id", request.value("id", nlohmann::json())}, {"value", taken}});
    return;
  }
  if (!request.is_object() || !request.contains("js") || !request["js"].is_string()) {
    answer({{"id", nullptr}, {"error", "malformed request: " + line}});
    return;
  }
  auto* id = new nlohmann::json(request.value("id", nlohmann::json()));
  const std::string body = request["js"].get<std::string>();
  webkit_web_view_call_async_javascript_function(
      probed, body.c_str(), static_cast<gssize>(body.size()), nullptr,
      request.value("page", false) ? nullptr : kWorld, "probe://request", nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* id = static_cast<nlohmann::json*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          answer({{"id", *id}, {"error", error ? error->message : "no value"}});
          g_clear_error(&error);
        } else {
          gchar* json = jsc_value_to_json(value, 0);
          answer({{"id", *id},
                  {"value", nlohmann::json::parse(json ? json : "null", nullptr, false)}});
          g_free(json);
          g_object_unref(value);
        }
        delete id;
      },
      id);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* text = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) return G_SOURCE_REMOVE;
  if (text) {
    std::string line(text, length);
    g_free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) run_request(line);
  }
  return G_SOURCE_CONTINUE;
}

// The relay's sleep, timed.
void timed_sleep(std::chrono::milliseconds duration) {
  thread_local std::optional<Clock::time_point> woke;
  const Clock::time_point begin = Clock::now();
  if (woke) {
    const long long us =
        std::chrono::duration_cast<std::chrono::microseconds>(begin - *woke).count();
    std::lock_guard<std::mutex> lock(passes_mutex);
    if (passes.size() < 100000) passes.push_back(us);
  }
  std::this_thread::sleep_for(duration);
  woke = Clock::now();
}

gboolean record_repaint(GtkWidget*, cairo_t* cr, gpointer) {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  long long area = 0;
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  if (list->status == CAIRO_STATUS_SUCCESS) {
    for (int i = 0; i < list->num_rectangles; i++)
      area += (long long)(list->rectangles[i].width * list->rectangles[i].height);
  } else {
    area = (long long)((x1 - x0) * (y1 - y0));
  }
  cairo_rectangle_list_destroy(list);
  if (repaints.size() < 100000)
    repaints.push_back(
        {(long long)x0, (long long)y0, (long long)(x1 - x0), (long long)(y1 - y0), area});
  return FALSE;
}

void attach(WebKitWebView* view, WebKitUserContentManager* content) {
  if (probed) return;  // one page is probed: the first window's
  probed = view;
  WebKitUserScript* recorder = webkit_user_script_new_for_world(
      kRecorder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, recorder);
  webkit_user_script_unref(recorder);
  if (g_getenv("MIRELO_PROBE_HOLD_BRIDGE")) {
    // In the page's own world, after the shell's bridge script (added before this).
    WebKitUserScript* holder =
        webkit_user_script_new(kHolder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, holder);
    webkit_user_script_unref(holder);
  }
  g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
        std::fprintf(stderr, "probe: the web process ended (reason %d)\n",
                     static_cast<int>(reason));
      }),
      nullptr);
  g_signal_connect(view, "draw", G_CALLBACK(record_repaint), nullptr);
  // The page's console goes to standard output too, for the test logs.
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view),
                                                              TRUE);
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
  g_io_channel_unref(input);
}

class ProbeBackend final : public GtkBackend {
 protected:
  void sleep_impl(std::chrono::milliseconds duration) override { timed_sleep(duration); }
  void web_view_made(WebKitWebView* view, WebKitUserContentManager* content) override {
    attach(view, content);
  }
};

using Decide = void (*)(WebKitPolicyDecision*);

// Records a navigation's decision, then makes it as WebKit's own function does. Only the first
// call on a decision decides: WebKit calls "use" again on a decision as it lets go of it, which
// does nothing to one already made.
void decide(WebKitPolicyDecision* decision, const char* how, const char* name) {
  static const char* const kDecided = "mirelo-test-probe-decided";
  if (probed && WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision) &&
      !g_object_get_data(G_OBJECT(decision), kDecided)) {
    g_object_set_data(G_OBJECT(decision), kDecided, GINT_TO_POINTER(1));
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    decisions.push_back({how, uri ? uri : ""});
  }
  reinterpret_cast<Decide>(dlsym(RTLD_NEXT, name))(decision);
}

}  // namespace
}  // namespace shell::gtk

// The backend's calls of WebKit's two decisions come here first: the program's own definitions
// of them take the place of the library's, which they then call.
extern "C" void webkit_policy_decision_use(WebKitPolicyDecision* decision) {
  shell::gtk::decide(decision, "use", "webkit_policy_decision_use");
}
extern "C" void webkit_policy_decision_ignore(WebKitPolicyDecision* decision) {
  shell::gtk::decide(decision, "ignore", "webkit_policy_decision_ignore");
}

std::unique_ptr<shell::Backend> shell::make_platform_backend() {
  return std::make_unique<gtk::ProbeBackend>();
}
