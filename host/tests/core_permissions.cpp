// The permission tables of the window "cat" and the check the shell makes with them.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "permissions.hpp"
#include "shell/acl.hpp"

namespace {

// The 97 keys the window may call, as the grant must resolve them (ascending).
// clang-format off
const std::vector<std::string> kAllowedKeys = {
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name",
    "plugin:app|register_listener", "plugin:app|remove_listener", "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows", "plugin:app|version",
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
    "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve",
    "plugin:path|resolve_directory", "plugin:path|resolve_external_bin",
    "plugin:resources|close",
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_templated",
    "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu", "plugin:tray|set_native_icon",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_show_menu_on_right_click",
    "plugin:tray|set_temp_dir_path", "plugin:tray|set_title", "plugin:tray|set_tooltip",
    "plugin:tray|set_visible", "plugin:tray|show_menu",
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position", "plugin:webview|webview_size",
    "plugin:window|activity_name", "plugin:window|available_monitors",
    "plugin:window|current_monitor", "plugin:window|cursor_position",
    "plugin:window|get_all_windows", "plugin:window|inner_position", "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
    "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
    "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme",
    "plugin:window|title",
};
// clang-format on

// Each group's default set, members in their stored order (as commands; each member is the
// "allow-" permission of its command).
const std::map<std::string, std::string> kDefaultSets = {
    {"core:app",
     "version name shell_version identifier bundle_type register_listener remove_listener "
     "supports_multiple_windows"},
    {"core:event", "listen unlisten emit emit_to"},
    {"core:image", "new from_bytes from_path rgba size"},
    {"core:menu",
     "new append prepend insert remove remove_at items get popup create_default set_as_app_menu "
     "set_as_window_menu text set_text is_enabled set_enabled set_accelerator "
     "set_as_windows_menu_for_nsapp set_as_help_menu_for_nsapp is_checked set_checked set_icon"},
    {"core:path",
     "resolve_directory resolve_external_bin resolve normalize join dirname extname basename "
     "is_absolute"},
    {"core:resources", "close"},
    {"core:tray",
     "new get_by_id remove_by_id set_icon set_menu set_tooltip set_title set_visible "
     "set_temp_dir_path set_icon_templated set_native_icon set_show_menu_on_left_click "
     "set_show_menu_on_right_click show_menu set_icon_as_template set_icon_with_as_template"},
    {"core:webview", "get_all_webviews webview_position webview_size internal_toggle_devtools"},
    {"core:window",
     "get_all_windows scale_factor inner_position outer_position inner_size outer_size "
     "is_fullscreen is_minimized is_maximized is_focused is_decorated is_resizable "
     "is_maximizable is_minimizable is_closable is_visible is_enabled title current_monitor "
     "primary_monitor monitor_from_point available_monitors cursor_position theme "
     "is_always_on_top activity_name scene_identifier internal_toggle_maximize"},
};

// The commands of each group that its default set does not grant, alphabetical.
const std::map<std::string, std::string> kNotGranted = {
    {"core:app",
     "app_hide app_show default_window_icon exit fetch_data_store_identifiers "
     "fetch_profile_identifiers remove_data_store remove_profile set_app_theme "
     "set_dock_visibility"},
    {"core:webview",
     "clear_all_browsing_data create_webview create_webview_window print reparent "
     "set_webview_auto_resize set_webview_background_color set_webview_focus "
     "set_webview_position set_webview_size set_webview_zoom webview_close webview_hide "
     "webview_show"},
    {"core:window",
     "center close create destroy hide maximize minimize request_user_attention "
     "set_always_on_bottom set_always_on_top set_background_color set_badge_count "
     "set_badge_label set_closable set_content_protected set_cursor_grab set_cursor_icon "
     "set_cursor_position set_cursor_visible set_decorations set_effects set_enabled set_focus "
     "set_focusable set_fullscreen set_fullscreen_on_monitor set_icon set_ignore_cursor_events "
     "set_max_size set_maximizable set_min_size set_minimizable set_overlay_icon set_position "
     "set_progress_bar set_resizable set_shadow set_simple_fullscreen set_size "
     "set_size_constraints set_skip_taskbar set_theme set_title set_title_bar_style "
     "set_visible_on_all_workspaces show start_dragging start_resize_dragging toggle_maximize "
     "unmaximize unminimize"},
};

// Splits on whitespace with istream_iterator; an empty or all-blank text gives an empty vector.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// "set_focus" -> "allow-set-focus"
std::string allow_id(std::string command) {
  // Every underscore becomes a hyphen, then the prefix is added, so "is_always_on_top" gives
  // "allow-is-always-on-top".
  for (char& ch : command)
    if (ch == '_') ch = '-';
  return "allow-" + command;
}

// "allow-set-focus" -> "set_focus"
std::string command_of(const std::string& id) {
  // Keeps what follows the first hyphen, so both "allow-set-focus" and "deny-set-focus" give
  // "set_focus". An id with no hyphen makes find return npos, and npos + 1 wraps to 0, so the
  // whole id is kept.
  std::string c = id.substr(id.find('-') + 1);
  for (char& ch : c)
    if (ch == '-') ch = '_';
  return c;
}

// The commands a manifest names, read back from its "allow-" permissions.
std::vector<std::string> commands_of(const shell::Manifest& man) {
  // Deny permissions are skipped, so a group with both kinds counts each command once. The result
  // follows the manifest's iteration order, which later comparisons expect to be ascending.
  std::vector<std::string> commands;
  for (const auto& [id, p] : man.permissions)
    if (id.rfind("allow-", 0) == 0) commands.push_back(command_of(id));
  return commands;
}

TEST(Manifests, TenManifestsOfTheGivenSizes) {
  const shell::Manifests m = mirelo::core_manifests();
  struct Size {
    const char* name;
    std::size_t commands, defaults;
  };
  // "core" names no commands; its 9 defaults are one per other group. The other defaults add up to
  // 8+4+5+22+9+1+16+4+28 = 97, and the commands to 18+4+5+22+9+1+16+18+79 = 172.
  const Size sizes[] = {{"core", 0, 9},           {"core:app", 18, 8},   {"core:event", 4, 4},
                        {"core:image", 5, 5},     {"core:menu", 22, 22}, {"core:path", 9, 9},
                        {"core:resources", 1, 1}, {"core:tray", 16, 16}, {"core:webview", 18, 4},
                        {"core:window", 79, 28}};
  // Asserting the count first keeps the walk below from running the iterator past the end.
  ASSERT_EQ(m.size(), 10u);
  auto it = m.begin();
  std::size_t commands = 0, permissions = 0, defaults = 0;
  for (const auto& s : sizes) {
    // The table must list the names in the manifests' key order, which puts "core" before
    // "core:app".
    ASSERT_EQ(it->first, s.name) << "manifests are kept in key order";
    const shell::Manifest& man = it->second;
    EXPECT_EQ(commands_of(man).size(), s.commands) << s.name;
    EXPECT_EQ(man.default_set.permissions.size(), s.defaults) << s.name;
    EXPECT_EQ(man.default_set.identifier, "default");
    EXPECT_EQ(man.default_set.description, "");
    EXPECT_TRUE(man.permission_sets.empty());
    EXPECT_FALSE(man.global_scope_schema.has_value());
    commands += commands_of(man).size();
    permissions += man.permissions.size();
    // "core" is left out because its members are the other groups' default sets, not commands; the
    // 97 that remain equal the size of kAllowedKeys.
    if (it->first != "core") defaults += man.default_set.permissions.size();
    ++it;
  }
  // The group table sums to 172 commands; with one "allow-" and one "deny-" each, 344
  // permissions.
  EXPECT_EQ(commands, 172u);
  EXPECT_EQ(permissions, 344u);
  EXPECT_EQ(defaults, 97u);
}

TEST(Manifests, EveryCommandHasOneAllowAndOneDenyPermission) {
  const shell::Manifests m = mirelo::core_manifests();
  for (const auto& [name, man] : m) {
    std::set<std::string> allowed, denied;
    for (const auto& [id, p] : man.permissions) {
      EXPECT_EQ(id, p.identifier);
      // Each optional field is tested by its truth value, so any version, description, scope or
      // platform list that is set fails.
      EXPECT_FALSE(p.version || p.description || p.scope_allow || p.scope_deny || p.platforms)
          << id;
      const std::string command = command_of(id);
      if (id.rfind("allow-", 0) == 0) {
        EXPECT_EQ(p.commands_allow, std::vector<std::string>{command}) << id;
        EXPECT_TRUE(p.commands_deny.empty()) << id;
        // The set's insert returns false for a repeated command, so a second allow for the same
        // command fails here.
        EXPECT_TRUE(allowed.insert(command).second) << id;
      } else {
        // Every id that is not an allow must be a deny; asserting stops the loop on any other
        // prefix.
        ASSERT_EQ(id.rfind("deny-", 0), 0u) << id;
        EXPECT_EQ(p.commands_deny, std::vector<std::string>{command}) << id;
        EXPECT_TRUE(p.commands_allow.empty()) << id;
        EXPECT_TRUE(denied.insert(command).second) << id;
      }
    }
    // Equal sets mean every command has both an allow and a deny, and neither kind exists alone.
    EXPECT_EQ(allowed, denied) << name;
  }
}

TEST(Manifests, EachGroupNamesExactlyItsCommands) {
  const shell::Manifests m = mirelo::core_manifests();
  for (const auto& [name, man] : m) {
    if (name == "core") continue;
    // A group's commands are its default set plus what it leaves ungranted. Groups absent from
    // kNotGranted (event, image, menu, path, resources, tray) grant every command by default.
    std::vector<std::string> expected = words(kDefaultSets.at(name));
    if (kNotGranted.count(name)) {
      for (auto& c : words(kNotGranted.at(name))) expected.push_back(c);
    }
    // Sorted because commands_of reads ids in ascending order. Each command is compared as the
    // text after its "allow-".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(commands_of(man), expected) << name;
  }
}

// 79 commands give 158 ids. Every "allow-" id sorts before every "deny-" id, so index 78 is the
// last allow and 79 the first deny.
TEST(Manifests, WindowPermissionsRunInIdentifierOrder) {
  const shell::Manifests m = mirelo::core_manifests();
  const auto& perms = m.at("core:window").permissions;
  EXPECT_EQ(perms.begin()->first, "allow-activity-name");
  EXPECT_EQ(perms.rbegin()->first, "deny-unminimize");
  std::vector<std::string> ids;
  for (const auto& [id, p] : perms) ids.push_back(id);
  EXPECT_EQ(ids[78], "allow-unminimize");
  EXPECT_EQ(ids[77], "allow-unmaximize");
  EXPECT_EQ(ids[79], "deny-activity-name");
}

TEST(Manifests, DefaultSetsListTheirMembersInTheirOwnOrder) {
  const shell::Manifests m = mirelo::core_manifests();
  // The core set names each group's set as "<group>:default", in a stored order that is not
  // alphabetical.
  EXPECT_EQ(m.at("core").default_set.permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  // Core holds no permissions of its own, only its set of other sets.
  EXPECT_TRUE(m.at("core").permissions.empty());
  for (const auto& [name, man] : m) {
    if (name == "core") continue;
    std::vector<std::string> expected;
    // Members must follow the word order of kDefaultSets, not identifier order, each turned into
    // its "allow-" id.
    for (const auto& c : words(kDefaultSets.at(name))) expected.push_back(allow_id(c));
    EXPECT_EQ(man.default_set.permissions, expected) << name;
    // Every member is a permission of its manifest.
    for (const auto& member : man.default_set.permissions)
      EXPECT_EQ(man.permissions.count(member), 1u) << name << " " << member;
  }
  // In these four groups every command is in the default set, so the permissions (one allow and
  // one deny per command) number twice the set, e.g. menu 22 and 44.
  for (const char* all : {"core:menu", "core:path", "core:resources", "core:tray"})
    EXPECT_EQ(2 * m.at(all).default_set.permissions.size(), m.at(all).permissions.size()) << all;
}

TEST(ResolvedSet, The97KeysInAscendingOrderEachWithOneLocalCatEntry) {
  const shell::Manifests m = mirelo::core_manifests();
  // Resolves the core default set for the window label "cat". As kAllowedKeys shows, each key has
  // the form "plugin:<group>|<command>", taking the group name after "core:".
  const shell::Resolved r = mirelo::resolve_core_default(m, "cat");
  std::vector<std::string> keys;
  for (const auto& [key, entries] : r.allowed) {
    keys.push_back(key);
    // Each key comes from one grant, so exactly one entry is expected; asserting keeps front()
    // from running on an empty list.
    ASSERT_EQ(entries.size(), 1u) << key;
    const auto& e = entries.front();
    EXPECT_FALSE(e.scope_id.has_value());
    ASSERT_EQ(e.windows.size(), 1u);
    // The label becomes a literal, non-recursive window pattern with no webview patterns and a
    // local origin.
    EXPECT_EQ(e.windows[0].text(), "cat");
    EXPECT_FALSE(e.windows[0].is_recursive());
    EXPECT_TRUE(e.webviews.empty());
    EXPECT_EQ(e.context.kind, shell::Origin::Kind::local);
  }
  EXPECT_EQ(keys, kAllowedKeys);
  // Checks the literal table itself, so the equality above also fixes the order of the keys.
  EXPECT_TRUE(std::is_sorted(kAllowedKeys.begin(), kAllowedKeys.end()));
  // Nothing is denied, because the default sets hold only "allow-" permissions.
  EXPECT_TRUE(r.denied.empty());
  EXPECT_TRUE(r.command_scopes.empty());
  EXPECT_TRUE(r.global_scopes.empty());
}

// Only window, webview and app keys are inspected; keys of other groups are skipped.
TEST(ResolvedSet, NoGrantedCommandChangesTheWindowButToggleMaximize) {
  const shell::Resolved r = mirelo::resolve_core_default(mirelo::core_manifests(), "cat");
  for (const auto& [key, entries] : r.allowed) {
    if (key.rfind("plugin:window|", 0) != 0 && key.rfind("plugin:webview|", 0) != 0 &&
        key.rfind("plugin:app|", 0) != 0)
      continue;
    const std::string command = key.substr(key.find('|') + 1);
    // The two internal toggles are exempt because they are in the default sets; every other
    // granted command must neither start with "set_" nor be one of the listed changers.
    if (command == "internal_toggle_maximize" || command == "internal_toggle_devtools") continue;
    EXPECT_NE(command.rfind("set_", 0), 0u) << key;
    for (const char* changer : {"show", "hide", "close", "destroy", "create", "center", "maximize",
                                "minimize", "start_dragging", "exit", "app_hide", "app_show"})
      EXPECT_NE(command, changer) << key;
  }
}

TEST(ResolvedSet, APatternThatDoesNotCompileStopsTheAssembly) {
  const shell::Manifests m = mirelo::core_manifests();
  // The label is compiled as a pattern, so a label that does not compile, such as the backwards
  // range in "c[z-a]t", throws PatternError out of resolve_core_default.
  for (const char* bad : {"ca**t", "[cat", "c[z-a]t", "***"})
    EXPECT_THROW(mirelo::resolve_core_default(m, bad), shell::PatternError) << bad;
  try {
    mirelo::resolve_core_default(m, "[cat");
    FAIL();
  } catch (const shell::PatternError& e) {
    EXPECT_NE(std::string(e.what()).find("unclosed"), std::string::npos) << e.what();
  }
}

class AuthorityTest : public ::testing::Test {
 protected:
  // The authority is built from the manifests and the set resolved for "cat"; core_manifests is
  // called once for each argument.
  const shell::Authority authority{mirelo::core_manifests(),
                                   mirelo::resolve_core_default(mirelo::core_manifests(), "cat")};
  const shell::Origin local = shell::Origin::local();
};

TEST_F(AuthorityTest, EveryGrantedKeyIsAllowedForTheCatWindowAndTheLocalPage) {
  for (const auto& key : kAllowedKeys)
    EXPECT_FALSE(authority.check(key, "cat", "cat", local).has_value()) << key;
  // These use the optional's bool conversion, where false means allowed.
  EXPECT_FALSE(authority.check("plugin:event|listen", "cat", "cat", local));
  EXPECT_FALSE(authority.check("plugin:window|scale_factor", "cat", "cat", local));
}

TEST_F(AuthorityTest, AnythingElseIsRefused) {
  struct Case {
    std::string key, window;
    shell::Origin origin;
  };
  using namespace std::string_literals;
  // The near misses show the key is compared exactly: case, a trailing space, ':' for '|', a
  // trailing NUL and invalid UTF-8 all fail. The label cases show "cat" matches only the whole
  // label. A remote origin is refused even with a local-looking scheme and host.
  const Case refused[] = {
      // Commands outside the set: moving, resizing, showing, hiding, click-through.
      {"plugin:window|show", "cat", local},
      {"plugin:window|hide", "cat", local},
      {"plugin:window|set_position", "cat", local},
      {"plugin:window|set_size", "cat", local},
      {"plugin:window|set_ignore_cursor_events", "cat", local},
      {"plugin:window|set_focus", "cat", local},
      {"plugin:app|exit", "cat", local},
      {"plugin:webview|create_webview", "cat", local},
      // The host's own command is not a built-in one.
      {"set_interactive", "cat", local},
      // Near misses of a granted key.
      {"plugin:event|Listen", "cat", local},
      {"plugin:event|listen ", "cat", local},
      {"plugin:event:listen", "cat", local},
      {"plugin:event|listen\0"s, "cat", local},
      {"event|listen", "cat", local},
      {"", "cat", local},
      {"plugin:\xff|listen", "cat", local},
      // Another window label.
      {"plugin:event|listen", "main", local},
      {"plugin:event|listen", "Cat", local},
      {"plugin:event|listen", "cat2", local},
      {"plugin:event|listen", "", local},
      {"plugin:event|listen", "cat\0"s, local},
      // A remote page, even in the window "cat".
      {"plugin:event|listen", "cat", shell::Origin::remote("https://example.com/")},
      {"plugin:window|scale_factor", "cat", shell::Origin::remote("app://localhost/")},
  };
  for (const auto& c : refused) {
    // The window label is also passed as the webview label.
    const auto err = authority.check(c.key, c.window, c.window, c.origin);
    ASSERT_TRUE(err.has_value()) << c.key << " / " << c.window;
    // Every refusal here is not_allowed, not denied, because the resolved set has no denials.
    EXPECT_EQ(err->reason, shell::AccessError::Reason::not_allowed);
    EXPECT_FALSE(err->message.empty());
  }
}

TEST_F(AuthorityTest, NoCommandOutsideTheDefaultSetsAndNoOtherCallerIsAllowed) {
  for (const auto& [manifest, commands] : kNotGranted) {
    // The plugin name is the group without its "core:" prefix, so "core:window" gives "window".
    const std::string plugin = manifest.substr(manifest.find(':') + 1);
    for (const auto& command : words(commands)) {
      const std::string key = shell::command_key(plugin, command);
      // A value in the optional means the call is refused.
      EXPECT_TRUE(authority.check(key, "cat", "cat", local).has_value()) << key;
    }
  }
  // Every granted key is refused to a window of another label and to a remote page.
  const shell::Origin remote = shell::Origin::remote("https://example.com/index.html");
  for (const auto& key : kAllowedKeys) {
    EXPECT_TRUE(authority.check(key, "main", "main", local).has_value()) << key;
    EXPECT_TRUE(authority.check(key, "cat", "cat", remote).has_value()) << key;
  }
}

TEST(Authority, ADenialWinsOverAGrantAndWebViewPatternsAlsoGrant) {
  shell::Resolved r;
  shell::ResolvedCommand by_window;
  // Hand-built: one grant matches windows "pet-*" and another matches the webview "panel"; a
  // denial matches the window "pet-2".
  by_window.windows = {shell::Pattern::compile("pet-*")};
  shell::ResolvedCommand by_webview;
  by_webview.webviews = {shell::Pattern::compile("panel")};
  r.allowed["plugin:window|title"] = {by_window, by_webview};
  shell::ResolvedCommand deny;
  deny.windows = {shell::Pattern::compile("pet-2")};
  r.denied["plugin:window|title"] = {deny};
  // The authority here has no manifests, only this resolved set.
  const shell::Authority a({}, r);
  const auto local = shell::Origin::local();
  // Allowed through the window pattern; the empty webview label matches nothing.
  EXPECT_FALSE(a.check("plugin:window|title", "pet-1", "", local));
  // Allowed through the webview pattern alone, though the window label matches no pattern.
  EXPECT_FALSE(a.check("plugin:window|title", "other", "panel", local));
  // "pet-2" matches both the grant and the denial; the denial wins, with reason denied.
  const auto denied = a.check("plugin:window|title", "pet-2", "", local);
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->reason, shell::AccessError::Reason::denied);
  // Neither label matches any pattern, so the call is refused.
  EXPECT_TRUE(a.check("plugin:window|title", "other", "other", local));
}

}  // namespace
