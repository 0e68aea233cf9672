/*
 * Sends requests and XTest input on the engine's own X connection, then syncs so that the server
 * has processed them before the caller goes on. The events they cause land in that connection's
 * queue and are handled by the engine's event loop, which runs here in pumpUntil and settle. A
 * test therefore acts first and pumps afterwards. The display probe and the lock between test
 * processes work without the engine's connection.
 */
#include "x11driver.h"

#include <Vantor/system/api/x11api.h>
#include <Vantor/system/application.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vantor_kit {
namespace {

Display* display(void* d) {
  return static_cast<Display*>(d);
}

::Window xid(Vantor::SystemApi::Window* w) {
  return ::Window(Vantor::X11Api::nativeWindow(w));
}

}  // namespace

// Opens a connection of its own and closes it again, so the probe leaves nothing behind.
bool canOpenDisplay() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  XCloseDisplay(d);
  return true;
}

DisplayLock::DisplayLock() {
  // The display's name becomes part of the file name, so processes on different displays do not
  // wait for one another: ":0" gives "/tmp/.vantor-window-tests_0".
  std::string name = "/tmp/.vantor-window-tests";
  if (const char* d = std::getenv("DISPLAY"))
    for (const char* c = d; *c != 0; ++c) name += (*c == ':' || *c == '/') ? '_' : *c;
  const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A signal can interrupt the blocking wait, which is then taken up again; another error ends the
  // loop.
  if (fd >= 0)
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  handle = fd;
}

// Closing the descriptor drops the lock, and the kernel does the same when a process dies. The
// file itself stays for the next process.
DisplayLock::~DisplayLock() {
  if (handle >= 0) close(int(handle));
}

X11Driver::X11Driver() : dpy(Vantor::X11Api::nativeDisplay()) {}

bool X11Driver::showAndFocus(Vantor::SystemApi::Window* w) {
  Display* d  = display(dpy);
  // The server refuses the focus for a window that is not viewable, so the mapping has to be seen
  // before XSetInputFocus below.
  bool mapped = pumpUntil([&] {
    XWindowAttributes a = {};
    return XGetWindowAttributes(d, xid(w), &a) != 0 && a.map_state == IsViewable;
  });
  if (!mapped) return false;
  XRaiseWindow(d, xid(w));
  XSetInputFocus(d, xid(w), RevertToParent, CurrentTime);
  XWindowAttributes a = {};
  XGetWindowAttributes(d, xid(w), &a);
  movePointer(w, a.width / 2, a.height / 2);
  settle();
  ::Window focus = 0;
  int revert     = 0;
  // Asks the server who has the focus after the events are handled, since a window manager may
  // have given it elsewhere.
  XGetInputFocus(d, &focus, &revert);
  return focus == xid(w);
}

void X11Driver::key(unsigned long keysym, bool press) {
  Display* d = display(dpy);
  // XTest presses a physical key, so the keysym is mapped to its keycode. No modifier is implied:
  // a capital letter needs Shift held by the caller.
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, KeySym(keysym)), press ? True : False, CurrentTime);
  XSync(d, False);
}

void X11Driver::tap(unsigned long keysym) {
  key(keysym, true);
  key(keysym, false);
}

void X11Driver::button(unsigned b, bool press) {
  Display* d = display(dpy);
  XTestFakeButtonEvent(d, b, press ? True : False, CurrentTime);
  XSync(d, False);
}

unsigned X11Driver::pointerButtons() const {
  unsigned char map[256];
  // The mapping itself is not used; the return value is the number of pointer buttons.
  return unsigned(XGetPointerMapping(display(dpy), map, 256));
}

void X11Driver::movePointer(Vantor::SystemApi::Window* w, int x, int y) {
  Display* d     = display(dpy);
  int rx         = 0;
  int ry         = 0;
  ::Window child = 0;
  // XTest moves in root coordinates. For a window whose client area starts at (100, 50), the point
  // (10, 5) becomes (110, 55).
  XTranslateCoordinates(d, xid(w), DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  XSync(d, False);
}

bool X11Driver::pointerIn(Vantor::SystemApi::Window* w, int& x, int& y) const {
  ::Window root = 0, child = 0;
  int rx = 0, ry = 0;
  unsigned int mask = 0;
  // False means that the pointer is on another screen, and x and y then hold no position in the
  // window.
  return XQueryPointer(display(dpy), xid(w), &root, &child, &rx, &ry, &x, &y, &mask) != 0;
}

void X11Driver::setNumLock(bool on) {
  Display* d          = display(dpy);
  // The modifier bit that Num Lock occupies depends on the keyboard map, so it is looked up.
  // Passing it as the affected mask leaves Caps Lock and the other locks as they are.
  const unsigned mask = XkbKeysymToModifiers(d, XK_Num_Lock);
  XkbLockModifiers(d, XkbUseCoreKbd, mask, on ? mask : 0);
  XSync(d, False);
}

void X11Driver::sendClose(Vantor::SystemApi::Window* w) {
  Display* d              = display(dpy);
  XEvent ev               = {};
  ev.xclient.type         = ClientMessage;
  ev.xclient.window       = xid(w);
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format       = 32;
  ev.xclient.data.l[0]    = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1]    = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // which is the engine's connection here.
  XSendEvent(d, xid(w), False, NoEventMask, &ev);
  XSync(d, False);
}

void X11Driver::focus(Vantor::SystemApi::Window* w) {
  XSetInputFocus(display(dpy), xid(w), RevertToParent, CurrentTime);
  XSync(display(dpy), False);
}

void X11Driver::provokeError() {
  XMapWindow(display(dpy), ::Window(0x7FFFFFF));
  // The sync waits for the server's answer, so the error has reached the error handler before this
  // returns.
  XSync(display(dpy), False);
}

unsigned long X11Driver::foreignWindowWithEvents() {
  Display* d                = display(dpy);
  XSetWindowAttributes attr = {};
  // These masks make the server report keys, exposure and structure changes of this window into
  // the queue that the engine reads.
  attr.event_mask           = KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask;
  const ::Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWEventMask, &attr);
  XMapWindow(d, w);
  XEvent ev               = {};
  ev.xclient.type         = ClientMessage;
  ev.xclient.window       = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format       = 32;
  ev.xclient.data.l[0]    = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  XSendEvent(d, w, False, NoEventMask, &ev);
  XSync(d, False);
  // The key tap below goes to whichever window has the focus, so the focus must move here first.
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  tap(XK_b);
  return w;
}

void X11Driver::destroyForeignWindow(unsigned long w) {
  XDestroyWindow(display(dpy), ::Window(w));
  XSync(display(dpy), False);
}

void X11Driver::setWmState(Vantor::SystemApi::Window* w, long state) {
  Display* d         = display(dpy);
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  // Xlib takes format 32 data as an array of long even where long has 64 bits. The second value is
  // the icon window, here none.
  long value[2]      = {state, 0};
  XChangeProperty(d, xid(w), wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(value),
                  2);
  XSync(d, False);
}

void X11Driver::unmapWindow(Vantor::SystemApi::Window* w) {
  XUnmapWindow(display(dpy), xid(w));
  XSync(display(dpy), False);
}

void X11Driver::mapWindow(Vantor::SystemApi::Window* w) {
  XMapWindow(display(dpy), xid(w));
  XSync(display(dpy), False);
}

void X11Driver::moveWindow(Vantor::SystemApi::Window* w, int x, int y) {
  XMoveWindow(display(dpy), xid(w), x, y);
  XSync(display(dpy), False);
}

void X11Driver::resizeWindow(Vantor::SystemApi::Window* w, unsigned width, unsigned height) {
  XResizeWindow(display(dpy), xid(w), width, height);
  XSync(display(dpy), False);
}

std::string X11Driver::property(Vantor::SystemApi::Window* w, const char* name) const {
  Display* d          = display(dpy);
  Atom type           = 0;
  int format          = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string r;
  // The length counts 32-bit units, so at most 4096 bytes are read and a longer property is cut
  // off.
  if (XGetWindowProperty(d, xid(w), XInternAtom(d, name, False), 0, 1024, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // A missing property reports format 0, so it gives an empty string, as do properties of 16-bit
    // or 32-bit items.
    if (format == 8) r.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  // A terminating NUL is replaced as well: "a\0b\0" reads as "a|b|".
  for (char& c : r)
    if (c == '\0') c = '|';
  return r;
}

unsigned long X11Driver::nextRequest() const {
  return NextRequest(display(dpy));
}

int X11Driver::screenWidth() const {
  return DisplayWidth(display(dpy), DefaultScreen(display(dpy)));
}

int X11Driver::screenHeight() const {
  return DisplayHeight(display(dpy), DefaultScreen(display(dpy)));
}

bool X11Driver::pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (long pass = 0; pass < 10000000; ++pass) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Vantor::Application::processEvents();
  }
  // The last pass may have made the condition true, so it is checked once more.
  return cond();
}

void X11Driver::settle() {
  Display* d = display(dpy);
  XSync(d, False);
  // Handling an event can cause new ones, so the count is bounded to keep a window that repaints
  // without end from hanging the test.
  for (int i = 0; i < 100000 && XPending(d) > 0; ++i) Vantor::Application::processEvents();
}

}  // namespace vantor_kit
