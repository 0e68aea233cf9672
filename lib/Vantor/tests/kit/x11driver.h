#pragma once

#include <Vantor/system/systemapi.h>
#include <vantor_kit/windowdriver.h>

#include <chrono>
#include <functional>
#include <string>

namespace vantor_kit {

// Drives windows of the engine's X11 backend with synthetic input (XTest) on the engine's own display
// connection, and pumps the event loop until a condition holds, bounded in passes and time. Beside what
// WindowDriver offers (and does on Linux through this class) it reaches what only X has: keysyms,
// properties, the window manager's states.
class X11Driver {
 public:
  X11Driver();

  // Waits until the window is mapped, gives it the input focus and puts the pointer inside it.
  bool showAndFocus(Vantor::SystemApi::Window* w);

  void key(unsigned long keysym, bool press);
  void tap(unsigned long keysym);
  void button(unsigned b, bool press);
  unsigned pointerButtons() const;
  // The pointer to (x, y) in the window's client coordinates.
  void movePointer(Vantor::SystemApi::Window* w, int x, int y);
  // The pointer position in the window's client coordinates.
  bool pointerIn(Vantor::SystemApi::Window* w, int& x, int& y) const;
  void setNumLock(bool on);

  // What a window manager sends when the user closes the window.
  void sendClose(Vantor::SystemApi::Window* w);
  void focus(Vantor::SystemApi::Window* w);
  // A request the server refuses (a window that does not exist), made on the engine's connection.
  void provokeError();
  // A window on the engine's connection that the engine did not make, with a close request and
  // key input sent to it; returns its id for destroyForeignWindow.
  unsigned long foreignWindowWithEvents();
  void destroyForeignWindow(unsigned long xid);
  // What a window manager does when it iconifies and restores a window.
  void setWmState(Vantor::SystemApi::Window* w, long state);
  void unmapWindow(Vantor::SystemApi::Window* w);
  void mapWindow(Vantor::SystemApi::Window* w);
  void moveWindow(Vantor::SystemApi::Window* w, int x, int y);
  void resizeWindow(Vantor::SystemApi::Window* w, unsigned width, unsigned height);

  // The text of a window property (e.g. "_NET_WM_NAME", "WM_CLASS"); NUL separators become '|'.
  std::string property(Vantor::SystemApi::Window* w, const char* name) const;
  // The sequence number of the next request: unchanged when a call sent nothing to the server.
  unsigned long nextRequest() const;
  int screenWidth() const;
  int screenHeight() const;

  // Runs passes of the event loop until cond holds; false when the bounds ran out first.
  bool pumpUntil(const std::function<bool()>& cond,
                 std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Makes the server send everything it has for us, then handles every queued event.
  void settle();

 private:
  void* dpy = nullptr;
};

}  // namespace vantor_kit
