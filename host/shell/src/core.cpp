/*
 * Runs the application. AppCore owns the backend and the window, listener and tray lists, all
 * guarded by one mutex. The backend reaches the core through upcalls for page messages, menu
 * clicks, and window or page lifecycle events. A page message is parsed and tied to its web view's
 * window. A plugin: command is then checked against the permission authority and handed to the
 * built-ins; any other command goes to the host's handler, and only from the app's own origin.
 * Events go the other way: deliver groups matching listeners by web view and sends each group one
 * script.
 */
#include "core.hpp"

#include <algorithm>
#include <thread>

#include "shell/event.hpp"
#include "shell/json.hpp"
#include "shell/stop.hpp"

namespace shell {

// ---- backend: default sleep and the upcalls -------------------------------------------------------

Backend::~Backend() = default;

void Backend::sleep_impl(std::chrono::milliseconds duration) {
  // The default blocks the calling thread for the whole duration.
  std::this_thread::sleep_for(duration);
}

void Backend::page_message(WebviewId webview, std::string_view page_url, std::string_view message,
                           std::unique_ptr<ReplySink> reply) {
  // Each upcall forwards to the core set in AppCore's constructor, so a backend must not make
  // upcalls before it has been handed to a core.
  core_->on_page_message(webview, page_url, message, std::move(reply));
}
void Backend::menu_event(std::string_view tray_id, std::string_view item_id) {
  core_->on_menu_event(tray_id, item_id);
}
void Backend::close_requested(WindowId window) { core_->on_close_requested(window); }
void Backend::window_destroyed(WindowId window) { core_->on_window_destroyed(window); }
void Backend::page_load_started(WebviewId webview) { core_->on_page_load_started(webview); }
void Backend::page_died(WebviewId webview) { core_->on_page_died(webview); }
std::optional<PageResponse> Backend::page_file(std::string_view path) const {
  return core_->page_file(path);
}
// Navigation is allowed only to addresses on the app's own origin, by the same prefix rule that
// decides whether a page message is the app's own.
bool Backend::allows_navigation(std::string_view url) const { return core_->is_own_origin(url); }

namespace detail {

// ---- replies ----------------------------------------------------------------------------------------

ReplyState::~ReplyState() { settle(false, "Command " + command_ + " returned without an answer"); }

void ReplyState::settle(bool ok, std::string text) {
  // The exchange lets only the first settle through. A later resolve, reject or the destructor's
  // fallback does nothing. The sink is moved out so it answers once.
  if (settled_.exchange(true)) return;
  std::unique_ptr<ReplySink> sink = std::move(sink_);
  if (!sink) return;
  auto answer = [sink = std::move(sink), ok, text = std::move(text)]() {
    if (ok) {
      sink->resolve(text);
    } else {
      sink->reject(text);
    }
  };
  // The sink is touched only on the main thread; from any other thread the answer is posted to the
  // loop.
  if (core_.on_main_thread()) {
    answer();
  } else {
    // A loop that can no longer take it is ending, and the page with it.
    (void)core_.post(Task(std::move(answer)));
  }
}

// ---- addresses ---------------------------------------------------------------------------------------

bool url_has_origin(std::string_view url, std::string_view origin) {
  if (origin.empty() || url.substr(0, origin.size()) != origin) return false;
  if (url.size() == origin.size()) return true;
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string delivery_script(std::string_view event, const std::vector<std::uint32_t>& handlers,
                            const std::string& payload_json) {
  // JSON is a subset of the script language, so the record goes in as it is; the payload stays
  // last and verbatim, exactly as the shell wrote it.
  std::string script = "window.__shellBridgeDeliver({\"event\":";
  // The event name is quoted and escaped as a JSON string, and handler ids are written as plain
  // numbers. E.g. event "x", handlers 3 and 7 and payload null give
  // window.__shellBridgeDeliver({"event":"x","handlers":[3,7],"payload":null}).
  append_json_string(script, event);
  script += ",\"handlers\":[";
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    if (i) script += ',';
    script += std::to_string(handlers[i]);
  }
  script += "],\"payload\":";
  script += payload_json;
  script += "})";
  return script;
}

// ---- the core -----------------------------------------------------------------------------------------

AppCore::AppCore(Builder builder, Context context, std::unique_ptr<Backend> backend)
    : hooks_(builder), context_(std::move(context)), backend_(std::move(backend)) {
  // The backend's back pointer is set before anything can call it, so its upcalls reach this core
  // for as long as the core owns it.
  backend_->core_ = this;
}

AppCore::~AppCore() = default;

Result<void> AppCore::init() {
  Result<void> ready = backend_->init_impl(context_);
  // The origin is read only after a successful init; window URLs and the origin checks both depend
  // on it.
  if (ready) origin_ = backend_->app_origin_impl();
  return ready;
}

int AppCore::run() {
  // start is passed to the backend's run as a task, and shutdown_impl is called after run returns,
  // whatever the exit code.
  const int code = backend_->run_impl(Task([this] { start(); }));
  backend_->shutdown_impl();
  return code;
}

void AppCore::start() {
  for (const WindowConfig& config : context_.config.app.windows) {
    // Only windows marked create are opened; a failure is passed to stop with the window's label
    // in the message.
    if (!config.create) continue;
    Result<void> created = create_window(config);
    if (!created)
      stop("failed to create window `" + config.label + "`: " + created.error().message);
  }
  App app = this->app();
  // The setup hook runs after the configured windows exist, so it can find them by label.
  Result<void> set_up = hooks_.setup_(app);
  if (!set_up) stop("failed to set up the application: " + set_up.error().message);
}

Result<void> AppCore::create_window(const WindowConfig& config) {
  WindowEntry entry;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Both ids come from one counter under the lock, window first, so every window and web view id
    // is distinct and a web view's id is one above its window's.
    entry.window = next_id_++;
    entry.webview = next_id_++;
  }
  entry.label = config.label;
  entry.config = &config;
  WindowRequest request;
  request.window = entry.window;
  request.webview = entry.webview;
  request.config = &config;
  request.url = origin_ + (config.url.rfind('/', 0) == 0 ? "" : "/") + config.url;
  Result<void> created = backend_->create_window_impl(request);
  // The backend call runs without the lock held, and the entry is recorded only if it succeeded,
  // so a failed window leaves no trace.
  if (created) {
    std::lock_guard<std::mutex> lock(mu_);
    windows_.push_back(std::move(entry));
  }
  return created;
}

Error AppCore::window_gone(const std::string& label) {
  return make_error(Error::Code::window_gone, "window `" + label + "` no longer exists");
}

std::optional<Window> AppCore::webview_window(std::string_view label) {
  std::lock_guard<std::mutex> lock(mu_);
  for (const WindowEntry& e : windows_) {
    // The first live entry with the label wins. shared_from_this requires the core to be owned by
    // a shared_ptr, as Application::build makes it.
    if (e.alive && e.label == label) return Window(shared_from_this(), e.window, e.label);
  }
  return std::nullopt;
}

std::optional<WindowEntry> AppCore::entry_of_window(WindowId window) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const WindowEntry& e : windows_) {
    // Unlike webview_window, this also returns entries of destroyed windows with alive false, so
    // callers check alive themselves.
    if (e.window == window) return e;
  }
  return std::nullopt;
}

std::optional<WindowEntry> AppCore::entry_of_webview(WebviewId webview) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const WindowEntry& e : windows_) {
    if (e.webview == webview) return e;
  }
  return std::nullopt;
}

std::vector<WindowEntry> AppCore::live_windows() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<WindowEntry> live;
  for (const WindowEntry& e : windows_) {
    if (e.alive) live.push_back(e);
  }
  return live;
}

bool AppCore::window_alive(WindowId window) const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::any_of(windows_.begin(), windows_.end(),
                     [&](const WindowEntry& e) { return e.window == window && e.alive; });
}

Result<std::size_t> AppCore::deliver(std::string_view event, const std::string& payload_json,
                                     const std::function<bool(const WindowEntry&)>& target) {
  std::vector<std::pair<WebviewId, std::vector<std::uint32_t>>> groups;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Listeners are matched and grouped by web view under the lock. With a target, a listener
    // whose web view has no entry or fails the filter is skipped; without a target every listener
    // of the event counts.
    for (const Listener& l : listeners_) {
      if (l.event != event) continue;
      if (target) {
        auto e = std::find_if(windows_.begin(), windows_.end(),
                              [&](const WindowEntry& w) { return w.webview == l.webview; });
        if (e == windows_.end() || !target(*e)) continue;
      }
      auto g = std::find_if(groups.begin(), groups.end(),
                            [&](const auto& p) { return p.first == l.webview; });
      if (g == groups.end()) {
        groups.push_back({l.webview, {l.handler}});
      } else {
        g->second.push_back(l.handler);
      }
    }
  }
  // Each hand-over is waited for, from any thread, so that a failed one is the caller's to see.
  std::optional<Error> failed;
  std::size_t reached = 0;
  for (auto& [webview, handlers] : groups) {
    Result<void> handed =
        query([this, webview = webview, script = delivery_script(event, handlers, payload_json)] {
          return backend_->eval_impl(webview, script);
        });
    // Every group is tried even after a failure; only the first error is returned, and the count
    // of reached handlers is then dropped.
    if (handed)
      reached += handlers.size();
    else if (!failed)
      failed = handed.error();
  }
  if (failed) return *failed;
  return reached;
}

void AppCore::add_listener(WebviewId webview, std::uint32_t handler, std::string event) {
  std::lock_guard<std::mutex> lock(mu_);
  // No duplicate check is made: the same web view and handler can be added twice and would then be
  // delivered twice.
  listeners_.push_back(Listener{webview, handler, std::move(event)});
}

void AppCore::remove_listener(WebviewId webview, std::uint32_t handler) {
  std::lock_guard<std::mutex> lock(mu_);
  // Removes every listener with that web view and handler id, whatever its event.
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [&](const Listener& l) {
                                    return l.webview == webview && l.handler == handler;
                                  }),
                   listeners_.end());
}

Result<void> AppCore::create_tray(TrayRequest request, MenuHandler handler) {
  // The backend call runs through query, and the tray is recorded under the lock only when the
  // backend created it.
  return query([this, request = std::move(request), handler]() -> Result<void> {
    Result<void> created = backend_->create_tray_impl(request);
    if (created) {
      std::lock_guard<std::mutex> lock(mu_);
      trays_.emplace_back(request.id, handler);
    }
    return created;
  });
}

void AppCore::exit(int code) {
  // On the main thread the loop is told to quit directly. Elsewhere the quit is posted, and if the
  // loop no longer accepts tasks the code goes to end_process.
  if (on_main_thread()) {
    backend_->quit_impl(code);
    return;
  }
  Result<void> posted = backend_->post_impl(Task([this, code] { backend_->quit_impl(code); }));
  if (!posted) end_process(code);
}

void AppCore::on_menu_event(std::string_view tray_id, std::string_view item_id) {
  MenuHandler handler = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [id, h] : trays_) {
      // The loop does not stop at the first match, so if two trays share an id the last one
      // registered wins.
      if (id == tray_id) handler = h;
    }
  }
  // The handler is called after the lock is released, so it may call back into the core.
  if (handler) handler(app(), std::string(item_id));
}

void AppCore::on_close_requested(WindowId) {
  // The window's own close command ends the application rather than leaving a process behind
  // whose only trace is a menu with nothing to act on.
  exit(0);
}

void AppCore::on_window_destroyed(WindowId window) {
  std::lock_guard<std::mutex> lock(mu_);
  for (WindowEntry& e : windows_) {
    if (e.window != window) continue;
    // The entry is kept with alive false, so entry_of_window still finds it by id. Its listeners
    // are dropped so that events no longer reach it.
    e.alive = false;
    const WebviewId webview = e.webview;
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [&](const Listener& l) { return l.webview == webview; }),
                     listeners_.end());
  }
}

// A new page load drops the web view's listeners, since the page that registered them is gone.
void AppCore::on_page_load_started(WebviewId webview) { forget_listeners(webview); }

void AppCore::on_page_died(WebviewId webview) { forget_listeners(webview); }

void AppCore::forget_listeners(WebviewId webview) {
  std::lock_guard<std::mutex> lock(mu_);
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [&](const Listener& l) { return l.webview == webview; }),
                   listeners_.end());
}

std::optional<PageResponse> AppCore::page_file(std::string_view path) const {
  // With no embedded assets, or no file at the path, nothing is answered; a found file is
  // decompressed and typed by its extension.
  if (!context_.assets) return std::nullopt;
  auto body = context_.assets->get(path);
  if (!body) return std::nullopt;
  return PageResponse{std::move(*body), content_type(path)};
}

bool AppCore::is_own_origin(std::string_view url) const { return url_has_origin(url, origin_); }

// ---- page messages -----------------------------------------------------------------------------------

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A raw payload travels as an array of byte values.
std::optional<std::vector<std::uint8_t>> read_bytes(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const Json& b : value) {
    // Each element must be an integer from 0 to 255: [1,255] reads, while [256], [-1] or [1.5]
    // make the whole message malformed.
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return bytes;
}

}  // namespace

void AppCore::on_page_message(WebviewId webview, std::string_view page_url,
                              std::string_view message, std::unique_ptr<ReplySink> sink) {
  // A strong reference is stored in the invocation, so the core outlives any invocation a handler
  // keeps.
  std::shared_ptr<AppCore> self = shared_from_this();
  // The reader itself keeps its nesting on the heap, but copying, writing or describing a value
  // recurses once per level, and a page can nest far deeper than a thread's stack allows: a
  // container below the limit is left out as it is read, and the call is refused at its arguments.
  bool too_deep = false;
  // With exceptions off, unparsable text gives a discarded value instead of throwing, and it then
  // fails the well-formed check below.
  Json parsed = Json::parse(
      message.begin(), message.end(),
      [&too_deep](int depth, Json::parse_event_t event, Json&) {
        // Only containers that open at depth kMaxMessageDepth or deeper are left out; any other
        // event at any depth is kept.
        if (depth < kMaxMessageDepth || (event != Json::parse_event_t::object_start &&
                                         event != Json::parse_event_t::array_start))
          return true;
        too_deep = true;
        return false;
      },
      false);
  const bool well_formed =
      parsed.is_object() && parsed.contains("cmd") && parsed["cmd"].is_string();
  const std::string command = well_formed ? parsed["cmd"].get<std::string>() : std::string();
  // The reply state exists before any check, so every refusal below, and a handler that never
  // answers, still reaches the page.
  auto reply = std::make_shared<ReplyState>(*this, std::move(sink), command);
  if (!well_formed) {
    reply->reject("malformed bridge message");
    return;
  }
  const std::optional<WindowEntry> entry = entry_of_webview(webview);
  // A message from a web view with no entry, live or destroyed, is refused before any argument is
  // read.
  if (!entry) {
    reply->reject("message from an unknown web view");
    return;
  }

  auto data = std::make_unique<Invocation::Data>();
  data->core = self;
  data->command = command;
  data->webview = webview;
  data->webview_label = entry->label;
  data->window = entry->window;
  data->reply = reply;
  data->too_deep = too_deep;
  // A message carries either bytes or args. With bytes present, args stays empty, and every member
  // read then fails with the bytes error.
  if (parsed.contains("bytes")) {
    data->bytes = read_bytes(parsed["bytes"]);
    if (!data->bytes) {
      reply->reject("malformed bridge message");
      return;
    }
  } else {
    // Missing args read as an empty object, so each required argument reports as missing rather
    // than malformed.
    data->args = parsed.contains("args") ? parsed["args"] : Json::object();
  }
  Invocation invocation(std::move(data));

  const bool own = is_own_origin(page_url);
  if (starts_with(command, "plugin:")) {
    const Origin origin = own ? Origin::local() : Origin::remote(std::string(page_url));
    // The entry's label is passed as both the window and the web view label, since each window has
    // one web view under its own name.
    if (auto refused = context_.authority.check(command, entry->label, entry->label, origin)) {
      invocation.reject(refused->message);
      return;
    }
    Builtins::run(*this, std::move(invocation));
    return;
  }
  // The host's own commands serve the app's own page only.
  if (!own) {
    invocation.reject("Command " + command + " not allowed on a page outside the app");
    return;
  }
  // The handler returns whether it took the command; false is answered as not found through the
  // reply kept here, since the invocation has been moved.
  if (!hooks_.handler_(std::move(invocation))) reply->reject("Command " + command + " not found");
}

}  // namespace detail
}  // namespace shell
