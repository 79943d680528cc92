#pragma once

// The permission tables of the page's window: the manifests of the shell's built-in command
// groups and the set of commands they resolve to for the window "cat".

#include <string_view>

#include "shell/acl.hpp"

namespace mirelo {

// Name under which the shell's version query of the "core:app" group is called.
inline constexpr std::string_view kShellVersionCommand = "shell_version";

// The ten manifests: "core" and the nine command groups.
shell::Manifests core_manifests();

// The "core" default set granted to windows matching `window_pattern` for the local page:
// every command its member sets allow, one entry each, nothing denied, no scopes. Throws
// shell::PatternError when the pattern does not compile.
shell::Resolved resolve_core_default(const shell::Manifests& manifests,
                                     std::string_view window_pattern);

}  // namespace mirelo
