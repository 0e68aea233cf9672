#include "programwindow.h"
#include "x11windows.h"

#include <vantor_kit/x11pixels.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>

namespace game_kit {
namespace {

// One connection per call, as typeIntoWindow makes it: the caller polls from a loop that also
// waits on the program, and a connection kept open would outlive a failed test.
class Connection {
 public:
  Connection() : d(XOpenDisplay(nullptr)) {}
  ~Connection() {
    if (d != nullptr) XCloseDisplay(d);
  }
  Connection(const Connection&)            = delete;
  Connection& operator=(const Connection&) = delete;
  Display* display() const { return d; }

 private:
  Display* d;
};

// Event times of their own, rising over the whole test program: a release and a press of one key
// at the same time is how a server reports auto-repeat, and the program drops such a release.
Time nextEventTime() {
  static std::atomic<unsigned long> time{0x40000000};
  return Time(time.fetch_add(1));
}

}  // namespace

bool windowShown(const std::string& title) {
  Connection c;
  return c.display() != nullptr && windowTitled(c.display(), title) != 0;
}

bool keyInWindow(const std::string& title, const std::string& key, bool down) {
  Connection c;
  Display* d = c.display();
  if (d == nullptr) return false;
  const ::Window w  = windowTitled(d, title);
  const KeySym sym  = XStringToKeysym(key.c_str());
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (w == 0 || code == 0) return false;
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  XEvent ev           = {};
  ev.xkey.type        = down ? KeyPress : KeyRelease;
  ev.xkey.display     = d;
  ev.xkey.window      = w;
  ev.xkey.root        = DefaultRootWindow(d);
  ev.xkey.subwindow   = None;
  ev.xkey.time        = nextEventTime();
  ev.xkey.x           = 1;
  ev.xkey.y           = 1;
  ev.xkey.x_root      = 1;
  ev.xkey.y_root      = 1;
  ev.xkey.same_screen = True;
  ev.xkey.keycode     = code;
  XSendEvent(d, w, False, down ? KeyPressMask : KeyReleaseMask, &ev);
  XSync(d, False);
  return true;
}

bool closeWindow(const std::string& title) {
  Connection c;
  return c.display() != nullptr && closeWindowTitled(c.display(), title);
}

std::optional<vantor_kit::WindowPixels> pictureOfWindow(const std::string& title) {
  Connection c;
  Display* d = c.display();
  if (d == nullptr) return std::nullopt;
  const ::Window w = windowTitled(d, title);
  if (w == 0) return std::nullopt;
  vantor_kit::WindowPixels r = vantor_kit::readX11Window(d, w);
  if (r.rgb.empty()) return std::nullopt;
  return r;
}

}  // namespace game_kit
