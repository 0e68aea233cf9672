#pragma once

#include <Vantor/system/systemapi.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace vantor_kit {

// The pixels of a window as the window system shows them, row by row, each 0x00RRGGBB. Read from the
// X server on Linux (x11readback.cpp), from the screen through GDI on Windows.
struct WindowPixels {
  int w = 0;
  int h = 0;
  std::vector<uint32_t> rgb;

  uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(w) + size_t(x)]; }
  // Whether every pixel is `colour`.
  bool uniform(uint32_t colour) const;
};

// Reads the whole client area of a shown window back; empty when the window is not shown.
WindowPixels readWindow(Vantor::SystemApi::Window* w);

// Reads the window until `accept` holds or the time is up; the last read either way. Presentation
// reaches the screen some time after the present call returns.
WindowPixels readWindowUntil(Vantor::SystemApi::Window* w,
                             const std::function<bool(const WindowPixels&)>& accept,
                             std::chrono::milliseconds limit = std::chrono::seconds(5));

// Waits, pumping the event loop, until the window system shows the window.
bool waitViewable(Vantor::SystemApi::Window* w, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace vantor_kit
