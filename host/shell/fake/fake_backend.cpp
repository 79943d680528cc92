/*
 * A scriptable in-process backend for shell tests. It records each platform call as an Op, fails
 * the calls a test names, keeps windows, trays, monitors and pages in memory, and runs a task
 * queue as its event loop. The backend's state sits under the mutex mu_ with the condition
 * variable cv_, which also carries the started and quit signals. Tests act from their own thread
 * by posting tasks through run_on_main or send and waiting on promises. FakePage stands in for a
 * web view, and Clock lets a test release sleeps one at a time.
 */
#include "fake_backend.hpp"

#include <cstdio>
#include <future>
#include <sstream>

#include "shell/json.hpp"

namespace shell::fake {

// ---- clock ------------------------------------------------------------------------------------------

void Clock::sleep(std::chrono::milliseconds duration) {
  // Every call is recorded first in both modes, so sleeps() lists the durations asked for in
  // order. The notify wakes wait_for_sleeper, which in real mode waits only for such an entry.
  std::unique_lock<std::mutex> lock(mu_);
  sleeps_.push_back(duration);
  cv_.notify_all();
  if (mode_ == Mode::real) {
    lock.unlock();
    std::this_thread::sleep_for(duration);
    return;
  }
  // In stepped mode the caller counts as asleep until step hands out a release; each release wakes
  // exactly one sleeper, which consumes it.
  ++asleep_;
  cv_.notify_all();
  cv_.wait(lock, [&] { return released_ > 0; });
  --released_;
  --asleep_;
  cv_.notify_all();
}

// Each pass releases one sleeper, then waits until the woken code has recorded a new sleep and is
// asleep again. Example: with one sleep pending, step(2) returns true once the third sleep has
// begun. A pass returns false on timeout, which also happens when the woken code ends without
// sleeping again.
bool Clock::step(unsigned passes, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  for (unsigned i = 0; i < passes; ++i) {
    if (!cv_.wait_for(lock, timeout, [&] { return asleep_ > 0 && released_ == 0; })) return false;
    const std::size_t before = sleeps_.size();
    ++released_;
    cv_.notify_all();
    if (!cv_.wait_for(lock, timeout,
                      [&] { return sleeps_.size() > before && asleep_ > 0 && released_ == 0; })) {
      return false;
    }
  }
  return true;
}

// In stepped mode this needs a sleeper blocked now; in real mode, where nobody blocks on the
// clock, a recorded sleep is enough.
bool Clock::wait_for_sleeper(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, timeout,
                      [&] { return asleep_ > 0 || (mode_ == Mode::real && !sleeps_.empty()); });
}

std::vector<std::chrono::milliseconds> Clock::sleeps() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sleeps_;
}

// ---- page -------------------------------------------------------------------------------------------

Answer FakePage::listen(const std::string& event) {
  // The handler is registered before the call, so a delivery that arrives while listen runs
  // already matches. A rejected listen removes it again. Numbers start at next_handler_, which
  // navigate resets to 1.
  std::uint32_t handler;
  {
    std::lock_guard<std::mutex> lock(mu_);
    handler = next_handler_++;
    handlers_[handler] = event;
  }
  Json args;
  args["event"] = event;
  args["handler"] = handler;
  Answer answer = invoke("plugin:event|listen", write_json(args));
  if (!answer.resolved) {
    std::lock_guard<std::mutex> lock(mu_);
    handlers_.erase(handler);
  }
  return answer;
}

Answer FakePage::invoke(const std::string& command, const std::string& args_json) {
  // args_json is inserted as it stands, so it must already be JSON text; only the command name is
  // escaped.
  std::string message = "{\"cmd\":";
  append_json_string(message, command);
  message += ",\"args\":" + args_json + "}";
  return post(message);
}

Answer FakePage::invoke_bytes(const std::string& command, const std::vector<std::uint8_t>& bytes) {
  Json message;
  message["cmd"] = command;
  message["bytes"] = bytes;
  return post(write_json(message));
}

Answer FakePage::post(const std::string& message) {
  // Sends with the page's current url, so after navigate the messages come from the new address.
  return backend_.send(webview_, url(), message);
}

std::vector<Delivery> FakePage::deliveries() const {
  std::lock_guard<std::mutex> lock(mu_);
  return deliveries_;
}

std::vector<Delivery> FakePage::deliveries(const std::string& event) const {
  std::vector<Delivery> of_event;
  for (const Delivery& d : deliveries()) {
    if (d.event == event) of_event.push_back(d);
  }
  return of_event;
}

void FakePage::clear_deliveries() {
  std::lock_guard<std::mutex> lock(mu_);
  deliveries_.clear();
}

void FakePage::navigate(const std::string& url) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A new load forgets every handler and restarts numbering at 1. The lock is dropped before
    // run_on_main blocks on the main thread.
    url_ = url;
    handlers_.clear();
    next_handler_ = 1;
  }
  backend_.run_on_main([this] { backend_.page_load_started(webview_); });
}

void FakePage::die() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Unlike navigate, this keeps the url and the handler numbering; only the registrations go.
    handlers_.clear();
  }
  backend_.run_on_main([this] { backend_.page_died(webview_); });
}

std::string FakePage::url() const {
  std::lock_guard<std::mutex> lock(mu_);
  return url_;
}

void FakePage::receive(const std::string& script) {
  // What bridge.js's deliver does: every listed handler that this page registered for the event.
  static const std::string kPrefix = "window.__shellBridgeDeliver(";
  // Any script other than a single deliver call is ignored, and so is a record that is not a JSON
  // object.
  if (script.rfind(kPrefix, 0) != 0 || script.back() != ')') return;
  const std::string record = script.substr(kPrefix.size(), script.size() - kPrefix.size() - 1);
  const Json parsed = Json::parse(record, nullptr, false);
  if (!parsed.is_object()) return;
  static const std::string kPayload = "\"payload\":";
  // The payload is cut from the raw text, so a test sees the exact JSON that was sent. The cut
  // stops one character before the record's end, which takes "payload" to be the last key.
  // Example: {"event":"e","handlers":[3],"payload":{"a":1}} gives {"a":1}.
  const std::size_t at = record.find(kPayload);
  const std::string payload =
      record.substr(at + kPayload.size(), record.size() - at - kPayload.size() - 1);
  const std::string event = parsed["event"].get<std::string>();
  std::lock_guard<std::mutex> lock(mu_);
  // Handlers listed for another event, or cleared by navigate or die, receive nothing.
  for (const Json& h : parsed["handlers"]) {
    const std::uint32_t handler = h.get<std::uint32_t>();
    auto it = handlers_.find(handler);
    if (it != handlers_.end() && it->second == event)
      deliveries_.push_back(Delivery{event, handler, payload});
  }
}

// ---- backend: script and observation ------------------------------------------------------------------

void trace_ops(FakeBackend& backend) {
  // Writes each recorded op to standard output as one line: the name, then the arguments if there
  // are any.
  backend.watch([](const Op& op) {
    const std::string line = (op.args.empty() ? op.name : op.name + " " + op.args) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);  // whatever ends the process next, this line is out
  });
}

Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                std::int32_t work_x, std::int32_t work_y, std::uint32_t work_width,
                std::uint32_t work_height, double scale) {
  Monitor m;
  m.size = {width, height};
  m.position = {x, y};
  m.work_area_position = {work_x, work_y};
  m.work_area_size = {work_width, work_height};
  m.scale_factor = scale;
  return m;
}

FakeBackend::FakeBackend(Clock::Mode clock) : clock_(clock) {
  // One 1920x1080 monitor whose work area is 40 pixels shorter, set as primary. current_ stays
  // unset, so current_monitor falls back to the primary.
  monitors_ = {monitor(0, 0, 1920, 1080, 0, 0, 1920, 1040)};
  primary_ = 0;
}

FakeBackend::~FakeBackend() = default;

// An index past the end of `monitors`, or no index, makes primary_monitor and current_monitor
// report no monitor rather than fail.
void FakeBackend::set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary,
                               std::optional<std::size_t> current) {
  std::lock_guard<std::mutex> lock(mu_);
  monitors_ = std::move(monitors);
  primary_ = primary;
  current_ = current;
}

void FakeBackend::set_pointer(double x, double y) {
  std::lock_guard<std::mutex> lock(mu_);
  pointer_ = {x, y};
}

void FakeBackend::set_scale_factor(double scale) {
  std::lock_guard<std::mutex> lock(mu_);
  scale_ = scale;
  // Applies to every existing window, and through scale_ to the windows create_window makes later.
  for (FakeWindow& w : windows_) w.scale_factor = scale;
}

void FakeBackend::set_window_position(const std::string& label,
                                      PhysicalPosition<std::int32_t> position) {
  std::lock_guard<std::mutex> lock(mu_);
  // Every window with this label moves, destroyed ones included.
  for (FakeWindow& w : windows_) {
    if (w.label == label) w.position = position;
  }
}

void FakeBackend::set_window_frame(const std::string& label,
                                   PhysicalPosition<std::int32_t> content_offset) {
  std::lock_guard<std::mutex> lock(mu_);
  for (FakeWindow& w : windows_) {
    // This offset is what inner_position adds to the outer position.
    if (w.label == label) w.content_offset = content_offset;
  }
}

void FakeBackend::fail(const std::string& name, const std::string& message) {
  std::lock_guard<std::mutex> lock(mu_);
  // Each later call recorded under `name` fails with this text until succeed is called; the call
  // is still recorded first.
  failures_[name] = message.empty() ? "the fake refused " + name : message;
}

void FakeBackend::succeed(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  failures_.erase(name);
}

std::vector<Op> FakeBackend::ops() const {
  std::lock_guard<std::mutex> lock(mu_);
  return ops_;
}

std::vector<Op> FakeBackend::ops(const std::string& name) const {
  std::vector<Op> named;
  for (const Op& op : ops()) {
    if (op.name == name) named.push_back(op);
  }
  return named;
}

void FakeBackend::clear_ops() {
  std::lock_guard<std::mutex> lock(mu_);
  ops_.clear();
}

void FakeBackend::watch(std::function<void(const Op&)> watcher) {
  std::lock_guard<std::mutex> lock(mu_);
  // Only one watcher is kept, so a new one replaces the old. record calls it with mu_ held, so the
  // watcher must not call anything here that locks mu_.
  watcher_ = std::move(watcher);
}

std::optional<FakeWindow> FakeBackend::window(const std::string& label) const {
  std::lock_guard<std::mutex> lock(mu_);
  // Returns a copy of the first window with this label, whether or not it is alive.
  for (const FakeWindow& w : windows_) {
    if (w.label == label) return w;
  }
  return std::nullopt;
}

std::vector<FakeTray> FakeBackend::trays() const {
  std::lock_guard<std::mutex> lock(mu_);
  return trays_;
}

FakePage& FakeBackend::page(const std::string& label) {
  std::lock_guard<std::mutex> lock(mu_);
  for (const FakeWindow& w : windows_) {
    // pages_ holds each page by unique_ptr and no code here erases one, so the reference stays
    // valid once the lock is released.
    if (w.label == label) return *pages_.at(w.webview);
  }
  throw std::out_of_range("no web view labelled " + label);
}

// ---- backend: acting as system and user -------------------------------------------------------------------

bool FakeBackend::run_on_main(std::function<void()> fn, std::chrono::milliseconds timeout) {
  std::promise<void> done;
  std::future<void> ran = done.get_future();
  // fn runs on the loop's thread, and the promise tells this thread that it ran. The result is
  // false when the loop refused the task, when the timeout passed first, or when the loop ended
  // and dropped the task, which breaks the promise.
  Result<void> posted = post_impl(Task([fn = std::move(fn), done = std::move(done)]() mutable {
    fn();
    done.set_value();
  }));
  if (!posted) return false;
  if (ran.wait_for(timeout) != std::future_status::ready) return false;
  try {
    ran.get();
    return true;
  } catch (const std::future_error&) {
    return false;  // dropped unrun by a loop that ended
  }
}

bool FakeBackend::barrier(std::chrono::milliseconds timeout) {
  // The queue runs in order, so true means every task posted before this one has run.
  return run_on_main([] {}, timeout);
}

bool FakeBackend::choose_menu_item(const std::string& tray_id, const std::string& item_id) {
  bool offered = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const FakeTray& t : trays_) {
      if (t.request.id != tray_id) continue;
      for (const MenuEntry& e : t.request.menu) {
        // Only an enabled item, not a separator, of the named tray can be chosen; otherwise the
        // main thread is never asked.
        if (e.kind == MenuEntry::Kind::item && e.id == item_id && e.enabled) offered = true;
      }
    }
  }
  if (!offered) return false;
  return run_on_main([this, tray_id, item_id] { menu_event(tray_id, item_id); });
}

bool FakeBackend::request_close(const std::string& label) {
  std::optional<FakeWindow> w = window(label);
  if (!w) return false;
  return run_on_main([this, id = w->id] { close_requested(id); });
}

bool FakeBackend::destroy_window(const std::string& label) {
  std::optional<FakeWindow> w = window(label);
  if (!w) return false;
  return run_on_main([this, id = w->id] {
    {
      std::lock_guard<std::mutex> lock(mu_);
      // The window is marked dead before window_destroyed runs. From then on find_window misses
      // it, and every window call on it fails with "no such window".
      if (FakeWindow* fw = find_window(id)) fw->alive = false;
    }
    window_destroyed(id);
  });
}

bool FakeBackend::wait_started(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  // run_impl sets started_ only after on_started has returned.
  return cv_.wait_for(lock, timeout, [&] { return started_; });
}

void FakeBackend::drive(std::function<void(FakeBackend&)> driver) {
  std::lock_guard<std::mutex> lock(mu_);
  // run_impl starts the driver once start-up is done, on a detached thread.
  driver_ = std::move(driver);
}

std::size_t FakeBackend::pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  return queue_.size();
}

bool FakeBackend::running() const {
  std::lock_guard<std::mutex> lock(mu_);
  return running_;
}

Answer FakeBackend::send(WebviewId webview, const std::string& url, const std::string& message) {
  struct Sink final : ReplySink {
    Sink(FakeBackend& b, std::shared_ptr<std::promise<Answer>> p)
        : backend(b), promise(std::move(p)) {}
    void resolve(const std::string& json) override {
      // The answer also records whether the reply was given on the main thread.
      promise->set_value(Answer{true, json, backend.is_main_thread()});
    }
    void reject(const std::string& text) override {
      promise->set_value(Answer{false, text, backend.is_main_thread()});
    }
    FakeBackend& backend;
    std::shared_ptr<std::promise<Answer>> promise;
  };
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  Result<void> posted = post_impl(Task([this, webview, url, message, promise] {
    page_message(webview, url, message, std::make_unique<Sink>(*this, promise));
  }));
  if (!posted) return Answer{false, "<the loop took no message>"};
  // Only a call that is never answered should meet this: a message nested 80,000 levels deep
  // took over 5 s to be refused under ThreadSanitizer on a loaded machine.
  if (answer.wait_for(60s) != std::future_status::ready) return Answer{false, "<no answer>"};
  // The task and the sink share the promise. When both are destroyed with the promise unsettled,
  // it is broken and get throws.
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return Answer{false, "<reply dropped unsettled>"};
  }
}

// ---- backend: hooks --------------------------------------------------------------------------------------

std::optional<Error> FakeBackend::record(const std::string& name, const std::string& target,
                                         const std::string& args) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::thread::id self = std::this_thread::get_id();
  // Every hook call is recorded, even one that then fails, together with whether it ran on the
  // main thread.
  ops_.push_back(Op{name, target, args, self == main_thread_, self});
  if (watcher_) watcher_(ops_.back());
  auto f = failures_.find(name);
  if (f == failures_.end()) return std::nullopt;
  return make_error(Error::Code::platform, f->second);
}

FakeWindow* FakeBackend::find_window(WindowId id) {
  // Takes no lock, so the caller must hold mu_. Destroyed windows are skipped.
  for (FakeWindow& w : windows_) {
    if (w.id == id && w.alive) return &w;
  }
  return nullptr;
}

std::string FakeBackend::label_of(WindowId id) const {
  // Locks mu_ itself, so it must be called before the caller takes the lock. Dead windows keep
  // their label, and an unknown id gives "?".
  std::lock_guard<std::mutex> lock(mu_);
  for (const FakeWindow& w : windows_) {
    if (w.id == id) return w.label;
  }
  return "?";
}

Result<void> FakeBackend::init_impl(const Context&) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    main_thread_ = std::this_thread::get_id();
  }
  if (auto e = record("init", "", "")) return *e;
  return {};
}

std::string FakeBackend::app_origin_impl() const { return "fake://localhost"; }

int FakeBackend::run_impl(Task on_started) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    main_thread_ = std::this_thread::get_id();
    running_ = true;
  }
  // on_started runs before started_ is set, so wait_started returns only after the start-up step
  // has finished.
  on_started();
  {
    std::lock_guard<std::mutex> lock(mu_);
    started_ = true;
  }
  cv_.notify_all();
  if (driver_) std::thread([this, driver = driver_] { driver(*this); }).detach();
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mu_);
      // quit_ is checked before the queue, so tasks still queued when quit is asked are dropped
      // and never run. Each task runs outside the lock, so it can call back into the backend.
      cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
      if (quit_) break;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
  std::deque<Task> dropped;
  int code;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Once accepting_ is false, post_impl refuses every later task.
    accepting_ = false;
    running_ = false;
    dropped.swap(queue_);
    code = exit_code_;
  }
  cv_.notify_all();
  dropped.clear();  // destroyed unrun, outside the lock: a waiting caller sees its promise broken
  return code;
}

void FakeBackend::quit_impl(int code) {
  // Every quit is recorded, but only the first one sets the exit code.
  record("quit", "", std::to_string(code));
  std::lock_guard<std::mutex> lock(mu_);
  if (quit_) return;
  quit_ = true;
  exit_code_ = code;
  cv_.notify_all();
}

bool FakeBackend::is_main_thread_impl() const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::this_thread::get_id() == main_thread_;
}

Result<void> FakeBackend::post_impl(Task task) {
  std::unique_lock<std::mutex> lock(mu_);
  // Tasks are refused from the moment quit is asked, before the loop has actually ended, as well
  // as afterwards.
  if (!accepting_ || quit_) {
    lock.unlock();
    return make_error(Error::Code::loop_gone, "the event loop has ended");
  }
  queue_.push_back(std::move(task));
  cv_.notify_all();
  return {};
}

void FakeBackend::sleep_impl(std::chrono::milliseconds duration) { clock_.sleep(duration); }

Result<void> FakeBackend::create_window_impl(const WindowRequest& request) {
  // An injected failure returns before any window or page exists.
  if (auto e = record("create_window", request.config->label, request.url)) return *e;
  std::lock_guard<std::mutex> lock(mu_);
  FakeWindow w;
  w.id = request.window;
  w.webview = request.webview;
  w.label = request.config->label;
  w.size = {static_cast<std::uint32_t>(request.config->width),
            static_cast<std::uint32_t>(request.config->height)};
  w.scale_factor = scale_;
  w.visible = request.config->visible;
  windows_.push_back(w);
  pages_[request.webview] =
      std::unique_ptr<FakePage>(new FakePage(*this, request.webview, request.url));
  return {};
}

// Records the call under the window's label and returns any injected failure. It then holds mu_
// for the rest of the method, and w stays valid only while that lock is held. A destroyed or
// unknown window is recorded and then fails.
#define FAKE_WINDOW_OR_FAIL(name, args)                         \
  if (auto e = record(name, label_of(window), args)) return *e; \
  std::lock_guard<std::mutex> lock(mu_);                        \
  FakeWindow* w = find_window(window);                          \
  if (!w) return make_error(Error::Code::platform, "the fake has no such window")

Result<void> FakeBackend::set_position_impl(WindowId window, PhysicalPosition<std::int32_t> p) {
  FAKE_WINDOW_OR_FAIL("set_position", std::to_string(p.x) + "," + std::to_string(p.y));
  w->position = p;
  return {};
}

Result<void> FakeBackend::set_size_impl(WindowId window, PhysicalSize s) {
  FAKE_WINDOW_OR_FAIL("set_size", std::to_string(s.width) + "x" + std::to_string(s.height));
  w->size = s;
  return {};
}

Result<void> FakeBackend::set_ignore_cursor_events_impl(WindowId window, bool ignore) {
  FAKE_WINDOW_OR_FAIL("set_ignore_cursor_events", ignore ? "true" : "false");
  w->ignore_cursor_events = ignore;
  return {};
}

Result<void> FakeBackend::set_visible_on_all_workspaces_impl(WindowId window, bool visible) {
  FAKE_WINDOW_OR_FAIL("set_visible_on_all_workspaces", visible ? "true" : "false");
  w->on_all_workspaces = visible;
  return {};
}

Result<void> FakeBackend::show_impl(WindowId window) {
  FAKE_WINDOW_OR_FAIL("show", "");
  w->visible = true;
  return {};
}

Result<void> FakeBackend::set_focus_impl(WindowId window) {
  FAKE_WINDOW_OR_FAIL("set_focus", "");
  // Only a visible window takes focus; for a hidden one the call succeeds and changes nothing.
  if (w->visible) w->focused = true;
  return {};
}

Result<PhysicalPosition<std::int32_t>> FakeBackend::outer_position_impl(WindowId window) {
  FAKE_WINDOW_OR_FAIL("outer_position", "");
  return w->position;
}

Result<PhysicalPosition<std::int32_t>> FakeBackend::inner_position_impl(WindowId window) {
  FAKE_WINDOW_OR_FAIL("inner_position", "");
  // Example: a window at (100, 50) with a content offset of (8, 31) has its inner position at
  // (108, 81).
  return PhysicalPosition<std::int32_t>{w->position.x + w->content_offset.x,
                                        w->position.y + w->content_offset.y};
}

Result<PhysicalSize> FakeBackend::outer_size_impl(WindowId window) {
  FAKE_WINDOW_OR_FAIL("outer_size", "");
  return w->size;
}

Result<PhysicalSize> FakeBackend::inner_size_impl(WindowId window) {
  FAKE_WINDOW_OR_FAIL("inner_size", "");
  // Same value as outer_size, because the fake gives windows no frame in size.
  return w->size;
}

Result<double> FakeBackend::scale_factor_impl(WindowId window) {
  FAKE_WINDOW_OR_FAIL("scale_factor", "");
  return w->scale_factor;
}

Result<WindowState> FakeBackend::window_state_impl(WindowId window) {
  FAKE_WINDOW_OR_FAIL("window_state", "");
  WindowState s;
  s.visible = w->visible;
  s.focused = w->focused;
  return s;
}

Result<Theme> FakeBackend::theme_impl(WindowId window) {
  FAKE_WINDOW_OR_FAIL("theme", "");
  return Theme::light;
}

#undef FAKE_WINDOW_OR_FAIL

Result<std::optional<Monitor>> FakeBackend::primary_monitor_impl() {
  if (auto e = record("primary_monitor", "", "")) return *e;
  std::lock_guard<std::mutex> lock(mu_);
  if (!primary_ || *primary_ >= monitors_.size()) return std::optional<Monitor>();
  return std::optional<Monitor>(monitors_[*primary_]);
}

Result<std::optional<Monitor>> FakeBackend::current_monitor_impl(WindowId window) {
  if (auto e = record("current_monitor", label_of(window), "")) return *e;
  std::lock_guard<std::mutex> lock(mu_);
  // Every window reports the same monitor: current_ if it is set, otherwise the primary. The
  // window only labels the op.
  const std::optional<std::size_t> index = current_ ? current_ : primary_;
  if (!index || *index >= monitors_.size()) return std::optional<Monitor>();
  return std::optional<Monitor>(monitors_[*index]);
}

Result<std::vector<Monitor>> FakeBackend::available_monitors_impl() {
  if (auto e = record("available_monitors", "", "")) return *e;
  std::lock_guard<std::mutex> lock(mu_);
  return monitors_;
}

Result<PhysicalPosition<double>> FakeBackend::cursor_position_impl() {
  if (auto e = record("cursor_position", "", "")) return *e;
  std::lock_guard<std::mutex> lock(mu_);
  return pointer_;
}

Result<void> FakeBackend::eval_impl(WebviewId webview, const std::string& script) {
  std::string label;
  FakePage* page = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const FakeWindow& w : windows_) {
      // Only a live window gives a label, and without a label there is no page. So eval on a
      // destroyed view is recorded with an empty label and then fails.
      if (w.webview == webview && w.alive) label = w.label;
    }
    auto it = pages_.find(webview);
    if (it != pages_.end() && !label.empty()) page = it->second.get();
  }
  // record runs with mu_ released because it takes mu_ itself; receive locks only the page's own
  // mutex.
  if (auto e = record("eval", label, script)) return *e;
  if (!page) return make_error(Error::Code::platform, "the fake has no such web view");
  page->receive(script);
  return {};
}

Result<void> FakeBackend::create_tray_impl(const TrayRequest& request) {
  std::ostringstream args;
  // The op's arguments summarize the request, for example tooltip=Hi icon=16x16
  // menu=|open:Open||---||quit:Quit|.
  args << "tooltip=" << request.tooltip.value_or("") << " icon="
       << (request.icon
               ? std::to_string(request.icon->width) + "x" + std::to_string(request.icon->height)
               : "none")
       << " menu=";
  for (const MenuEntry& e : request.menu) {
    args << (e.kind == MenuEntry::Kind::separator ? std::string("|---|")
                                                  : "|" + e.id + ":" + e.text + "|");
  }
  if (auto e = record("create_tray", request.id, args.str())) return *e;
  std::lock_guard<std::mutex> lock(mu_);
  trays_.push_back(FakeTray{request});
  return {};
}

void FakeBackend::shutdown_impl() {
  record("shutdown", "", "");
  std::lock_guard<std::mutex> lock(mu_);
  // Trays are hidden and windows are marked dead and hidden, so every later window call fails with
  // "no such window".
  for (FakeTray& t : trays_) t.shown = false;
  for (FakeWindow& w : windows_) {
    w.alive = false;
    w.visible = false;
  }
}

}  // namespace shell::fake
