/*
 * Finds a top-level window by comparing the names of the root window's children, and asks its
 * program to close it through the WM_DELETE_WINDOW protocol.
 */
#include "x11windows.h"

#include <X11/Xutil.h>

namespace game_kit {

::Window windowTitled(Display* d, const std::string& title) {
  ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = children[i];
      // Xlib allocates each name, so it is freed whether or not it matched.
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool closeWindowTitled(Display* d, const std::string& title) {
  const ::Window w = windowTitled(d, title);
  if (w == 0) return false;
  XEvent ev               = {};
  ev.xclient.type         = ClientMessage;
  ev.xclient.window       = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format       = 32;
  ev.xclient.data.l[0]    = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1]    = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(d, w, False, NoEventMask, &ev);
  // Pushes the request out of Xlib's buffer before returning.
  XSync(d, False);
  return true;
}

}  // namespace game_kit
