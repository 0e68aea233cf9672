/*
 * Replaces the root window's _NET_WORKAREA with a smaller area and puts the earlier value back on
 * destruction. The constructor saves the current value in State before it writes the new one, and
 * the destructor restores it over the same display connection, then closes that. Without a
 * display, or with a divisor below 1, no State is made and nothing is announced or restored.
 */
#include "desktoparea.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace demorun {

struct DesktopArea::State {
  Display* dpy = nullptr;
  Atom workArea = 0;
  // What was announced before, put back at the end; nothing when there was nothing.
  std::optional<std::vector<long>> before;
};

DesktopArea::DesktopArea(int divisor) {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr || divisor < 1) {
    if (dpy != nullptr) XCloseDisplay(dpy);
    return;
  }
  state           = std::make_unique<State>();
  state->dpy      = dpy;
  state->workArea = XInternAtom(dpy, "_NET_WORKAREA", False);
  const ::Window root = DefaultRootWindow(dpy);
  Atom type           = 0;
  int format          = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, root, state->workArea, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    // Xlib hands format 32 items back as longs, so `count` counts longs; they are copied before
    // XFree releases the buffer.
    if (type == XA_CARDINAL && format == 32) {
      const long* v = reinterpret_cast<const long*>(data);
      state->before = std::vector<long>(v, v + count);
    }
    XFree(data);
  }
  // With divisor 2, a 1920 by 1080 screen gives {0, 0, 960, 540}.
  const int screen = DefaultScreen(dpy);
  // Format 32 properties travel as longs, whatever their size on the wire.
  const long area[4] = {0, 0, long(DisplayWidth(dpy, screen) / divisor), long(DisplayHeight(dpy, screen) / divisor)};
  XChangeProperty(dpy, root, state->workArea, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(area), 4);
  // Xlib buffers requests: without this wait, a program started next could still read the old
  // area.
  XSync(dpy, False);
}

DesktopArea::~DesktopArea() {
  if (state == nullptr) return;
  const ::Window root = DefaultRootWindow(state->dpy);
  if (state->before)
    XChangeProperty(state->dpy, root, state->workArea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state->before->data()), int(state->before->size()));
  else
    XDeleteProperty(state->dpy, root, state->workArea);
  XSync(state->dpy, False);
  XCloseDisplay(state->dpy);
}

}  // namespace demorun
