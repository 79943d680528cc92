/*
 * Public handles over the shared application core. Window and App forward each request to the
 * core, which runs it against the backend. An Invocation wraps one page call: it reads typed
 * arguments out of the message's JSON and sends its answer back through the reply state the core
 * made for it. Window methods that change something go through window_change, and those that read
 * go through window_query; both are given the window's id and label. Builder collects the command
 * handler and setup hook. Application::build then makes the core and initialises the backend, and
 * only after that hands back a runnable application.
 */
#include "shell/app.hpp"

#include <cmath>
#include <limits>

#include "core.hpp"
#include "shell/event.hpp"
#include "shell/stop.hpp"

namespace shell {

// ---- Window -------------------------------------------------------------------------------------------

App Window::app() const { return App(core_); }

Result<void> Window::set_position(PhysicalPosition<std::int32_t> position) const {
  // The lambda captures the id and position by value, so it holds no reference to this Window
  // object.
  return core_->window_change(
      id_, label_, [id = id_, position](Backend& b) { return b.set_position_impl(id, position); });
}
Result<void> Window::set_size(PhysicalSize size) const {
  return core_->window_change(id_, label_,
                              [id = id_, size](Backend& b) { return b.set_size_impl(id, size); });
}
Result<void> Window::set_ignore_cursor_events(bool ignore) const {
  return core_->window_change(id_, label_, [id = id_, ignore](Backend& b) {
    return b.set_ignore_cursor_events_impl(id, ignore);
  });
}
Result<void> Window::set_visible_on_all_workspaces(bool visible) const {
  return core_->window_change(id_, label_, [id = id_, visible](Backend& b) {
    return b.set_visible_on_all_workspaces_impl(id, visible);
  });
}
Result<void> Window::show() const {
  return core_->window_change(id_, label_, [id = id_](Backend& b) { return b.show_impl(id); });
}
Result<void> Window::set_focus() const {
  return core_->window_change(id_, label_, [id = id_](Backend& b) { return b.set_focus_impl(id); });
}
Result<PhysicalPosition<std::int32_t>> Window::outer_position() const {
  return core_->window_query(id_, label_,
                             [id = id_](Backend& b) { return b.outer_position_impl(id); });
}
Result<PhysicalPosition<std::int32_t>> Window::inner_position() const {
  return core_->window_query(id_, label_,
                             [id = id_](Backend& b) { return b.inner_position_impl(id); });
}
Result<PhysicalSize> Window::outer_size() const {
  return core_->window_query(id_, label_, [id = id_](Backend& b) { return b.outer_size_impl(id); });
}
Result<PhysicalSize> Window::inner_size() const {
  return core_->window_query(id_, label_, [id = id_](Backend& b) { return b.inner_size_impl(id); });
}
Result<double> Window::scale_factor() const {
  return core_->window_query(id_, label_,
                             [id = id_](Backend& b) { return b.scale_factor_impl(id); });
}
Result<WindowState> Window::state() const {
  return core_->window_query(id_, label_,
                             [id = id_](Backend& b) { return b.window_state_impl(id); });
}
Result<Theme> Window::theme() const {
  return core_->window_query(id_, label_, [id = id_](Backend& b) { return b.theme_impl(id); });
}
Result<std::optional<Monitor>> Window::primary_monitor() const {
  // The primary monitor does not depend on the window, so the lambda ignores the id; the call
  // still goes through window_query with this window's id and label.
  return core_->window_query(id_, label_, [](Backend& b) { return b.primary_monitor_impl(); });
}
Result<std::optional<Monitor>> Window::current_monitor() const {
  return core_->window_query(id_, label_,
                             [id = id_](Backend& b) { return b.current_monitor_impl(id); });
}

// ---- App ------------------------------------------------------------------------------------------------

std::optional<Window> App::get_webview_window(std::string_view label) const {
  return core_->webview_window(label);
}

Result<std::size_t> App::emit(std::string_view event, const Json& payload) const {
  // The name is checked before the payload is serialised, so an invalid name costs no serialising
  // and reaches no listener.
  if (!is_event_name(event)) {
    return make_error(Error::Code::invalid, "`" + std::string(event) + "` is not an event name");
  }
  // On success the count is what deliver returns: the number of listener handlers whose web view
  // took the delivery script.
  return core_->deliver(event, write_json(payload));
}

Result<PhysicalPosition<double>> App::cursor_position() const {
  // The cursor is not tied to a window, so this uses the core's plain query; the lambda captures a
  // raw core pointer and so holds no reference count of its own.
  return core_->query([core = core_.get()] { return core->backend().cursor_position_impl(); });
}
Result<std::optional<Monitor>> App::primary_monitor() const {
  return core_->query([core = core_.get()] { return core->backend().primary_monitor_impl(); });
}
Result<std::vector<Monitor>> App::available_monitors() const {
  return core_->query([core = core_.get()] { return core->backend().available_monitors_impl(); });
}

const std::optional<Image>& App::default_window_icon() const noexcept {
  return core_->context().default_window_icon;
}

void App::exit(int code) const { core_->exit(code); }

void App::sleep_for(std::chrono::milliseconds duration) const {
  // Backend's default sleep_impl blocks the calling thread for the whole duration.
  core_->backend().sleep_impl(duration);
}

// ---- Invocation ------------------------------------------------------------------------------------------

Invocation::Invocation(std::unique_ptr<Data> data) : d_(std::move(data)) {}
Invocation::Invocation(Invocation&&) noexcept = default;
Invocation& Invocation::operator=(Invocation&&) noexcept = default;
Invocation::~Invocation() = default;

const std::string& Invocation::command() const noexcept { return d_->command; }
const std::string& Invocation::webview_label() const noexcept { return d_->webview_label; }

Result<Window> Invocation::window() const {
  std::optional<detail::WindowEntry> entry = d_->core->entry_of_window(d_->window);
  // The caller's web view counts as a WebviewWindow only while its window's entry is alive and
  // still pairs with this same web view; a destroyed window or an unknown id is refused.
  if (!entry || !entry->alive || entry->webview != d_->webview) {
    return make_error(Error::Code::invalid, "current webview is not a WebviewWindow");
  }
  return d_->core->make_window(*entry);
}

namespace {

// How each argument type reads a JSON value: the value, or the cause of the refusal.
template <class T>
struct ArgType;

template <>
struct ArgType<bool> {
  static constexpr const char* expected = "a boolean";
  static std::optional<bool> read(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return std::nullopt;
  }
};
template <>
struct ArgType<std::string> {
  static constexpr const char* expected = "a string";
  static std::optional<std::string> read(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
  }
};
template <>
struct ArgType<double> {
  static constexpr const char* expected = "f64";
  static std::optional<double> read(const Json& v) {
    // Any JSON number, integer or floating, is accepted and converted to double.
    if (v.is_number()) return v.get<double>();
    return std::nullopt;
  }
};
template <>
struct ArgType<std::uint32_t> {
  static constexpr const char* expected = "u32";
  static std::optional<std::uint32_t> read(const Json& v) {
    // Only non-negative integers up to 4294967295 pass: -1 is not unsigned, 5000000000 is too
    // large, and 1.5 is not an integer, so all three are refused.
    if (v.is_number_unsigned() &&
        v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    }
    return std::nullopt;
  }
  // An integer of the wrong range is the wrong value, not the wrong type.
  static bool wrong_value(const Json& v) { return v.is_number_integer(); }
};
template <>
struct ArgType<Json> {
  static constexpr const char* expected = "any value";
  // Every value, null included, is accepted as it is, so a Json argument never fails on its type.
  static std::optional<Json> read(const Json& v) { return v; }
};

template <class T>
std::string type_cause(const Json& v) {
  // Example for u32: -1 and 5000000000 are integers and give "invalid value: ...", while 1.5 or a
  // string give "invalid type: ...".
  if constexpr (std::is_same_v<T, std::uint32_t>) {
    if (ArgType<T>::wrong_value(v)) {
      return "invalid value: " + describe_json_value(v) + ", expected " + ArgType<T>::expected;
    }
  }
  return "invalid type: " + describe_json_value(v) + ", expected " + ArgType<T>::expected;
}

std::string arg_error_prefix(std::string_view key, const std::string& command) {
  // Example: key "x" and command "plugin:window|monitor_from_point" give "invalid args `x` for
  // command `plugin:window|monitor_from_point`: ", followed by the cause.
  return "invalid args `" + std::string(key) + "` for command `" + command + "`: ";
}

Error arg_error(std::string_view key, const std::string& command, const std::string& cause) {
  return make_error(Error::Code::invalid, arg_error_prefix(key, command) + cause);
}

std::string bytes_cause(std::string_view key, const std::string& command) {
  return "command " + command + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

// The member `key` of the arguments: null when there is none (arguments that are not an object
// hold no member at all); an error when the call carried bytes instead of arguments, or arguments
// nested deeper than the shell reads.
Result<const Json*> member(const Json& args, bool bytes, bool too_deep, std::string_view key,
                           const std::string& command) {
  // The depth check comes first: a message that was too deep may have had containers left out
  // while it was read, so no member of it is trusted, present or not.
  if (too_deep) {
    return arg_error(key, command,
                     "the arguments nest deeper than " +
                         std::to_string(detail::kMaxMessageDepth - 1) + " levels");
  }
  if (bytes) return arg_error(key, command, bytes_cause(key, command));
  // Arguments that are not an object answer null for every key, so arg reports each required key
  // as missing.
  if (!args.is_object()) return static_cast<const Json*>(nullptr);
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

template <class T>
Result<T> read_arg(std::string_view key, const std::string& command, const Json& value) {
  std::optional<T> read = ArgType<T>::read(value);
  if (!read) return arg_error(key, command, type_cause<T>(value));
  return std::move(*read);
}

}  // namespace

template <class T>
Result<std::optional<T>> Invocation::optional_arg(std::string_view key) const {
  Result<const Json*> found =
      member(d_->args, d_->bytes.has_value(), d_->too_deep, key, d_->command);
  if (!found) return found.error();
  // An absent member and a null one both give an empty optional, so for optional_arg a null is
  // never an error, whatever T is.
  if (!*found || (*found)->is_null()) return std::optional<T>();
  Result<T> value = read_arg<T>(key, d_->command, **found);
  if (!value) return value.error();
  return std::optional<T>(std::move(*value));
}

template <class T>
Result<T> Invocation::arg(std::string_view key) const {
  Result<const Json*> found =
      member(d_->args, d_->bytes.has_value(), d_->too_deep, key, d_->command);
  if (!found) return found.error();
  // Example message: "invalid args `event` for command `plugin:event|listen`: command
  // plugin:event|listen missing required key event".
  if (!*found)
    return arg_error(key, d_->command,
                     "command " + d_->command + " missing required key " + std::string(key));
  // A null member is a value of the wrong type (for every type but Json), not a missing one.
  return read_arg<T>(key, d_->command, **found);
}

// The member templates are defined in this file, so each argument type callers use must be
// instantiated here; any other type fails at link time.
template Result<bool> Invocation::arg<bool>(std::string_view) const;
template Result<std::string> Invocation::arg<std::string>(std::string_view) const;
template Result<double> Invocation::arg<double>(std::string_view) const;
template Result<std::uint32_t> Invocation::arg<std::uint32_t>(std::string_view) const;
template Result<Json> Invocation::arg<Json>(std::string_view) const;
template Result<std::optional<bool>> Invocation::optional_arg<bool>(std::string_view) const;
template Result<std::optional<std::string>> Invocation::optional_arg<std::string>(
    std::string_view) const;
template Result<std::optional<double>> Invocation::optional_arg<double>(std::string_view) const;
template Result<std::optional<std::uint32_t>> Invocation::optional_arg<std::uint32_t>(
    std::string_view) const;
template Result<std::optional<Json>> Invocation::optional_arg<Json>(std::string_view) const;

// The reply is the shared ReplyState the core made for this message, so the core can still reject
// through it after the invocation has been moved into a handler.
void Invocation::resolve(const Json& value) { d_->reply->resolve(write_json(value)); }
void Invocation::reject(const std::string& message) { d_->reply->reject(message); }

// ---- menus and the tray ------------------------------------------------------------------------------------

MenuItem MenuItem::with_id(std::string id, std::string text) {
  return MenuItem(MenuEntry{MenuEntry::Kind::item, std::move(id), std::move(text), true});
}

MenuItem MenuItem::separator() {
  return MenuItem(MenuEntry{MenuEntry::Kind::separator, {}, {}, true});
}

Menu Menu::with_items(const std::vector<MenuItem>& items) {
  Menu menu;
  for (const MenuItem& item : items) menu.entries_.push_back(item.entry());
  return menu;
}

TrayIconBuilder& TrayIconBuilder::icon(Image image) {
  request_.icon = std::move(image);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::tooltip(std::string text) {
  request_.tooltip = std::move(text);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::menu(Menu menu) {
  request_.menu = menu.entries();
  return *this;
}
TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuHandler handler) {
  handler_ = handler;
  return *this;
}

Result<TrayIcon> TrayIconBuilder::build(const App& app) const {
  // Creation runs through the core, which records the id with the handler only when the backend
  // made the tray; the returned TrayIcon carries only that id.
  Result<void> created = app.core_->create_tray(request_, handler_);
  if (!created) return created.error();
  return TrayIcon(request_.id);
}

// ---- builder and application ----------------------------------------------------------------------------------

Builder::Builder()
    : handler_([](Invocation) { return false; }), setup_([](App&) { return Result<void>(); }) {}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = handler;
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = hook;
  return *this;
}

Result<Application> Application::build(Builder builder, Context context,
                                       std::unique_ptr<Backend> backend) {
  // The core is created before init runs. init prepares the backend and records the app's origin,
  // which window URLs and origin checks depend on. If init fails, the core is dropped and no
  // Application exists.
  auto core = std::make_shared<detail::AppCore>(builder, std::move(context), std::move(backend));
  Result<void> ready = core->init();
  if (!ready) return ready.error();
  return Application(std::move(core));
}

// The backend's exit code is returned after the loop ends and the backend has been shut down.
int Application::run() { return core_->run(); }

App Application::handle() const { return App(core_); }

Result<void> run_application(Builder builder, Context context, std::unique_ptr<Backend> backend) {
  Result<Application> app = Application::build(builder, std::move(context), std::move(backend));
  // Only a build failure comes back as a Result; otherwise the loop's exit code is passed to
  // end_process.
  if (!app) return app.error();
  end_process(app->run());
}

}  // namespace shell
