#include "fit.hpp"

namespace mirelo {

void refit_window(const shell::Window& window) {
  shell::Result<std::optional<shell::Monitor>> monitor = window.primary_monitor();
  if (!monitor || !*monitor) monitor = window.current_monitor();
  if (!monitor || !*monitor) return;
  const shell::Monitor& m = **monitor;
  // Both changes go out whatever the other's fate: a refused move must not keep the size stale.
  (void)window.set_position(m.work_area_position);
  (void)window.set_size(m.work_area_size);
}

}  // namespace mirelo
