// How the web view draws its page, chosen once per process. A transparent page is the common case
// here, and WebKit's own defaults suit it badly on a desktop without a GPU (see rendering.cpp).
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace shell::gtk {

enum class Rendering {
  // Compositing on, the page painted by the CPU and composited where it changed.
  cpu,
  // WebKit's own defaults: page and canvases painted through GL.
  gpu,
};

// The variable that overrides the choice: "cpu" or "gpu".
inline constexpr const char* kRenderingVariable = "MIRELO_RENDERING";

// The mode a value of kRenderingVariable names; unset or empty is cpu, anything else nothing.
std::optional<Rendering> parse_rendering(const char* value);

// The mode for this process (from its environment), after preparing what its web processes
// inherit. Call before the first web view exists; a value it does not know is reported on
// standard error and the default used.
Rendering prepare_rendering();

// Applies the mode to one web view's settings, before its first page loads.
void apply_rendering(WebKitSettings* settings, Rendering mode);

}  // namespace shell::gtk
