#include "relay.hpp"

#include <chrono>

#include "fit.hpp"
#include "shell/json.hpp"

namespace mirelo {

void relay_pass(const shell::Window& window, RelayState& state) {
  ++state.pass;
  if (state.pass % 100 == 0) refit_window(window);

  const shell::App app = window.app();
  const auto pointer = app.cursor_position();
  // The page's coordinates start at the window's content. A window manager may frame even an
  // undecorated window (XWayland's does), and then the frame's corner is not the page's.
  const auto origin = window.inner_position();
  const auto scale = window.scale_factor();
  if (!pointer || !origin || !scale) return;

  const double x = (pointer->x - static_cast<double>(origin->x)) / *scale;
  const double y = (pointer->y - static_cast<double>(origin->y)) / *scale;
  // NaN equals nothing, so a NaN position (a zero scale at the window's corner) sends every pass.
  if (x == state.last_x && y == state.last_y) return;

  shell::Json payload;
  payload["x"] = x;
  payload["y"] = y;
  (void)app.emit("cursor", payload);
  // Even after a failed emit: the page gets this position again only once the pointer moves.
  state.last_x = x;
  state.last_y = y;
}

void relay_cursor(shell::Window window) {
  RelayState state;
  const shell::App app = window.app();
  for (;;) {
    app.sleep_for(std::chrono::milliseconds(30));
    relay_pass(window, state);
  }
}

}  // namespace mirelo
