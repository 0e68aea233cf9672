/*
 * Implements the window-system backend on Xlib over one display connection, with the shared state
 * in x11. The constructor opens the connection and prepares atoms, input method and cursors, and
 * the other functions rely on that. Each native window has a heap record, listed by pointer in a
 * set and by X id in a map: handleEvent uses the map to get from an event to the owner, and the
 * render pass uses the set to see which windows still exist. A pass of the loop handles one event
 * or, with none pending, runs the timer callback and renders.
 */
#include "x11api.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/window.h>
#include <Vantor/utility/log.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <sched.h>

// Xlib last: its macros (None, Bool, Status, ...) must not reach the engine's headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

// X names a query class CursorShape; the engine's cursor enumeration keeps the name.
#undef CursorShape

namespace Vantor {

// What the backend keeps of one native window; SystemApi::Window* points to it.
struct SystemApi::Window {
  ::Window xid          = 0;
  // Not owned. Events and render passes skip a record whose owner is null.
  Vantor::Window* owner = nullptr;
  // Null when there is no input method; typedCode then falls back to Latin-1 text.
  XIC ic                = nullptr;
  // The last known position and size; handleEvent compares against them and passes on only real
  // changes.
  int x = 0, y = 0;
  std::uint32_t w = 0, h = 0;
  bool minimized   = false;
  bool wasUnmapped = false;  // shown again after an unmap: no longer minimised
  bool maximized   = false;
  bool fullscreen  = false;
  // The last focus state reported to the owner, kept to drop repeated focus events.
  bool focused     = false;
  // Decides how setNetState works. Creation sets it right after its own map request, before the
  // server confirms with MapNotify.
  bool mapped      = false;
};

namespace {

using NativeWindow = SystemApi::Window;

// The cursor array and the shapes table in the constructor share this length, and both are indexed
// by the value of the engine's CursorShape.
constexpr std::size_t CursorCount = 8;

struct X11State {
  Display* dpy  = nullptr;
  int screen    = 0;
  ::Window root = 0;
  XIM im        = nullptr;

  Atom wmProtocols = 0, wmDeleteWindow = 0, wmState = 0;
  Atom netWmState = 0, netWmStateFullscreen = 0, netWmStateMaxVert = 0, netWmStateMaxHorz = 0;
  Atom netWmName = 0, utf8String = 0, netWorkarea = 0;

  Cursor cursors[CursorCount] = {};

  // Key codes of the left modifiers, reported for the right ones too; 0 when the keyboard has no
  // such key.
  KeyCode leftShift = 0, leftControl = 0, leftAlt = 0;
  bool detectableRepeat = false;

  // Both containers refer to the same records and must be changed together; implDestroyWindow
  // deletes a record after removing it from both.
  std::unordered_set<NativeWindow*> windows;
  std::unordered_map<::Window, NativeWindow*> byXid;
  std::array<std::uint32_t, 256> pressCode = {};  // the code of each key's last press
};

X11State x11;
std::atomic_bool isExit{false};
// The last reported state of each Alt key, shared by all windows, so that handleKeyEvent can drop
// repeats.
bool altL = false;
bool altR = false;

// The key table: keysyms of the unshifted keys. The function-key range starts at F1 and runs 24 codes.
const SystemApi::TranslateKeyPair k[] = {
    {XK_Control_L, Event::K_LControl},
    {XK_Control_R, Event::K_RControl},
    {XK_Shift_L, Event::K_LShift},
    {XK_Shift_R, Event::K_RShift},
    {XK_Alt_L, Event::K_LAlt},
    {XK_Alt_R, Event::K_RAlt},
    {XK_Left, Event::K_Left},
    {XK_Right, Event::K_Right},
    {XK_Up, Event::K_Up},
    {XK_Down, Event::K_Down},
    {XK_Escape, Event::K_ESCAPE},
    {XK_BackSpace, Event::K_Back},
    {XK_Tab, Event::K_Tab},
    {XK_Delete, Event::K_Delete},
    {XK_Insert, Event::K_Insert},
    {XK_Home, Event::K_Home},
    {XK_End, Event::K_End},
    {XK_Pause, Event::K_Pause},
    {XK_Return, Event::K_Return},
    {XK_space, Event::K_Space},
    {XK_Caps_Lock, Event::K_CapsLock},
    {XK_F1, Event::K_F1},
    {XK_0, Event::K_0},
    {XK_a, Event::K_A},
    {0, 0},
};

// Xlib's default handler ends the process on a protocol error; this one logs it and lets the
// program go on. Requests are buffered, so an error may arrive well after the call that caused it.
int onXError(Display* dpy, XErrorEvent* e) {
  char text[256] = {};
  XGetErrorText(dpy, e->error_code, text, sizeof(text) - 1);
  Log::e("X11 error: ", text, " (request ", int(e->request_code), ", resource ", std::uint64_t(e->resourceid),
         ")");
  return 0;
}

// Null for an id without a record, for instance when events of a destroyed window are still in the
// queue.
NativeWindow* find(::Window xid) {
  auto it = x11.byXid.find(xid);
  return it == x11.byXid.end() ? nullptr : it->second;
}

// The screen area left free by panels, as the window manager publishes it; the whole screen when
// the property is absent, malformed or empty.
Rect workArea() {
  Rect area{0, 0, DisplayWidth(x11.dpy, x11.screen), DisplayHeight(x11.dpy, x11.screen)};
  Atom type           = 0;
  int format          = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The property holds x, y, width and height for each desktop; a length of 4 reads those of the
  // first.
  if (x11.netWorkarea != 0 &&
      XGetWindowProperty(x11.dpy, x11.root, x11.netWorkarea, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    if (type == XA_CARDINAL && format == 32 && count >= 4) {
      // Xlib delivers 32-bit property items as an array of long, even where long has 64 bits, so
      // the data must not be read as 32-bit integers.
      const long* v = reinterpret_cast<const long*>(data);
      if (v[2] > 0 && v[3] > 0) area = Rect{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    XFree(data);
  }
  return area;
}

// The window manager's state of a window: a property before it is mapped, a request once it is.
void setNetState(NativeWindow& w, bool on, Atom a1, Atom a2 = 0) {
  // Once a window is mapped its state belongs to the window manager, so the change is asked for by
  // a message to the root window. Two atoms fit one message, which lets both maximise directions
  // change together; a2 is 0 when there is only one.
  if (w.mapped) {
    XEvent ev               = {};
    ev.xclient.type         = ClientMessage;
    ev.xclient.window       = w.xid;
    ev.xclient.message_type = x11.netWmState;
    ev.xclient.format       = 32;
    ev.xclient.data.l[0]    = on ? 1 : 0;  // _NET_WM_STATE_ADD / _NET_WM_STATE_REMOVE
    ev.xclient.data.l[1]    = long(a1);
    ev.xclient.data.l[2]    = long(a2);
    ev.xclient.data.l[3]    = 1;  // a normal application
    XSendEvent(x11.dpy, x11.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    return;
  }
  // Before mapping, the arguments are not looked at: the list is rebuilt from the record's fields.
  // Callers must therefore update fullscreen and maximized before calling. Three slots are enough
  // for one fullscreen and two maximise atoms, and with neither flag set the list is written
  // empty.
  Atom states[3];
  int n = 0;
  if (w.fullscreen) states[n++] = x11.netWmStateFullscreen;
  if (w.maximized) {
    states[n++] = x11.netWmStateMaxVert;
    states[n++] = x11.netWmStateMaxHorz;
  }
  XChangeProperty(x11.dpy, w.xid, x11.netWmState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states), n);
}

// The first UTF-16 unit of the text a key press types, 0 when it types nothing.
std::uint32_t typedCode(NativeWindow& w, XKeyEvent& e) {
  char buf[32] = {};
  KeySym sym   = 0;
  if (w.ic != nullptr) {
    Status status = 0;
    const int n   = Xutf8LookupString(w.ic, &e, buf, int(sizeof(buf)), &sym, &status);
    // Xlib returns the needed length when the text does not fit, so an n beyond the buffer means
    // buf holds nothing usable. The status must also say that characters were produced, not just a
    // keysym.
    if (n <= 0 || n > int(sizeof(buf)) || (status != XLookupChars && status != XLookupBoth)) return 0;
    const auto* s    = reinterpret_cast<const unsigned char*>(buf);
    std::uint32_t cp = 0;
    // Decodes the first UTF-8 character by its lead byte; further characters are ignored, and a
    // cut-off sequence leaves 0. For é, the bytes C3 A9 give 3 << 6 | 0x29, which is 0xE9.
    if (s[0] < 0x80)
      cp = s[0];
    else if ((s[0] & 0xE0) == 0xC0 && n >= 2)
      cp = std::uint32_t(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
    else if ((s[0] & 0xF0) == 0xE0 && n >= 3)
      cp = std::uint32_t(s[0] & 0x0F) << 12 | std::uint32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
    else if ((s[0] & 0xF8) == 0xF0 && n >= 4)
      cp = std::uint32_t(s[0] & 0x07) << 18 | std::uint32_t(s[1] & 0x3F) << 12 |
           std::uint32_t(s[2] & 0x3F) << 6 | (s[3] & 0x3F);
    // U+1F600 minus 0x10000 is 0xF600; shifted right by 10 that is 0x3D, so 0xD83D is returned.
    if (cp >= 0x10000) return 0xD800 + ((cp - 0x10000) >> 10);  // the high surrogate leads
    return cp;
  }
  // Without an input context: the Latin-1 text of the key.
  const int n = XLookupString(&e, buf, int(sizeof(buf)), &sym, nullptr);
  // The step through unsigned char keeps bytes from 0x80 up from turning into huge values by sign
  // extension.
  return n > 0 ? std::uint32_t(static_cast<unsigned char>(buf[0])) : 0;
}

// X reports wheel movement as buttons 4 to 7, which handleEvent takes out before it calls this;
// the side buttons follow as 8 and 9.
Event::MouseButton toButton(unsigned b) {
  switch (b) {
    case 1:
      return Event::ButtonLeft;
    case 2:
      return Event::ButtonMid;
    case 3:
      return Event::ButtonRight;
    case 8:
      return Event::ButtonBack;
    case 9:
      return Event::ButtonForward;
    default:
      return Event::ButtonNone;
  }
}

}  // namespace

X11Api::X11Api() {
  setupKeyTranslate(k, 24);
  // Has to come before any other Xlib call for the library's locking to work.
  XInitThreads();
  Display* dpy = XOpenDisplay(nullptr);
  // Reached when no X server can be opened, for instance without a display set in the environment.
  if (dpy == nullptr) throw std::system_error(SystemErrc::InvalidWindowClass);
  XSetErrorHandler(&onXError);

  x11.dpy    = dpy;
  x11.screen = DefaultScreen(dpy);
  x11.root   = RootWindow(dpy, x11.screen);

  // The order must match the assignments from atoms[0] to atoms[9] below. Asking for all names in
  // one call spares a round trip to the server for each.
  const char* names[] = {"WM_PROTOCOLS",
                         "WM_DELETE_WINDOW",
                         "WM_STATE",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_FULLSCREEN",
                         "_NET_WM_STATE_MAXIMIZED_VERT",
                         "_NET_WM_STATE_MAXIMIZED_HORZ",
                         "_NET_WM_NAME",
                         "UTF8_STRING",
                         "_NET_WORKAREA"};
  Atom atoms[10]      = {};
  XInternAtoms(dpy, const_cast<char**>(names), 10, False, atoms);
  x11.wmProtocols          = atoms[0];
  x11.wmDeleteWindow       = atoms[1];
  x11.wmState              = atoms[2];
  x11.netWmState           = atoms[3];
  x11.netWmStateFullscreen = atoms[4];
  x11.netWmStateMaxVert    = atoms[5];
  x11.netWmStateMaxHorz    = atoms[6];
  x11.netWmName            = atoms[7];
  x11.utf8String           = atoms[8];
  x11.netWorkarea          = atoms[9];

  // Auto-repeat then arrives as presses without releases between them.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(dpy, True, &detectable);
  // False when the server lacks the feature; handleKeyEvent then recognises repeats itself.
  x11.detectableRepeat = detectable == True;

  x11.leftShift   = XKeysymToKeycode(dpy, XK_Shift_L);
  x11.leftControl = XKeysymToKeycode(dpy, XK_Control_L);
  x11.leftAlt     = XKeysymToKeycode(dpy, XK_Alt_L);

  // Characters come from the input method of the user's locale modifiers, else from the built-in one.
  XSetLocaleModifiers("");
  x11.im = XOpenIM(dpy, nullptr, nullptr, nullptr);
  // If the second attempt fails too, im stays null and windows get no input context.
  if (x11.im == nullptr) {
    XSetLocaleModifiers("@im=none");
    x11.im = XOpenIM(dpy, nullptr, nullptr, nullptr);
  }

  // Listed in the order of the engine's CursorShape values, since implShowCursor uses the value as
  // the index.
  const unsigned shapes[] = {
      XC_left_ptr,           0 /* hidden */,         XC_xterm, XC_sb_v_double_arrow, XC_sb_h_double_arrow,
      XC_bottom_left_corner, XC_bottom_right_corner, XC_fleur};
  // The hidden slot is skipped because 0 is itself a valid glyph of the cursor font and would show
  // a visible cursor.
  for (std::size_t i = 0; i < CursorCount; ++i)
    if (i != std::size_t(CursorShape::Hidden)) x11.cursors[i] = XCreateFontCursor(dpy, shapes[i]);
  // A blank cursor: one transparent pixel.
  const char blank[1]                           = {0};
  ::Pixmap pix                                  = XCreateBitmapFromData(dpy, x11.root, blank, 1, 1);
  // The same all-zero bitmap serves as image and mask, and a zero mask bit draws nothing, so the
  // colour does not matter.
  XColor black                                  = {};
  x11.cursors[std::size_t(CursorShape::Hidden)] = XCreatePixmapCursor(dpy, pix, pix, &black, &black, 0, 0);
  XFreePixmap(dpy, pix);
}

// The connection stays open to process exit: presentation surfaces may still refer to it.
X11Api::~X11Api() = default;

void* X11Api::nativeDisplay() {
  // The display is stored only by the constructor, so the instance is asked for before x11.dpy is
  // read.
  inst();
  return x11.dpy;
}

unsigned long X11Api::nativeWindow(SystemApi::Window* w) {
  return w != nullptr ? w->xid : 0;
}

SystemApi::Window* X11Api::implCreateWindow(Vantor::Window* owner, std::uint32_t w, std::uint32_t h) {
  return implCreateWindow(owner, w, h, Normal);
}

SystemApi::Window* X11Api::implCreateWindow(Vantor::Window* owner, ShowMode sm) {
  switch (sm) {
    case Hidden:
      return implCreateWindow(owner, 1, 1, Hidden);
    case Minimized:
      return implCreateWindow(owner, 800, 600, Minimized);
    case Normal:
      return implCreateWindow(owner, 800, 600, Normal);
    case Maximized:
    case FullScreen: {
      // The window is created at the size of the work area as well as marked maximised, so the
      // size also fits where no window manager acts on the mark.
      const Rect area = workArea();
      Window* w       = implCreateWindow(owner, std::uint32_t(area.w), std::uint32_t(area.h), Maximized);
      if (w != nullptr && sm == FullScreen) SystemApi::setAsFullscreen(w, true);
      return w;
    }
  }
  return nullptr;
}

SystemApi::Window* X11Api::implCreateWindow(Vantor::Window* owner, std::uint32_t w, std::uint32_t h,
                                            ShowMode sm) {
  Display* dpy = x11.dpy;
  // X refuses empty windows and 16-bit overflowing ones.
  const unsigned width  = w == 0 ? 1u : (w > 32767 ? 32767u : unsigned(w));
  const unsigned height = h == 0 ? 1u : (h > 32767 ? 32767u : unsigned(h));

  XSetWindowAttributes attr = {};
  // The server sends only the events selected here. StructureNotifyMask brings the configure, map
  // and unmap events, and PropertyChangeMask the WM_STATE changes that keep minimized current.
  attr.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                    StructureNotifyMask | FocusChangeMask | ExposureMask | PropertyChangeMask;
  const ::Window xid = XCreateWindow(dpy, x11.root, 0, 0, width, height, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWEventMask, &attr);
  if (xid == 0) return nullptr;

  // Announces that the window wants a close message; without this a window manager typically cuts
  // the client's connection to close it.
  XSetWMProtocols(dpy, xid, &x11.wmDeleteWindow, 1);
  // XClassHint takes pointers to non-const char, hence an array instead of a literal.
  char className[] = "Vantor.Window";
  XClassHint hint  = {className, className};
  XSetClassHint(dpy, xid, &hint);

  std::unique_ptr<NativeWindow> rec;
  // Either container may fail to allocate. The handler removes the map entry before the record is
  // freed, so no dangling pointer stays behind, and erasing an id that was never added does
  // nothing.
  try {
    rec        = std::make_unique<NativeWindow>();
    rec->xid   = xid;
    rec->owner = owner;
    rec->w     = width;
    rec->h     = height;
    x11.byXid.emplace(xid, rec.get());
    x11.windows.insert(rec.get());
  } catch (...) {
    if (rec != nullptr) x11.byXid.erase(xid);
    XDestroyWindow(dpy, xid);
    XFlush(dpy);
    throw;
  }
  if (x11.im != nullptr)
    rec->ic = XCreateIC(x11.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xid,
                        XNFocusWindow, xid, nullptr);

  // From here on the record is held by the containers as a raw pointer, and implDestroyWindow is
  // what frees it.
  NativeWindow& nw = *rec.release();
  switch (sm) {
    case Hidden:
      break;
    case Normal:
      XMapWindow(dpy, xid);
      nw.mapped = true;
      break;
    case Maximized:
    case FullScreen:
      // The flag comes before setNetState, which builds the property from it, and the property
      // comes before mapping, so the window manager sees it when the window first appears.
      nw.maximized = true;
      setNetState(nw, true, x11.netWmStateMaxVert, x11.netWmStateMaxHorz);
      XMapWindow(dpy, xid);
      nw.mapped = true;
      break;
    case Minimized:
      XMapWindow(dpy, xid);
      nw.mapped = true;
      XIconifyWindow(dpy, xid, x11.screen);
      // Set without waiting for an event. The MapNotify of the first mapping does not undo it,
      // because wasUnmapped is still false then.
      nw.minimized = true;
      break;
  }
  // Requests sit in Xlib's buffer until flushed or until events are read; this makes the window
  // appear now.
  XFlush(dpy);
  return &nw;
}

void X11Api::implDestroyWindow(Window* w) {
  if (w == nullptr) return;
  // The record leaves both containers first: events still queued for the id then find nothing, and
  // a render pass skips the window. The input context goes before the window it refers to, and the
  // record last.
  x11.windows.erase(w);
  x11.byXid.erase(w->xid);
  if (w->ic != nullptr) XDestroyIC(w->ic);
  XDestroyWindow(x11.dpy, w->xid);
  XFlush(x11.dpy);
  delete w;
}

void X11Api::implExit() {
  // No wake-up is needed, since the loop asks XPending before it reads and so does not sleep
  // waiting for an event.
  isExit.exchange(true);
}

Rect X11Api::implWindowClientRect(Window* w) {
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  // Asks the server for the current size; 0 means failure, and the last size known from events is
  // used. The origin is 0, 0 either way because the result is in client coordinates.
  if (XGetGeometry(x11.dpy, w->xid, &root, &x, &y, &width, &height, &border, &depth) == 0)
    return Rect{0, 0, int(w->w), int(w->h)};
  return Rect{0, 0, int(width), int(height)};
}

bool X11Api::implSetAsFullscreen(Window* w, bool fullScreen) {
  if (w->fullscreen == fullScreen) return true;
  // Updated before setNetState, which reads it for a window that is not mapped yet. It records
  // what was requested, and implIsFullscreen returns just that.
  w->fullscreen = fullScreen;
  if (fullScreen) {
    setNetState(*w, true, x11.netWmStateFullscreen);
    // Placed by hand as well, so it also holds without a window manager.
    XMoveResizeWindow(x11.dpy, w->xid, 0, 0, unsigned(DisplayWidth(x11.dpy, x11.screen)),
                      unsigned(DisplayHeight(x11.dpy, x11.screen)));
  } else {
    setNetState(*w, false, x11.netWmStateFullscreen);
    // Leaving fullscreen ends in a maximised window, not at the size before. The move to the work
    // area below gives the same result without a window manager.
    w->maximized    = true;
    const Rect area = workArea();
    setNetState(*w, true, x11.netWmStateMaxVert, x11.netWmStateMaxHorz);
    XMoveResizeWindow(x11.dpy, w->xid, area.x, area.y, unsigned(area.w), unsigned(area.h));
  }
  XFlush(x11.dpy);
  return true;
}

bool X11Api::implIsFullscreen(Window* w) {
  return w->fullscreen;
}

void X11Api::implSetCursorPosition(Window* w, int x, int y) {
  XWarpPointer(x11.dpy, 0, w->xid, 0, 0, 0, 0, x, y);
  // Waits until the server has carried out the jump, so that its motion event is already queued
  // when the loop below removes it. A mere flush could let the event arrive later.
  XSync(x11.dpy, False);
  // The jump itself is no mouse move.
  XEvent ev;
  while (XCheckTypedEvent(x11.dpy, MotionNotify, &ev)) {
  }
}

void X11Api::implShowCursor(Window* w, CursorShape cursor) {
  std::size_t i = std::size_t(cursor);
  // A value beyond the table shows the arrow.
  if (i >= CursorCount) i = std::size_t(CursorShape::Arrow);
  // X ties a cursor to a window, so without one there is nothing to set.
  if (w != nullptr) {
    XDefineCursor(x11.dpy, w->xid, x11.cursors[i]);
    XFlush(x11.dpy);
  }
}

float X11Api::implUiScale(Window*) {
  // Worked out once and kept, so a dpi setting changed while the program runs has no effect. The
  // window does not matter: the value holds for the whole display.
  static const float scale = [] {
    float s         = 1.f;
    const char* rms = XResourceManagerString(x11.dpy);
    if (rms == nullptr) return s;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(rms);
    if (db == nullptr) return s;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) == True && value.addr != nullptr) {
      // A setting of 144 gives 1.5. Text that is not a number converts to 0 and leaves the scale
      // at 1. The value points into the database, so it must be read before the database is
      // destroyed.
      const double dpi = std::strtod(value.addr, nullptr);
      if (dpi > 0) s = float(dpi / 96.0);
    }
    XrmDestroyDatabase(db);
    return s;
  }();
  return scale;
}

bool X11Api::implIsRunning() {
  return !isExit.load();
}

int X11Api::implExec(AppCallBack& cb) {
  while (!isExit.load()) implProcessEvents(cb);
  return 0;
}

void X11Api::implProcessEvents(AppCallBack& cb) {
  if (isExit.load()) return;
  // XPending sends buffered requests and counts events without waiting, so XNextEvent cannot block
  // here. One event is handled per call, and rendering waits until none is left.
  if (XPending(x11.dpy) > 0) {
    XEvent ev;
    XNextEvent(x11.dpy, &ev);
    handleEvent(&ev);
    sched_yield();
    return;
  }
  if (cb.onTimer() == 0) sched_yield();

  // A render may create or destroy windows: walk a snapshot, skipping windows gone meanwhile.
  constexpr std::size_t Inline = 16;
  std::array<Window*, Inline> small;
  std::unique_ptr<Window*[]> large;
  const std::size_t count = x11.windows.size();
  Window** list           = small.data();
  if (count > Inline) {
    large.reset(new Window*[count]);
    list = large.get();
  }
  std::size_t n = 0;
  for (Window* w : x11.windows) list[n++] = w;
  for (std::size_t i = 0; i < n; ++i) {
    Window* w = list[i];
    // The check must come before w is dereferenced: a window destroyed by an earlier render has
    // had its record deleted, and only the pointer value may still be compared.
    if (x11.windows.find(w) == x11.windows.end()) continue;
    if (w->owner != nullptr && !w->minimized) dispatchRender(*w->owner);
  }
}

void X11Api::implSetWindowTitle(Window* w, const char* utf8) {
  const char* title = utf8 != nullptr ? utf8 : "";
  XStoreName(x11.dpy, w->xid, title);
  // XStoreName sets the older WM_NAME; window managers that know _NET_WM_NAME prefer this one,
  // which is defined as UTF-8.
  XChangeProperty(x11.dpy, w->xid, x11.netWmName, x11.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
  XFlush(x11.dpy);
}

void X11Api::handleEvent(void* xevent) {
  XEvent& ev      = *static_cast<XEvent*>(xevent);
  NativeWindow* w = find(ev.xany.window);
  if (w == nullptr || w->owner == nullptr) return;
  Vantor::Window& owner = *w->owner;

  switch (ev.type) {
    case ConfigureNotify: {
      const XConfigureEvent& c = ev.xconfigure;
      int x = c.x, y = c.y;
      // A configure event sent by the window manager already carries root coordinates and is taken
      // as it is.
      if (!c.send_event) {
        // Under a window manager the event is relative to the frame: ask where the client area is.
        ::Window child = 0;
        XTranslateCoordinates(x11.dpy, w->xid, x11.root, 0, 0, &x, &y, &child);
      }
      if (x != w->x || y != w->y) {
        w->x = x;
        w->y = y;
        owner.setPosition(x, y);
      }
      const std::uint32_t width = std::uint32_t(c.width), height = std::uint32_t(c.height);
      if (width != w->w || height != w->h) {
        w->w = width;
        w->h = height;
        // The new size is recorded even while minimised, but the owner is not told.
        if (!w->minimized) {
          SizeEvent e(width, height);
          dispatchResize(owner, e);
        }
      }
      break;
    }
    case FocusIn:
    case FocusOut: {
      const XFocusChangeEvent& f = ev.xfocus;
      // These are not real focus changes: the focus moved to a child or merely follows the
      // pointer, or a keyboard grab, such as a window manager's shortcut, began or ended.
      if (f.detail == NotifyInferior || f.detail == NotifyPointer || f.mode == NotifyGrab ||
          f.mode == NotifyUngrab)
        break;
      const bool in = ev.type == FocusIn;
      if (w->focused == in) break;
      w->focused = in;
      if (w->ic != nullptr) {
        if (in)
          XSetICFocus(w->ic);
        else
          XUnsetICFocus(w->ic);
      }
      implShowCursor(w, owner.cursorShape());
      FocusEvent e(in, Event::UnknownReason);
      dispatchFocus(owner, e);
      break;
    }
    case Expose:
      // The count says how many expose events still follow, so one render answers the whole
      // series.
      if (ev.xexpose.count == 0 && !w->minimized && w->w > 0 && w->h > 0) dispatchRender(owner);
      break;
    case ClientMessage:
      if (ev.xclient.message_type == x11.wmProtocols && ev.xclient.format == 32 &&
          Atom(ev.xclient.data.l[0]) == x11.wmDeleteWindow) {
        CloseEvent e;
        dispatchClose(owner, e);
        // An accepted close leaves the window and the loop running; an ignored one ends the
        // program's loop.
        if (!e.isAccepted()) SystemApi::exit();
      }
      break;
    case MotionNotify: {
      MouseEvent e(ev.xmotion.x, ev.xmotion.y, Event::ButtonNone, Event::M_NoModifier, 0, 0,
                   Event::MouseMove);
      dispatchMouseMove(owner, e);
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = ev.xbutton;
      const bool press      = ev.type == ButtonPress;
      // Each wheel notch arrives as a press and a release, so only the press counts. The step of
      // 120 equals one notch in Windows' wheel messages.
      if (b.button == 4 || b.button == 5) {
        if (press) {
          MouseEvent e(b.x, b.y, Event::ButtonNone, Event::M_NoModifier, b.button == 4 ? 120 : -120, 0,
                       Event::MouseWheel);
          dispatchMouseWheel(owner, e);
        }
        break;
      }
      if (b.button == 6 || b.button == 7) break;  // the horizontal wheel
      MouseEvent e(b.x, b.y, toButton(b.button), Event::M_NoModifier, 0, 0,
                   press ? Event::MouseDown : Event::MouseUp);
      if (press)
        dispatchMouseDown(owner, e);
      else
        dispatchMouseUp(owner, e);
      break;
    }
    case KeyPress:
    case KeyRelease:
      handleKeyEvent(*w, &ev.xkey);
      break;
    case MapNotify:
      w->mapped = true;
      // Only a map that follows an unmap restores the window; the first map of a window created
      // minimised must leave it so.
      if (w->wasUnmapped) {
        w->wasUnmapped = false;
        w->minimized   = false;
      }
      break;
    case UnmapNotify:
      // The backend never unmaps a window itself: an unmap is the window manager iconifying it.
      w->mapped      = false;
      w->wasUnmapped = true;
      w->minimized   = true;
      break;
    case PropertyNotify:
      // The window manager writes WM_STATE, and its first item is the state. Other values than
      // iconic and normal leave minimized alone.
      if (ev.xproperty.atom == x11.wmState && ev.xproperty.state == PropertyNewValue) {
        Atom type           = 0;
        int format          = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x11.dpy, w->xid, x11.wmState, 0, 2, False, x11.wmState, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr) {
          if (format == 32 && count >= 1) {
            const long state = reinterpret_cast<const long*>(data)[0];
            if (state == IconicState)
              w->minimized = true;
            else if (state == NormalState)
              w->minimized = false;
          }
          XFree(data);
        }
      }
      break;
    default:
      break;
  }
}

void X11Api::handleKeyEvent(Window& w, void* xkeyEvent) {
  XKeyEvent& e     = *static_cast<XKeyEvent*>(xkeyEvent);
  const bool press = e.type == KeyPress;
  // Index 0 picks the keysym without Shift, which is what the key table holds: Shift+A still looks
  // up XK_a, while the typed text comes from typedCode.
  const KeySym sym = XLookupKeysym(&e, 0);

  // The queue is checked first because XPeekEvent would block on an empty one.
  if (!press && !x11.detectableRepeat && XEventsQueued(x11.dpy, QueuedAfterReading) > 0) {
    // Without detectable auto-repeat, a repeat is a release directly followed by a press of the same key
    // at the same time: the release is dropped. (With it, such a pair is a real, fast second press.)
    XEvent next;
    XPeekEvent(x11.dpy, &next);
    if (next.type == KeyPress && next.xkey.window == e.window && next.xkey.keycode == e.keycode &&
        next.xkey.time == e.time)
      return;
  }
  if (sym == XK_Alt_L || sym == XK_Alt_R) {
    // One press and one release per Alt key, without repeats.
    bool& held = sym == XK_Alt_L ? altL : altR;
    // Besides repeated presses, this also drops a release whose press was never reported.
    if (held == press) return;
    held = press;
  }

  const auto key     = Event::KeyType(translateKey(std::uint64_t(sym)));
  const auto keycode = std::size_t(e.keycode & 0xFF);
  std::uint32_t code = 0;
  if (press) {
    // Text lookup is defined for presses only, so the code is stored under the key and its release
    // reports the same one: a press that typed 97 is released with 97, even if Shift changed in
    // between.
    code                   = sym == XK_Escape ? 0 : typedCode(w, e);
    x11.pressCode[keycode] = code;
  } else {
    code = x11.pressCode[keycode];
  }

  // The right Shift, Control and Alt share the scan code of their left key.
  std::uint32_t scancode = e.keycode;
  if (sym == XK_Shift_R && x11.leftShift != 0)
    scancode = x11.leftShift;
  else if (sym == XK_Control_R && x11.leftControl != 0)
    scancode = x11.leftControl;
  else if (sym == XK_Alt_R && x11.leftAlt != 0)
    scancode = x11.leftAlt;

  Vantor::Window& owner = *w.owner;
  KeyEvent ev(key, code, Event::M_NoModifier, press ? Event::KeyDown : Event::KeyUp);
  if (press)
    dispatchKeyDown(owner, ev, scancode);
  else
    dispatchKeyUp(owner, ev, scancode);
}

}  // namespace Vantor
