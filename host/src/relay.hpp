#pragma once

#include <cstdint>
#include <limits>

#include "shell/app.hpp"

namespace mirelo {

// What the relay thread keeps between passes.
struct RelayState {
  std::uint32_t pass = 0;  // passes begun, wrapping
  // The position last sent (or last attempted); NaN at first, so the first answered pass sends.
  double last_x = std::numeric_limits<double>::quiet_NaN();
  double last_y = std::numeric_limits<double>::quiet_NaN();
};

// One pass after its sleep: every 100th pass refits the window first; then the pointer, the
// window's outer position and its scale factor are read (all three, always) and, when all three
// answered and the pointer in window-relative logical pixels differs from the last position,
// the event `cursor` {"x":..,"y":..} goes to the page.
void relay_pass(const shell::Window& window, RelayState& state);

// The relay thread's body: sleeps 30 ms, then a pass, forever.
[[noreturn]] void relay_cursor(shell::Window window);

}  // namespace mirelo
