#pragma once

// Plain values that cross between the shell, its backends and the host.

#include <cstdint>
#include <optional>
#include <string>

namespace shell {

// Device pixels of the monitor, in virtual-screen coordinates (the primary monitor's top-left is
// the origin). Nothing in the shell converts them to logical pixels.
template <class T>
struct PhysicalPosition {
  T x{};
  T y{};
  friend bool operator==(const PhysicalPosition& a, const PhysicalPosition& b) {
    return a.x == b.x && a.y == b.y;
  }
  friend bool operator!=(const PhysicalPosition& a, const PhysicalPosition& b) { return !(a == b); }
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize& a, const PhysicalSize& b) {
    return a.width == b.width && a.height == b.height;
  }
  friend bool operator!=(const PhysicalSize& a, const PhysicalSize& b) { return !(a == b); }
};

struct Monitor {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition<std::int32_t> position;
  // The system's work rectangle (the monitor less its docked bars); a backend that cannot read it
  // reports the full rectangle instead.
  PhysicalPosition<std::int32_t> work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1.0;  // pixel density / 96
};

// What the window system says about a window at the moment of asking.
struct WindowState {
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
};

// Identifiers the shell gives the windows and web views it asks a backend to create.
using WindowId = std::uint64_t;
using WebviewId = std::uint64_t;

}  // namespace shell
