/*
 * Decides whether a page may call a command. The command key is looked up in the resolved denied
 * table and then the allowed table. Each entry found there is tried against the caller's origin
 * and its window or web view label. A match in the denied table refuses the call before the
 * allowed table is read. When nothing in the allowed table matches, the call is refused as well,
 * so the lack of a grant means refusal.
 */
#include "shell/acl.hpp"

namespace shell {
namespace {

bool origin_matches(const ExecutionContext& ctx, const Origin& origin) {
  if (ctx.kind != origin.kind) return false;
  if (ctx.kind == Origin::Kind::local) return true;
  // A remote context matches only when it carries a URL pattern and that pattern accepts the
  // page's address; a remote entry without a URL never matches.
  return ctx.url && ctx.url->matches(origin.url);
}

bool label_matches(const std::vector<Pattern>& patterns, std::string_view label) {
  for (const auto& p : patterns)
    if (p.matches(label)) return true;
  return false;
}

bool covers(const CommandTable& table, std::string_view key, std::string_view window,
            std::string_view webview, const Origin& origin) {
  const auto it = table.find(std::string(key));
  if (it == table.end()) return false;
  for (const auto& entry : it->second) {
    if (!origin_matches(entry.context, origin)) continue;
    // Either label list matching is enough for the entry to apply; other entries under the same
    // key are tried only when this one fails.
    if (label_matches(entry.windows, window) || label_matches(entry.webviews, webview)) return true;
  }
  return false;
}

}  // namespace

std::string command_key(std::string_view plugin, std::string_view command) {
  std::string key = "plugin:";
  // Example: plugin "event" and command "listen" give "plugin:event|listen".
  key.append(plugin).append("|").append(command);
  return key;
}

std::optional<AccessError> Authority::check(std::string_view key, std::string_view window_label,
                                            std::string_view webview_label,
                                            const Origin& origin) const {
  // A denial wins over any grant.
  if (covers(resolved_.denied, key, window_label, webview_label, origin))
    return AccessError{AccessError::Reason::denied, std::string(key) + " denied for window \"" +
                                                        std::string(window_label) + "\""};
  if (covers(resolved_.allowed, key, window_label, webview_label, origin)) return std::nullopt;
  return AccessError{AccessError::Reason::not_allowed,
                     std::string(key) + " not allowed for window \"" + std::string(window_label) +
                         "\"" + (origin.kind == Origin::Kind::remote ? " from a remote page" : "")};
}

}  // namespace shell
