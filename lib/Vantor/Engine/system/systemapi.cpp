/*
 * Carries calls in two directions between the program and the window system. Requests go out
 * through static functions that fetch the backend with inst() and call its matching impl function;
 * native events come in through the dispatch functions, which pass them to one dispatcher private
 * to this file. Key codes are translated on tables that setupKeyTranslate() fills and
 * translateKey() searches.
 */
#include "systemapi.h"

#include <Vantor/system/eventdispatcher.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/window.h>

namespace Vantor {
namespace {

// The one dispatcher, alive from library load to exit.
EventDispatcher systemDispatcher;

}  // namespace

// The tables start empty, so translateKey() answers K_NoKey for every code until
// setupKeyTranslate() has run.
SystemApi::Data SystemApi::m;

SystemApi::AppCallBack::~AppCallBack() = default;

SystemApi::SystemApi() = default;

SystemApi::~SystemApi() = default;

// SystemApi::inst(), which makes the platform's backend, is in systemapibackend_<platform>.cpp.

EventDispatcher& SystemApi::dispatcher() {
  return systemDispatcher;
}

// The first call that reaches inst() builds the backend, so an exception from its constructor
// surfaces here.
SystemApi::Window* SystemApi::createWindow(Vantor::Window* owner, std::uint32_t w, std::uint32_t h) {
  return inst().implCreateWindow(owner, w, h);
}

SystemApi::Window* SystemApi::createWindow(Vantor::Window* owner, ShowMode sm) {
  return inst().implCreateWindow(owner, sm);
}

void SystemApi::destroyWindow(Window* w) {
  // The dispatcher is told first, while w still names an existing native window; after the next
  // call the pointer may no longer be used.
  systemDispatcher.dispatchDestroyWindow(w);
  inst().implDestroyWindow(w);
}

void SystemApi::exit() {
  inst().implExit();
}

Rect SystemApi::windowClientRect(Window* w) {
  return inst().implWindowClientRect(w);
}

bool SystemApi::setAsFullscreen(Window* w, bool fullScreen) {
  return inst().implSetAsFullscreen(w, fullScreen);
}

bool SystemApi::isFullscreen(Window* w) {
  return inst().implIsFullscreen(w);
}

void SystemApi::setWindowTitle(Window* w, const char* utf8) {
  inst().implSetWindowTitle(w, utf8);
}

float SystemApi::uiScale(Window* w) {
  return inst().implUiScale(w);
}

float SystemApi::implUiScale(Window*) {
  return 1.f;
}

void SystemApi::setCursorPosition(Window* w, int x, int y) {
  inst().implSetCursorPosition(w, x, y);
}

void SystemApi::showCursor(Window* w, CursorShape cursor) {
  inst().implShowCursor(w, cursor);
}

bool SystemApi::isRunning() {
  return inst().implIsRunning();
}

int SystemApi::exec(AppCallBack& cb) {
  return inst().implExec(cb);
}

void SystemApi::processEvent(AppCallBack& cb) {
  inst().implProcessEvents(cb);
}

// Overlays go straight to the dispatcher without inst(), so registering one does not build the
// backend.
void SystemApi::addOverlay(UiOverlay* ui) {
  systemDispatcher.addOverlay(ui);
}

void SystemApi::takeOverlay(UiOverlay* ui) {
  systemDispatcher.takeOverlay(ui);
}

// Replaces all earlier tables. The list ends at the first row whose result is K_NoKey; without
// that row the loop would run past the array. A null list just leaves the tables empty.
void SystemApi::setupKeyTranslate(const TranslateKeyPair* pairs, std::uint16_t funcCount) {
  m.keys.clear();
  m.a.clear();
  m.k0.clear();
  m.f1.clear();
  m.fkeysCount = funcCount;
  for (const TranslateKeyPair* p = pairs; p != nullptr && p->result != Event::K_NoKey; ++p) {
    // Rows for K_A, K_0 and K_F1 each stand for a run of consecutive native codes and get their
    // own table; any other row matches one code exactly.
    switch (p->result) {
      case Event::K_A:
        m.a.push_back(*p);
        break;
      case Event::K_0:
        m.k0.push_back(*p);
        break;
      case Event::K_F1:
        m.f1.push_back(*p);
        break;
      default:
        m.keys.push_back(*p);
        break;
    }
  }
  m.keys.shrink_to_fit();
  m.a.shrink_to_fit();
  m.k0.shrink_to_fit();
  m.f1.shrink_to_fit();
}

// Exact rows are tried first, so a single code lying inside a run can be given a different key.
std::uint16_t SystemApi::translateKey(std::uint64_t code) {
  for (const TranslateKeyPair& p : m.keys)
    if (p.src == code) return p.result;
  // A range of n codes from src; the key type is 8 bits wide, so the sum wraps at 256.
  auto inRange = [code](const TranslateKeyPair& p, std::uint64_t n) {
    // Half-open and computed in 64 bits: with src 48 and n 10, codes 48 to 57 match and 58 does
    // not.
    return p.src <= code && code < p.src + n;
  };
  auto offset = [code](const TranslateKeyPair& p) {
    // Relies on the key values after the run's first one being consecutive. A result of 250 with a
    // code 10 past src gives 260, which is cut to 4.
    return std::uint16_t((p.result + (code - p.src)) & 0xFF);
  };
  for (const TranslateKeyPair& p : m.k0)
    if (inRange(p, 10)) return offset(p);
  for (const TranslateKeyPair& p : m.a)
    if (inRange(p, 26)) return offset(p);
  // The run is as long as the count given at setup; with a count of 0 no code matches here.
  for (const TranslateKeyPair& p : m.f1)
    if (inRange(p, m.fkeysCount)) return offset(p);
  return Event::K_NoKey;
}

// The dispatcher takes a Widget, so this conversion needs the complete Window class from
// ui/window.h.
void SystemApi::dispatchMouseDown(Vantor::Window& w, MouseEvent& e) {
  systemDispatcher.dispatchMouseDown(w, e);
}

void SystemApi::dispatchMouseUp(Vantor::Window& w, MouseEvent& e) {
  systemDispatcher.dispatchMouseUp(w, e);
}

void SystemApi::dispatchMouseMove(Vantor::Window& w, MouseEvent& e) {
  systemDispatcher.dispatchMouseMove(w, e);
}

void SystemApi::dispatchMouseWheel(Vantor::Window& w, MouseEvent& e) {
  systemDispatcher.dispatchMouseWheel(w, e);
}

// The scancode travels beside the event because the dispatcher records held keys by it; a key's
// press and release must carry the same number.
void SystemApi::dispatchKeyDown(Vantor::Window& w, KeyEvent& e, std::uint32_t scancode) {
  systemDispatcher.dispatchKeyDown(w, e, scancode);
}

void SystemApi::dispatchKeyUp(Vantor::Window& w, KeyEvent& e, std::uint32_t scancode) {
  systemDispatcher.dispatchKeyUp(w, e, scancode);
}

void SystemApi::dispatchResize(Vantor::Window& w, SizeEvent& e) {
  systemDispatcher.dispatchResize(w, e);
}

void SystemApi::dispatchClose(Vantor::Window& w, CloseEvent& e) {
  systemDispatcher.dispatchClose(w, e);
}

void SystemApi::dispatchFocus(Vantor::Window& w, FocusEvent& e) {
  systemDispatcher.dispatchFocus(w, e);
}

void SystemApi::dispatchRender(Vantor::Window& w) {
  systemDispatcher.dispatchRender(w);
}

void SystemApi::dispatchOverlayRender(Vantor::Window& w, PaintEvent& e) {
  systemDispatcher.dispatchOverlayRender(w, e);
}

}  // namespace Vantor
