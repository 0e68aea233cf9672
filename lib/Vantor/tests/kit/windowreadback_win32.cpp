// The pixels as the screen shows them: a presented swapchain image reaches the screen, not the
// window's own GDI surface, so the client area is copied from the screen's device context.
#include "windowreadback.h"

#include <Vantor/system/api/windowsapi.h>
#include <Vantor/system/application.h>


#include <windows.h>

namespace vantor_kit {
namespace {

HWND hwndOf(Vantor::SystemApi::Window* w) {
  return static_cast<HWND>(Vantor::WindowsApi::nativeWindow(w));
}

// A minimised window still counts as visible to IsWindowVisible, so IsIconic has to rule it out
// separately.
bool shown(HWND hwnd) {
  return ::IsWindowVisible(hwnd) != 0 && ::IsIconic(hwnd) == 0;
}

}  // namespace

bool WindowPixels::uniform(uint32_t colour) const {
  // A failed read has no pixels and must not pass as a match for whatever colour was asked.
  if (rgb.empty()) return false;
  for (uint32_t p : rgb)
    if (p != colour) return false;
  return true;
}

WindowPixels readWindow(Vantor::SystemApi::Window* w) {
  WindowPixels r;
  const HWND hwnd = hwndOf(w);
  RECT client{};
  if (!shown(hwnd) || !::GetClientRect(hwnd, &client)) return r;
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return r;
  // The copy's source is the whole screen, so the client area's top left corner is needed in
  // screen coordinates.
  POINT origin{0, 0};
  ::ClientToScreen(hwnd, &origin);

  BITMAPINFO info{};
  info.bmiHeader.biSize        = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth       = width;
  info.bmiHeader.biHeight      = -height;  // top-down rows
  info.bmiHeader.biPlanes      = 1;
  // At 32 bits a pixel the rows carry no padding, which lets the copy below run through them with
  // one index.
  info.bmiHeader.biBitCount    = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC screen             = ::GetDC(nullptr);
  const HDC mem                = ::CreateCompatibleDC(screen);
  void* bits                   = nullptr;
  const HBITMAP dib            = ::CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib != nullptr && bits != nullptr) {
    const HGDIOBJ old = ::SelectObject(mem, dib);
    // GDI may batch the copy; the flush after it completes the drawing before the section's memory
    // is read directly.
    if (::BitBlt(mem, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY)) {
      ::GdiFlush();
      r.w = width;
      r.h = height;
      r.rgb.resize(size_t(width) * size_t(height));
      const auto* px = static_cast<const uint32_t*>(bits);
      // The top byte is unspecified in BI_RGB, so 0xFF336699 and 0x00336699 must both come out as
      // 0x00336699.
      for (size_t i = 0; i < r.rgb.size(); ++i) r.rgb[i] = px[i] & 0xFFFFFFu;  // BGRA: 0x00RRGGBB
    }
    ::SelectObject(mem, old);
  }
  // The bitmap was deselected first, as a selected one cannot be deleted, and its pixels go with
  // it.
  if (dib != nullptr) ::DeleteObject(dib);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  return r;
}

bool waitViewable(Vantor::SystemApi::Window* w, std::chrono::milliseconds limit) {
  const HWND hwnd = hwndOf(w);
  const auto end  = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Checked ahead of the deadline, so a window already shown succeeds even with a zero limit.
    if (shown(hwnd)) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Vantor::Application::processEvents();
  }
}

}  // namespace vantor_kit
