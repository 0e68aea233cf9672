#pragma once

// The part of the screen a desktop leaves to maximised windows, as a window manager announces it
// (_NET_WORKAREA on X11). The program's maximised window takes that area, so a run that looks at no
// picture draws its frames at a fraction of the screen's pixels, which a software GPU pays for one
// by one. Announced for the lifetime of the object, on the display the tests use; hold the display's
// lock meanwhile, as the other window tests look at the same desktop.
#include <memory>

namespace demorun {

class DesktopArea {
 public:
  // The top-left 1/`divisor` of the screen's width and of its height.
  explicit DesktopArea(int divisor);
  ~DesktopArea();
  DesktopArea(const DesktopArea&)            = delete;
  DesktopArea& operator=(const DesktopArea&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace demorun
