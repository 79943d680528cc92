// Monitors and the pointer. With per-monitor DPI awareness every rectangle and point here is in
// physical pixels already.

#include <shellscalingapi.h>

#include "text.hpp"
#include "win_backend.hpp"

namespace shell::win {
namespace {

std::optional<Monitor> describe(HMONITOR handle) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!handle || !GetMonitorInfoW(handle, &info)) return std::nullopt;
  UINT dpi_x = 96, dpi_y = 96;
  if (FAILED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = 96;
  const RECT& m = info.rcMonitor;
  // rcWork is the monitor less the taskbar and other docked bars.
  const RECT& work = info.rcWork;
  Monitor out;
  out.name = to_utf8(info.szDevice);
  out.position = {m.left, m.top};
  out.size = {static_cast<std::uint32_t>(m.right - m.left),
              static_cast<std::uint32_t>(m.bottom - m.top)};
  out.work_area_position = {work.left, work.top};
  out.work_area_size = {static_cast<std::uint32_t>(work.right - work.left),
                        static_cast<std::uint32_t>(work.bottom - work.top)};
  out.scale_factor = dpi_x / 96.0;
  return out;
}

}  // namespace

Result<std::optional<Monitor>> WinBackend::primary_monitor_impl() {
  // The primary monitor is the one that holds the origin of the virtual screen.
  return describe(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

Result<std::optional<Monitor>> WinBackend::current_monitor_impl(WindowId id) {
  auto w = find(id);
  if (!w) return w.error();
  return describe(MonitorFromWindow((*w)->hwnd, MONITOR_DEFAULTTONEAREST));
}

Result<std::vector<Monitor>> WinBackend::available_monitors_impl() {
  std::vector<Monitor> out;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR handle, HDC, LPRECT, LPARAM data) -> BOOL {
        if (auto m = describe(handle)) reinterpret_cast<std::vector<Monitor>*>(data)->push_back(*m);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

Result<PhysicalPosition<double>> WinBackend::cursor_position_impl() {
  POINT p{};
  if (!GetCursorPos(&p))
    return make_error(Error::Code::platform,
                      "cannot read the pointer's position: " + system_message(GetLastError()));
  return PhysicalPosition<double>{static_cast<double>(p.x), static_cast<double>(p.y)};
}

}  // namespace shell::win
