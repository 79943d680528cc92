/*
 * Builds the permission manifests of the shell's built-in command groups and turns the "core"
 * default set into a table of allowed commands. Each group becomes a manifest "core:<group>" with
 * one allow and one deny permission per command and a default set of allow permissions; a "core"
 * manifest's default set names each group's default set. resolve_core_default walks those names in
 * order and grants each default command to the windows matching one pattern. It expects manifests
 * built by core_manifests, since every lookup goes through at.
 */
#include "permissions.hpp"

#include <string>
#include <vector>

namespace mirelo {
namespace {

using Names = std::vector<std::string_view>;

// A group's defaults must each appear in its commands: resolution finds a default by its "allow-"
// identifier with at, which throws on a missing key.
struct Group {
  std::string_view name;  // manifest name without "core:", also the plugin name of its keys
  Names commands;         // every command of the group
  Names defaults;         // commands granted by default, in the default set's order
};

// clang-format off
// The shell's built-in command groups. Commands follow no order here; the manifests store their
// permissions in identifier order.
std::vector<Group> groups() {
  // Nine groups; each name in kCoreDefaultOrder must be one of them, or resolution finds no
  // manifest "core:<name>" and throws.
  return {
      {"app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit",
        "fetch_data_store_identifiers", "fetch_profile_identifiers", "identifier", "name",
        "register_listener", "remove_data_store", "remove_listener", "remove_profile",
        "set_app_theme", "set_dock_visibility", "supports_multiple_windows", kShellVersionCommand,
        "version"},
       {"version", "name", kShellVersionCommand, "identifier", "bundle_type", "register_listener",
        "remove_listener", "supports_multiple_windows"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, {"listen", "unlisten", "emit", "emit_to"}},
      {"image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"},
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
        "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text",
        "is_enabled", "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory", "resolve_external_bin"},
       {"resolve_directory", "resolve_external_bin", "resolve", "normalize", "join", "dirname",
        "extname", "basename", "is_absolute"}},
      {"resources", {"close"}, {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_templated", "set_icon_with_as_template", "set_menu", "set_native_icon",
        "set_show_menu_on_left_click", "set_show_menu_on_right_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible", "show_menu"},
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_templated", "set_native_icon",
        "set_show_menu_on_left_click", "set_show_menu_on_right_click", "show_menu",
        "set_icon_as_template", "set_icon_with_as_template"}},
      {"webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide",
        "webview_position", "webview_show", "webview_size"},
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"window",
       {"activity_name", "available_monitors", "center", "close", "create", "current_monitor",
        "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
        "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
        "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize",
        "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
        "request_user_attention", "scale_factor", "scene_identifier", "set_always_on_bottom",
        "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
        "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon",
        "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects",
        "set_enabled", "set_focus", "set_focusable", "set_fullscreen",
        "set_fullscreen_on_monitor", "set_icon", "set_ignore_cursor_events", "set_max_size",
        "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon", "set_position",
        "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size",
        "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
        "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
        "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize",
        "unminimize"},
       {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
        "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
        "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
        "is_visible", "is_enabled", "title", "current_monitor", "primary_monitor",
        "monitor_from_point", "available_monitors", "cursor_position", "theme",
        "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize"}},
  };
}

// The order in which the "core" default set lists the groups' default sets.
constexpr std::string_view kCoreDefaultOrder[] = {"path",    "event",     "window",
                                                  "webview", "app",       "image",
                                                  "resources", "menu",    "tray"};
// clang-format on

// "set_focus" -> "set-focus"
std::string dashed(std::string_view command) {
  // Only underscores change: "remove_at" becomes "remove-at", and other characters are kept as
  // they are.
  std::string s(command);
  for (char& c : s)
    if (c == '_') c = '-';
  return s;
}

// Example: the group "resources" with command "close" gives the permissions "allow-close"
// (commands_allow {"close"}) and "deny-close" (commands_deny {"close"}) and the default set
// ["allow-close"].
shell::Manifest group_manifest(const Group& g) {
  shell::Manifest m;
  for (std::string_view c : g.commands) {
    shell::Permission allow;
    allow.identifier = "allow-" + dashed(c);
    allow.commands_allow = {std::string(c)};
    shell::Permission deny;
    deny.identifier = "deny-" + dashed(c);
    deny.commands_deny = {std::string(c)};
    // Permissions are keyed by their identifiers, which come from the dashed command name.
    m.permissions.emplace(allow.identifier, std::move(allow));
    m.permissions.emplace(deny.identifier, std::move(deny));
  }
  m.default_set.identifier = "default";
  // The default set keeps the order of g.defaults, not that of g.commands.
  for (std::string_view c : g.defaults) m.default_set.permissions.push_back("allow-" + dashed(c));
  return m;
}

}  // namespace

// Every group's manifest goes in under "core:" plus its name, and then the top "core" manifest,
// whose default set refers to the groups' sets.
shell::Manifests core_manifests() {
  shell::Manifests manifests;
  for (const Group& g : groups())
    manifests.emplace("core:" + std::string(g.name), group_manifest(g));
  shell::Manifest core;
  core.default_set.identifier = "default";
  for (std::string_view name : kCoreDefaultOrder)
    core.default_set.permissions.push_back("core:" + std::string(name) + ":default");
  manifests.emplace("core", std::move(core));
  return manifests;
}

shell::Resolved resolve_core_default(const shell::Manifests& manifests,
                                     std::string_view window_pattern) {
  // Compiled once and copied into every entry; a pattern that does not compile stops the whole
  // resolution.
  const shell::Pattern window = shell::Pattern::compile(window_pattern);
  shell::Resolved resolved;
  const shell::Manifest& core = manifests.at("core");
  for (const std::string& set_ref : core.default_set.permissions) {
    // "core:<group>:default" names the default set of the manifest "core:<group>".
    const std::string manifest_name = set_ref.substr(0, set_ref.rfind(':'));
    const std::string plugin = manifest_name.substr(manifest_name.find(':') + 1);
    const shell::Manifest& m = manifests.at(manifest_name);
    for (const std::string& member : m.default_set.permissions) {
      // Each default names an "allow-" permission, so commands_allow holds one command; at throws
      // if the default set names an unknown permission.
      for (const std::string& command : m.permissions.at(member).commands_allow) {
        shell::ResolvedCommand entry;
        entry.windows = {window};
        // Every grant gets a local execution context and the single window pattern, whatever its
        // group.
        entry.context = shell::ExecutionContext::local();
        // A key granted twice keeps the later entry; each key here is granted once.
        resolved.allowed[shell::command_key(plugin, command)] = {std::move(entry)};
      }
    }
  }
  // Holds only allow entries: the deny permissions are defined in the manifests but never referred
  // to by a default set.
  return resolved;
}

}  // namespace mirelo
