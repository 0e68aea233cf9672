#include "programwindow.h"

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

::Window windowTitled(Display* d, const std::string& title) {
  ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

int shiftOf(unsigned long mask) {
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

uint32_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift         = shiftOf(mask);
  const unsigned long max = mask >> shift;
  return uint32_t((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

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
  Display* d = c.display();
  if (d == nullptr) return false;
  const ::Window w = windowTitled(d, title);
  if (w == 0) return false;
  XEvent ev               = {};
  ev.xclient.type         = ClientMessage;
  ev.xclient.window       = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format       = 32;
  ev.xclient.data.l[0]    = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1]    = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XSync(d, False);
  return true;
}

std::optional<vantor_kit::WindowPixels> pictureOfWindow(const std::string& title) {
  Connection c;
  Display* d = c.display();
  if (d == nullptr) return std::nullopt;
  const ::Window w = windowTitled(d, title);
  XWindowAttributes attr = {};
  if (w == 0 || XGetWindowAttributes(d, w, &attr) == 0 || attr.map_state != IsViewable) return std::nullopt;
  XImage* img = XGetImage(d, w, 0, 0, unsigned(attr.width), unsigned(attr.height), AllPlanes, ZPixmap);
  if (img == nullptr) return std::nullopt;
  vantor_kit::WindowPixels r;
  r.w = attr.width;
  r.h = attr.height;
  r.rgb.resize(size_t(r.w) * size_t(r.h));
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      r.rgb[size_t(y) * size_t(r.w) + size_t(x)] =
          (channel(p, img->red_mask) << 16) | (channel(p, img->green_mask) << 8) | channel(p, img->blue_mask);
    }
  XDestroyImage(img);
  return r;
}

}  // namespace game_kit
