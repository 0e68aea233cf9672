#include "eventdispatcher.h"

#include <Vantor/system/application.h>
#include <Vantor/ui/window.h>

#include <algorithm>

namespace Vantor {
namespace {

// Presses of the same button on the same widget at most this far apart make a double click.
constexpr std::uint64_t DoubleClickTime = 999;

std::size_t buttonSlot(Event::MouseButton b) {
  return b < Event::ButtonLast ? std::size_t(b) : 0;
}

}  // namespace

EventDispatcher::EventDispatcher() = default;

EventDispatcher::EventDispatcher(Widget& root) : customRoot(&root) {}

Point EventDispatcher::relativePos(const Widget& w, const MouseEvent& e) {
  const Point o = w.mapToRoot(Point{0, 0});
  return Point{e.x - o.x, e.y - o.y};
}

Event::Modifier EventDispatcher::mkModifier() const {
  int m = Event::M_NoModifier;
  if (keyMod.ctrlL || keyMod.ctrlR) m |= Event::M_Ctrl | Event::M_Command;
  if (keyMod.altL || keyMod.altR) m |= Event::M_Alt;
  if (keyMod.shiftL || keyMod.shiftR) m |= Event::M_Shift;
  return Event::Modifier(m);
}

void EventDispatcher::handleModKey(const KeyEvent& e) {
  const bool down = e.type() == Event::KeyDown;
  switch (e.key) {
    case Event::K_LControl:
      keyMod.ctrlL = down;
      break;
    case Event::K_RControl:
      keyMod.ctrlR = down;
      break;
    case Event::K_LShift:
      keyMod.shiftL = down;
      break;
    case Event::K_RShift:
      keyMod.shiftR = down;
      break;
    case Event::K_LAlt:
      keyMod.altL = down;
      break;
    case Event::K_RAlt:
      keyMod.altR = down;
      break;
    default:
      break;
  }
}

EventDispatcher::RefPtr EventDispatcher::lock(const WeakRef& w) const {
  RefPtr r = w.lock();
  if (!isAlive(r)) return nullptr;
  Widget* root = r->widget->implTrieRoot();
  // Overlays join the accepted roots once the overlay layer exists.
  if (root == customRoot || dynamic_cast<Window*>(root) != nullptr) return r;
  return nullptr;
}

EventDispatcher::RefPtr EventDispatcher::implDispatch(Widget& w, MouseEvent& e) {
  if (!w.isVisible()) {
    e.ignore();
    return nullptr;
  }
  // Held for the call, so the reference stays valid even when the handler deletes the widget.
  RefPtr self = w.selfReference();
  e.accept();
  if (e.type() == Event::MouseDown) {
    const RefPtr last  = mouseLast.lock();
    const bool double_ = Application::tickCount() - mouseLastTime <= DoubleClickTime &&
                         e.button == mouseLastBtn && isAlive(last) && last->widget == &w;
    if (double_)
      w.mouseDoubleClickEvent(e);
    else
      w.mouseDownEvent(e);
  } else {
    w.mouseMoveEvent(e);
  }
  if (e.isAccepted() && isAlive(self)) return self;
  return nullptr;
}

EventDispatcher::RefPtr EventDispatcher::implDispatch(Widget& root, KeyEvent& e) {
  Widget* w = &root;
  while (w->astate.focus != nullptr) w = w->astate.focus;
  if (!w->hasFocus() && w != &root) return nullptr;
  RefPtr self = w->selfReference();
  w->keyDownEvent(e);
  if (e.isAccepted() && isAlive(self)) return self;
  return nullptr;
}

EventDispatcher::RefPtr EventDispatcher::implDispatch(Widget& root, FocusEvent&) {
  Widget* w = &root;
  while (w->astate.focus != nullptr) w = w->astate.focus;
  if (!w->hasFocus()) return nullptr;
  RefPtr self = w->selfReference();
  w->setFocus(false);
  return self;
}

void EventDispatcher::implMouseWheel(Widget& w, MouseEvent& e) {
  if (!w.isVisible()) {
    e.ignore();
    return;
  }
  w.mouseWheelEvent(e);
}

void EventDispatcher::implSetMouseOver(const RefPtr& r, const MouseEvent& e) {
  const RefPtr old    = mouseOver.lock();
  const bool oldAlive = isAlive(old);
  if (!isAlive(r) && !oldAlive) return;
  if (oldAlive && isAlive(r) && old->widget == r->widget) return;

  implExcMouseOver(isAlive(r) ? r->widget : nullptr, oldAlive ? old->widget : nullptr);
  if (oldAlive) {
    const Point p = relativePos(*old->widget, e);
    MouseEvent leave(p.x, p.y, Event::ButtonNone, e.modifier, 0, 0, Event::MouseLeave);
    old->widget->mouseLeaveEvent(leave);
  }
  mouseOver = r;
  if (isAlive(r)) {
    const Point p = relativePos(*r->widget, e);
    MouseEvent enter(p.x, p.y, Event::ButtonNone, e.modifier, 0, 0, Event::MouseEnter);
    r->widget->mouseEnterEvent(enter);
  }
}

void EventDispatcher::implExcMouseOver(Widget* w, Widget* old) {
  for (Widget* i = old; i != nullptr; i = i->ow) i->wstate.moveOver = false;
  if (w == nullptr) return;
  if (auto* wnd = dynamic_cast<Window*>(w->implTrieRoot())) wnd->implShowCursor(w->cursorShape());
  for (Widget* i = w; i != nullptr; i = i->ow) i->wstate.moveOver = true;
}

void EventDispatcher::dispatchMouseDown(Widget& wnd, MouseEvent& e) {
  const std::uint64_t id = ++mouseEvCount;
  const std::size_t slot = buttonSlot(e.button);
  MouseEvent e1(e.x, e.y, e.button, mkModifier(), e.delta, e.mouseID, Event::MouseDown);
  e1.ignore();

  mouseUp[slot] = implDispatch(wnd, e1);

  if (mouseEvCount != id) {
    // A press or release was dispatched from inside a handler: this press forgets its receiver.
    mouseLastTime = 0;
    mouseLastBtn  = Event::ButtonNone;
    mouseUp[slot].reset();
  } else if (e1.isAccepted()) {
    mouseLast     = mouseUp[slot];
    mouseLastTime = Application::tickCount();
    mouseLastBtn  = e.button;
  }
}

void EventDispatcher::dispatchMouseUp(Widget&, MouseEvent& e) {
  ++mouseEvCount;
  const std::size_t slot = buttonSlot(e.button);
  const RefPtr r         = mouseUp[slot].lock();
  mouseUp[slot].reset();
  if (!isAlive(r)) return;
  const Point p = relativePos(*r->widget, e);
  MouseEvent e1(p.x, p.y, e.button, mkModifier(), e.delta, e.mouseID, Event::MouseUp);
  r->widget->mouseUpEvent(e1);
}

void EventDispatcher::dispatchMouseMove(Widget& wnd, MouseEvent& e) {
  const std::size_t slot = buttonSlot(e.button);
  if (const RefPtr r = lock(mouseUp[slot])) {
    const Point p = relativePos(*r->widget, e);
    MouseEvent drag(p.x, p.y, Event::ButtonNone, mkModifier(), e.delta, e.mouseID, Event::MouseDrag);
    r->widget->mouseDragEvent(drag);
    if (drag.isAccepted()) return;
  }
  if (const RefPtr r = lock(mouseUp[slot])) {
    const Point p = relativePos(*r->widget, e);
    MouseEvent move(p.x, p.y, Event::ButtonNone, e.modifier, e.delta, e.mouseID, Event::MouseMove);
    r->widget->mouseMoveEvent(move);
    if (move.isAccepted()) {
      implSetMouseOver(mouseUp[slot].lock(), e);
      return;
    }
  }
  MouseEvent e3(e.x, e.y, Event::ButtonNone, mkModifier(), e.delta, e.mouseID, Event::MouseMove);
  const RefPtr r = implDispatch(wnd, e3);
  implSetMouseOver(r, e);
}

void EventDispatcher::dispatchMouseWheel(Widget& wnd, MouseEvent& e) {
  if (e.delta == 0) return;
  MouseEvent e1(e.x, e.y, e.button, mkModifier(), e.delta, e.mouseID, Event::MouseWheel);
  implMouseWheel(wnd, e1);
}

void EventDispatcher::dispatchKeyDown(Widget& wnd, KeyEvent& e, std::uint32_t scancode) {
  if (const RefPtr r = lock(keyUp[scancode])) {
    KeyEvent repeat(e.key, e.code, mkModifier(), Event::KeyRepeat);
    r->widget->keyRepeatEvent(repeat);
    return;
  }
  KeyEvent e1(e.key, e.code, mkModifier(), e.type());
  handleModKey(e);
  // Shortcuts are offered the key first once widgets can hold them.
  RefPtr r        = implDispatch(wnd, e1);
  keyUp[scancode] = r;
}

void EventDispatcher::dispatchKeyUp(Widget&, KeyEvent& e, std::uint32_t scancode) {
  auto it = keyUp.find(scancode);
  if (it == keyUp.end()) return;
  KeyEvent e1(e.key, e.code, mkModifier(), e.type());
  handleModKey(e);
  if (const RefPtr r = lock(it->second)) {
    keyUp.erase(it);
    r->widget->keyUpEvent(e1);
  }
}

void EventDispatcher::dispatchResize(Widget& wnd, SizeEvent& e) {
  wnd.resize(int(e.w), int(e.h));
}

void EventDispatcher::dispatchClose(Widget& wnd, CloseEvent& e) {
  wnd.closeEvent(e);
}

void EventDispatcher::dispatchFocus(Widget& wnd, FocusEvent& e) {
  if (e.in) {
    if (const RefPtr f = focusLast.lock(); isAlive(f)) f->widget->setFocus(true);
    focusLast.reset();
    return;
  }
  if (isAlive(focusLast.lock())) return;
  focusLast = implDispatch(wnd, e);
}

void EventDispatcher::dispatchRender(Window& wnd) {
  if (wnd.w() > 0 && wnd.h() > 0) wnd.render();
}

void EventDispatcher::dispatchOverlayRender(Window&, PaintEvent&) {
  // Overlays are painted here, oldest first, once the overlay layer binds them to windows.
}

void EventDispatcher::addOverlay(UiOverlay* ui) {
  overlays.insert(overlays.begin(), ui);
}

void EventDispatcher::takeOverlay(UiOverlay* ui) {
  auto it = std::find(overlays.begin(), overlays.end(), ui);
  if (it != overlays.end()) overlays.erase(it);
}

void EventDispatcher::dispatchDestroyWindow(SystemApi::Window*) {
  // Overlays bound to the window forget it here once the overlay layer exists.
}

}  // namespace Vantor
