// The shell's built-in commands, reached by the page as "plugin:GROUP|NAME" once the permission
// authority has let the call through. The event commands and the read-only queries of the app,
// its windows and web views are answered; every other built-in answers that it is not supported
// here, so no call is ever left without an answer.

#include <functional>
#include <map>
#include <string>

#include "core.hpp"
#include "shell/event.hpp"
#include "shell/json.hpp"

namespace shell::detail {

namespace {

// The version of this shell library, which the app's version query of the shell reports.
constexpr const char* kShellVersion = "0.1.0";

// Positions go to the page as {"x","y"} and sizes as {"width","height"}; the integer and floating
// position forms differ only in number type.
Json position_json(PhysicalPosition<std::int32_t> p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json position_json(PhysicalPosition<double> p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

Json monitor_json(const Monitor& m) {
  Json j;
  // A monitor without a name gets null, so the "name" key is always present in the object.
  j["name"] = m.name ? Json(*m.name) : Json(nullptr);
  j["size"] = size_json(m.size);
  j["position"] = position_json(m.position);
  j["workArea"] = Json{{"position", position_json(m.work_area_position)},
                       {"size", size_json(m.work_area_size)}};
  j["scaleFactor"] = m.scale_factor;
  return j;
}

Json optional_monitor_json(const std::optional<Monitor>& m) {
  return m ? monitor_json(*m) : Json(nullptr);
}

template <class T, class F>
void answer(Invocation& inv, Result<T> result, F to_json) {
  if (result) {
    inv.resolve(to_json(*result));
  } else {
    inv.reject(result.error().message);
  }
}

template <class T>
void answer_null(Invocation& inv, const Result<T>& result) {
  if (result) {
    inv.resolve(nullptr);
  } else {
    inv.reject(result.error().message);
  }
}

// The event target of emit_to: a label, or {"kind": ..., "label": ...} where kind "Any" reaches
// every web view.
std::function<bool(const WindowEntry&)> event_target(const Json& target) {
  // Kind "Any" is checked before any label is read. An object with another kind, e.g.
  // {"kind":"WebviewWindow","label":"main"}, targets by its label.
  if (target.is_object() && target.value("kind", "") == "Any")
    return [](const WindowEntry&) { return true; };
  std::string label;
  if (target.is_string()) label = target.get<std::string>();
  if (target.is_object() && target.contains("label") && target["label"].is_string()) {
    label = target["label"].get<std::string>();
  }
  // A target that is neither a string nor an object with a string label leaves the label empty,
  // and the filter then compares every window's label with that empty label.
  return [label](const WindowEntry& e) { return e.label == label; };
}

}  // namespace

// Holds the core and the invocation for one built-in call. Its helpers reject the invocation
// themselves when they fail, so a caller that gets nothing back must not answer again.
class BuiltinCall {
 public:
  BuiltinCall(AppCore& core, Invocation& inv) : core_(core), inv_(inv) {}

  // The window a window command is about: the one named by its `label` argument, else the caller's.
  std::optional<Window> target_window() {
    Result<std::optional<std::string>> label = inv_.optional_arg<std::string>("label");
    // A label argument that is present but not a string rejects the call instead of falling back
    // to the caller's window.
    if (!label) {
      inv_.reject(label.error().message);
      return std::nullopt;
    }
    if (*label) {
      // Only a live window with that label is found; the label of a destroyed window answers
      // "window not found".
      std::optional<Window> w = core_.webview_window(**label);
      if (!w) inv_.reject("window not found");
      return w;
    }
    // Without a label the caller's own window is used, which fails when the calling web view's
    // window has gone.
    Result<Window> caller = inv_.window();
    if (!caller) {
      inv_.reject(caller.error().message);
      return std::nullopt;
    }
    return *caller;
  }

  std::optional<WindowEntry> target_entry() {
    std::optional<Window> w = target_window();
    if (!w) return std::nullopt;
    // The label is looked up again among live windows to get the entry with its config; a window
    // that closed between the two lookups is refused as not found.
    for (const WindowEntry& e : core_.live_windows()) {
      if (e.label == w->label()) return e;
    }
    inv_.reject("window not found");
    return std::nullopt;
  }

  AppCore& core_;
  Invocation& inv_;
};

using BuiltinFn = std::function<void(BuiltinCall&)>;

namespace {

template <class Get, class ToJson>
BuiltinFn window_query(Get get, ToJson to_json) {
  // When target_window has already rejected, nothing more is sent; otherwise get's result is
  // answered through answer.
  return [get, to_json](BuiltinCall& c) {
    if (std::optional<Window> w = c.target_window()) answer(c.inv_, get(*w), to_json);
  };
}

// A flag of the window's definition that nothing here can change at run time.
template <class Flag>
BuiltinFn config_flag(Flag flag) {
  return [flag](BuiltinCall& c) {
    // The entry's config points at the window definition in the core's context, so the flag is
    // read there and no backend call is made.
    if (std::optional<WindowEntry> e = c.target_entry()) c.inv_.resolve(flag(*e->config));
  };
}

template <class Flag>
BuiltinFn state_flag(Flag flag) {
  // Every state flag fetches the whole window state and keeps one field; e.g. is_minimized
  // resolves true or false from s.minimized.
  return window_query([](const Window& w) { return w.state(); },
                      [flag](const WindowState& s) { return Json(flag(s)); });
}

const std::map<std::string, BuiltinFn>& table() {
  // A function-local static builds the table once, on first use, even if several threads reach it
  // together.
  static const std::map<std::string, BuiltinFn> builtins = {
      // ---- events
      {"plugin:event|listen",
       [](BuiltinCall& c) {
         Result<std::string> event = c.inv_.arg<std::string>("event");
         // Each failed read rejects and returns at once, so later arguments are not read and no
         // second answer is sent.
         if (!event) return c.inv_.reject(event.error().message);
         Result<std::uint32_t> handler = c.inv_.arg<std::uint32_t>("handler");
         if (!handler) return c.inv_.reject(handler.error().message);
         // The name is checked after both arguments are read, so a wrong argument type is reported
         // before a bad name.
         if (!is_event_name(*event)) {
           return c.inv_.reject("invalid args `event` for command `listen`: `" + *event +
                                "` is not an event name");
         }
         // The listener goes on the live web view whose label equals the caller's web view label,
         // which the core sets from the window entry's label.
         std::optional<WebviewId> webview;
         for (const WindowEntry& e : c.core_.live_windows()) {
           if (e.label == c.inv_.webview_label()) webview = e.webview;
         }
         if (!webview) return c.inv_.reject("current webview is not a WebviewWindow");
         // No duplicate check is made: registering handler 7 twice adds two listeners, and the
         // call resolves to the id, here 7.
         c.core_.add_listener(*webview, *handler, *event);
         c.inv_.resolve(*handler);
       }},
      {"plugin:event|unlisten",
       [](BuiltinCall& c) {
         // The id is read as eventId; an id with no listener still resolves null, since removing
         // nothing is no error.
         Result<std::uint32_t> handler = c.inv_.arg<std::uint32_t>("eventId");
         if (!handler) return c.inv_.reject(handler.error().message);
         for (const WindowEntry& e : c.core_.live_windows()) {
           if (e.label == c.inv_.webview_label()) c.core_.remove_listener(e.webview, *handler);
         }
         c.inv_.resolve(nullptr);
       }},
      {"plugin:event|emit",
       [](BuiltinCall& c) {
         Result<std::string> event = c.inv_.arg<std::string>("event");
         if (!event) return c.inv_.reject(event.error().message);
         Result<std::optional<Json>> payload = c.inv_.optional_arg<Json>("payload");
         if (!payload) return c.inv_.reject(payload.error().message);
         // A missing or null payload is sent as JSON null; emit returns a count of reached
         // handlers, but the page only receives null.
         answer_null(c.inv_, c.core_.app().emit(*event, payload->value_or(nullptr)));
       }},
      {"plugin:event|emit_to",
       [](BuiltinCall& c) {
         // Any JSON value is accepted as the target; event_target turns it into a filter over
         // window entries.
         Result<Json> target = c.inv_.arg<Json>("target");
         if (!target) return c.inv_.reject(target.error().message);
         Result<std::string> event = c.inv_.arg<std::string>("event");
         if (!event) return c.inv_.reject(event.error().message);
         Result<std::optional<Json>> payload = c.inv_.optional_arg<Json>("payload");
         if (!payload) return c.inv_.reject(payload.error().message);
         // Unlike emit, deliver does not check the name itself, so emit_to checks it here before
         // sending.
         if (!is_event_name(*event)) return c.inv_.reject("`" + *event + "` is not an event name");
         answer_null(c.inv_, c.core_.deliver(*event, write_json(payload->value_or(nullptr)),
                                             event_target(*target)));
       }},

      // ---- the app
      {"plugin:app|version",
       [](BuiltinCall& c) { c.inv_.resolve(c.core_.context().config.version); }},
      {"plugin:app|name",
       [](BuiltinCall& c) { c.inv_.resolve(c.core_.context().package_info.name); }},
      {"plugin:app|identifier",
       [](BuiltinCall& c) { c.inv_.resolve(c.core_.context().config.identifier); }},
      {"plugin:app|shell_version", [](BuiltinCall& c) { c.inv_.resolve(kShellVersion); }},
      // The program runs unpackaged; there is no bundle type to report.
      {"plugin:app|bundle_type", [](BuiltinCall& c) { c.inv_.resolve(nullptr); }},
      {"plugin:app|supports_multiple_windows", [](BuiltinCall& c) { c.inv_.resolve(true); }},

      // ---- windows
      {"plugin:window|get_all_windows",
       [](BuiltinCall& c) {
         Json labels = Json::array();
         // Labels of live windows only, in the order their windows were created.
         for (const WindowEntry& e : c.core_.live_windows()) labels.push_back(e.label);
         c.inv_.resolve(labels);
       }},
      {"plugin:window|scale_factor", window_query([](const Window& w) { return w.scale_factor(); },
                                                  [](double s) { return Json(s); })},
      {"plugin:window|inner_position",
       window_query([](const Window& w) { return w.inner_position(); },
                    [](PhysicalPosition<std::int32_t> p) { return position_json(p); })},
      {"plugin:window|outer_position",
       window_query([](const Window& w) { return w.outer_position(); },
                    [](PhysicalPosition<std::int32_t> p) { return position_json(p); })},
      {"plugin:window|inner_size", window_query([](const Window& w) { return w.inner_size(); },
                                                [](PhysicalSize s) { return size_json(s); })},
      {"plugin:window|outer_size", window_query([](const Window& w) { return w.outer_size(); },
                                                [](PhysicalSize s) { return size_json(s); })},
      {"plugin:window|is_fullscreen",
       state_flag([](const WindowState& s) { return s.fullscreen; })},
      {"plugin:window|is_minimized", state_flag([](const WindowState& s) { return s.minimized; })},
      {"plugin:window|is_maximized", state_flag([](const WindowState& s) { return s.maximized; })},
      {"plugin:window|is_focused", state_flag([](const WindowState& s) { return s.focused; })},
      {"plugin:window|is_visible", state_flag([](const WindowState& s) { return s.visible; })},
      {"plugin:window|is_decorated",
       config_flag([](const WindowConfig& w) { return w.decorations; })},
      {"plugin:window|is_resizable",
       config_flag([](const WindowConfig& w) { return w.resizable; })},
      {"plugin:window|is_maximizable",
       config_flag([](const WindowConfig& w) { return w.maximizable; })},
      {"plugin:window|is_minimizable",
       config_flag([](const WindowConfig& w) { return w.minimizable; })},
      {"plugin:window|is_closable", config_flag([](const WindowConfig& w) { return w.closable; })},
      {"plugin:window|is_always_on_top",
       config_flag([](const WindowConfig& w) { return w.alwaysOnTop; })},
      // No command of the shell disables a window.
      {"plugin:window|is_enabled", config_flag([](const WindowConfig&) { return true; })},
      {"plugin:window|title", config_flag([](const WindowConfig& w) { return w.title; })},
      {"plugin:window|theme",
       window_query([](const Window& w) { return w.theme(); },
                    [](Theme t) { return Json(t == Theme::dark ? "dark" : "light"); })},
      {"plugin:window|current_monitor",
       window_query([](const Window& w) { return w.current_monitor(); }, optional_monitor_json)},
      {"plugin:window|primary_monitor",
       window_query([](const Window& w) { return w.primary_monitor(); }, optional_monitor_json)},
      {"plugin:window|available_monitors",
       [](BuiltinCall& c) {
         answer(c.inv_, c.core_.app().available_monitors(), [](const std::vector<Monitor>& all) {
           Json list = Json::array();
           for (const Monitor& m : all) list.push_back(monitor_json(m));
           return list;
         });
       }},
      {"plugin:window|monitor_from_point",
       [](BuiltinCall& c) {
         Result<double> x = c.inv_.arg<double>("x");
         if (!x) return c.inv_.reject(x.error().message);
         Result<double> y = c.inv_.arg<double>("y");
         if (!y) return c.inv_.reject(y.error().message);
         answer(c.inv_, c.core_.app().available_monitors(),
                [x = *x, y = *y](const std::vector<Monitor>& all) {
                  for (const Monitor& m : all) {
                    // A point on a monitor's left or top edge belongs to it, but one on its right
                    // or bottom edge does not. E.g. a 1920-wide monitor at x 0 holds x 1919.5 but
                    // not 1920. The first match in the backend's list wins, and a point on no
                    // monitor gives null.
                    if (x >= m.position.x && x < double(m.position.x) + m.size.width &&
                        y >= m.position.y && y < double(m.position.y) + m.size.height) {
                      return monitor_json(m);
                    }
                  }
                  return Json(nullptr);
                });
       }},
      {"plugin:window|cursor_position",
       [](BuiltinCall& c) {
         answer(c.inv_, c.core_.app().cursor_position(),
                [](PhysicalPosition<double> p) { return position_json(p); });
       }},

      // ---- web views: each window holds exactly one, filling it
      {"plugin:webview|get_all_webviews",
       [](BuiltinCall& c) {
         Json list = Json::array();
         for (const WindowEntry& e : c.core_.live_windows()) {
           // "label" and "windowLabel" carry the same string, because the web view goes by its
           // window's label.
           list.push_back(Json{{"label", e.label}, {"windowLabel", e.label}});
         }
         c.inv_.resolve(list);
       }},
      {"plugin:webview|webview_position",
       [](BuiltinCall& c) {
         // Relative to its window, which it fills.
         if (c.target_window()) c.inv_.resolve(position_json(PhysicalPosition<std::int32_t>{0, 0}));
       }},
      {"plugin:webview|webview_size", window_query([](const Window& w) { return w.inner_size(); },
                                                   [](PhysicalSize s) { return size_json(s); })},
  };
  return builtins;
}

}  // namespace

void Builtins::run(AppCore& core, Invocation invocation) {
  const auto& builtins = table();
  // The lookup uses the full key, e.g. "plugin:window|title"; a call reaching here has already
  // passed the authority check in the core.
  auto it = builtins.find(invocation.command());
  if (it == builtins.end()) {
    invocation.reject(invocation.command() + " is not supported by this shell");
    return;
  }
  // The call holds references to the invocation, which lives until run returns. If a handler
  // answers nothing, the ReplyState destructor rejects the call once its last holder is gone.
  BuiltinCall call(core, invocation);
  it->second(call);
}

}  // namespace shell::detail
