// On Linux the window tests drive the X server, as the X11 tests do.
#include "windowdriver.h"

#include "x11driver.h"

#include <Vantor/system/api/x11api.h>

// Xlib last: its macros must not reach the engine's headers.
#include <X11/Xlib.h>

namespace vantor_kit {

struct WindowDriver::Impl {
  X11Driver x11;
};

WindowDriver::WindowDriver() : impl(std::make_unique<Impl>()) {}

WindowDriver::~WindowDriver() = default;

bool WindowDriver::showAndFocus(Vantor::SystemApi::Window* w) {
  return impl->x11.showAndFocus(w);
}

void WindowDriver::button(unsigned b, bool press) {
  impl->x11.button(b, press);
}

void WindowDriver::movePointer(Vantor::SystemApi::Window* w, int x, int y) {
  impl->x11.movePointer(w, x, y);
}

void WindowDriver::resizeWindow(Vantor::SystemApi::Window* w, unsigned width, unsigned height) {
  impl->x11.resizeWindow(w, width, height);
}

void WindowDriver::destroyNativeWindow(Vantor::SystemApi::Window* w) {
  auto* dpy = static_cast<Display*>(Vantor::X11Api::nativeDisplay());
  XDestroyWindow(dpy, ::Window(Vantor::X11Api::nativeWindow(w)));
  XSync(dpy, False);
}

std::string WindowDriver::title(Vantor::SystemApi::Window* w) const {
  return impl->x11.property(w, "WM_NAME");
}

bool WindowDriver::pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  return impl->x11.pumpUntil(cond, limit);
}

void WindowDriver::settle() {
  impl->x11.settle();
}

}  // namespace vantor_kit
