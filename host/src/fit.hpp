#pragma once

#include "shell/app.hpp"

namespace mirelo {

// Makes the window cover the work area of the primary monitor (else of the window's current
// monitor) exactly, in physical pixels: position first, then size, both sent every time. Every
// failure is silent and leaves the window as it was at that point.
void refit_window(const shell::Window& window);

}  // namespace mirelo
