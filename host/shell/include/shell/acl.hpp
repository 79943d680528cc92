#pragma once

// Permissions of the page's calls of the shell's built-in commands: the manifests of the command
// groups, the resolved command set of the window, and the authority that checks each call.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/pattern.hpp"

namespace shell {

struct Permission {
  std::optional<std::uint64_t> version;
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<std::string>> platforms;  // absent: every platform
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // member identifiers, in their stored order
};

struct Manifest {
  PermissionSet default_set;
  std::map<std::string, Permission> permissions;  // identifier order
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

// Keyed by manifest name ("core", "core:app", ...), in key order.
using Manifests = std::map<std::string, Manifest>;

// Where a call comes from: the application's own page (served from the page files) or a page of
// a remote address.
struct Origin {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::string url;  // remote only

  static Origin local() { return {}; }
  static Origin remote(std::string url) { return {Kind::remote, std::move(url)}; }
};

struct ExecutionContext {
  Origin::Kind kind = Origin::Kind::local;
  std::optional<Pattern> url;  // remote only: the addresses the entry covers

  static ExecutionContext local() { return {}; }
};

struct ResolvedCommand {
  std::optional<std::size_t> scope_id;
  std::vector<Pattern> windows;
  std::vector<Pattern> webviews;
  ExecutionContext context;
};

// Keyed by command key ("plugin:window|is_visible"), ascending.
using CommandTable = std::map<std::string, std::vector<ResolvedCommand>>;

struct Resolved {
  CommandTable allowed;
  CommandTable denied;
  std::map<std::size_t, nlohmann::json> command_scopes;
  std::map<std::string, nlohmann::json> global_scopes;
};

// "plugin:" + plugin + "|" + command: how the bridge addresses a built-in command.
std::string command_key(std::string_view plugin, std::string_view command);

struct AccessError {
  enum class Reason {
    not_allowed,  // the key has no entry for this caller (unknown key, other label, other origin)
    denied,       // an entry of the denied table covers the caller
  };
  Reason reason;
  std::string message;
};

class Authority {
 public:
  Authority(Manifests manifests, Resolved resolved)
      : manifests_(std::move(manifests)), resolved_(std::move(resolved)) {}

  // The run-time check of a page call of a built-in command: allowed (nothing returned) when an
  // allowed entry of `key` matches the calling window's or web view's label and the call's origin
  // and no denied entry does; refused with the reason otherwise.
  std::optional<AccessError> check(std::string_view key, std::string_view window_label,
                                   std::string_view webview_label, const Origin& origin) const;

  const Manifests& manifests() const noexcept { return manifests_; }
  const Resolved& resolved() const noexcept { return resolved_; }

 private:
  Manifests manifests_;
  Resolved resolved_;
};

}  // namespace shell
