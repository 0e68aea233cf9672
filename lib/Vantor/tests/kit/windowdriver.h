#pragma once

#include <Vantor/system/systemapi.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vantor_kit {

// Whether windows can be opened (an X display on Linux; the window tests skip without one outside CI).
bool canOpenDisplay();

// Window tests of parallel test processes share one display, its pointer and its keyboard focus: each
// holds this lock while it runs.
class DisplayLock {
 public:
  DisplayLock();
  ~DisplayLock();
  DisplayLock(const DisplayLock&)            = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

 private:
  std::intptr_t handle = -1;
};

// Drives windows of the engine's window backend with synthetic input of the platform's window system,
// and pumps the event loop until a condition holds, bounded in passes and time. The window tests
// that do not depend on one window system go through this.
class WindowDriver {
 public:
  WindowDriver();
  ~WindowDriver();
  WindowDriver(const WindowDriver&)            = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  // Waits until the window is shown, gives it the input focus and puts the pointer inside it.
  bool showAndFocus(Vantor::SystemApi::Window* w);
  // A mouse button pressed or released where the pointer is: 1 left, 2 middle, 3 right.
  void button(unsigned b, bool press);
  // The pointer to (x, y) in the window's client coordinates.
  void movePointer(Vantor::SystemApi::Window* w, int x, int y);
  // The window's client area to width x height, as when the user resizes it.
  void resizeWindow(Vantor::SystemApi::Window* w, unsigned width, unsigned height);
  // The native window destroyed behind the backend's back, as when the window system ends it.
  void destroyNativeWindow(Vantor::SystemApi::Window* w);

  // The window's title as the window system shows it, in UTF-8.
  std::string title(Vantor::SystemApi::Window* w) const;

  // Runs passes of the event loop until cond holds; false when the bounds ran out first.
  bool pumpUntil(const std::function<bool()>& cond,
                 std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Handles everything the window system has sent so far.
  void settle();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace vantor_kit
