#include "windows/screen_fit.h"

#include <windows.h>

#include <shellscalingapi.h>

std::optional<TScreenSpace> PrimaryScreenSpace() {
  // The launcher's manifest makes it aware of each monitor's DPI from its
  // start, so these are the monitor's own pixels and DPI.
  const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  UINT dpiX = 96;
  UINT dpiY = 96;
  if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK) return std::nullopt;
  const RECT& work = info.rcWork;
  return TScreenSpace{QSize(work.right - work.left, work.bottom - work.top), dpiY / 96.0};
}
