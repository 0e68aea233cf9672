/*
 * Fetches a viewable window's image from the X server and turns its pixels into 0x00RRGGBB by
 * means of the image's colour masks, whatever the depth. Engine windows are read on the engine's
 * connection after a sync, then take the same path as windows read on a connection the caller
 * holds. Waiting for a window polls its map state and pumps the event loop in between.
 */
#include "windowreadback.h"

#include <Vantor/system/api/x11api.h>
#include <Vantor/system/application.h>

// Xlib's macros after the engine's headers, which name the same words.
#include "x11pixels.h"

#include <X11/Xutil.h>

namespace vantor_kit {
namespace {

Display* display() {
  return static_cast<Display*>(Vantor::X11Api::nativeDisplay());
}

::Window xid(Vantor::SystemApi::Window* w) {
  return ::Window(Vantor::X11Api::nativeWindow(w));
}

// The position of the lowest set bit and the width of the run of set bits from there.
void maskShape(unsigned long mask, int& shift, int& bits) {
  shift = 0;
  bits  = 0;
  // Without a set bit the search for the lowest one would not end. The mask 0x07E0 gives shift 5
  // and 6 bits.
  if (mask == 0) return;
  while (((mask >> shift) & 1) == 0) ++shift;
  while (((mask >> (shift + bits)) & 1) != 0) ++bits;
}

// Scales a channel of any width to 0..255 with rounding: the 5-bit value 16 gives (16 * 255 + 15)
// / 31 = 132, and 8-bit values stay unchanged.
uint32_t channel(unsigned long pixel, unsigned long mask) {
  int shift = 0, bits = 0;
  maskShape(mask, shift, bits);
  if (bits == 0) return 0;
  const unsigned long v   = (pixel & mask) >> shift;
  const unsigned long max = (1ul << bits) - 1;
  return uint32_t((v * 255 + max / 2) / max);
}

}  // namespace

bool WindowPixels::uniform(uint32_t colour) const {
  if (rgb.empty()) return false;
  for (uint32_t p : rgb)
    if (p != colour) return false;
  return true;
}

WindowPixels readWindow(Vantor::SystemApi::Window* w) {
  Display* d = display();
  // Requests sent earlier, such as drawing or resizing, are processed before the image is taken.
  XSync(d, False);
  return readX11Window(d, xid(w));
}

WindowPixels readX11Window(Display* d, ::Window w) {
  WindowPixels r;
  XWindowAttributes attr = {};
  // XGetImage raises an X error for a window that is not viewable, so the state is checked first.
  if (XGetWindowAttributes(d, w, &attr) == 0 || attr.map_state != IsViewable) return r;
  XImage* img = XGetImage(d, w, 0, 0, unsigned(attr.width), unsigned(attr.height), AllPlanes, ZPixmap);
  if (img == nullptr) return r;
  r.w = attr.width;
  r.h = attr.height;
  r.rgb.resize(size_t(r.w) * size_t(r.h));
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      r.rgb[size_t(y) * size_t(r.w) + size_t(x)] =
          (channel(p, img->red_mask) << 16) | (channel(p, img->green_mask) << 8) | channel(p, img->blue_mask);
    }
  // Frees the pixel data along with the image.
  XDestroyImage(img);
  return r;
}

bool waitViewable(Vantor::SystemApi::Window* w, std::chrono::milliseconds limit) {
  Display* d     = display();
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    XWindowAttributes a = {};
    XSync(d, False);
    if (XGetWindowAttributes(d, xid(w), &a) != 0 && a.map_state == IsViewable) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Vantor::Application::processEvents();
  }
}

}  // namespace vantor_kit
