// On Linux the window tests drive the X server, as the X11 tests do.
#include "windowdriver.h"

#include "x11driver.h"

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

bool WindowDriver::pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  return impl->x11.pumpUntil(cond, limit);
}

void WindowDriver::settle() {
  impl->x11.settle();
}

}  // namespace vantor_kit
