/*
 * Routes mouse, key, focus, close and paint events from a window into its widget tree. Overlays
 * that bind to the window are asked before it for presses, wheel, keys and close. Mouse events
 * descend by hit test, key events follow the focus chain. The receiver of a press is remembered
 * per button or scancode, so later drags, repeats and releases find it. Receivers are kept as weak
 * references and checked again after handlers run, because a handler may delete widgets or change
 * the overlay list.
 */
#include "eventdispatcher.h"

#include <Vantor/system/application.h>
#include <Vantor/ui/shortcut.h>
#include <Vantor/ui/uioverlay.h>
#include <Vantor/ui/window.h>

#include <algorithm>

namespace Vantor {
namespace {

// Presses of the same button on the same widget at most this far apart make a double click.
constexpr std::uint64_t DoubleClickTime = 999;

// Folds out-of-range buttons into slot 0, so any button value can index mouseUp.
std::size_t buttonSlot(Event::MouseButton b) {
  return b < Event::ButtonLast ? std::size_t(b) : 0;
}

}  // namespace

EventDispatcher::EventDispatcher() = default;

// lock() accepts this root as a live tree in addition to windows and overlays.
EventDispatcher::EventDispatcher(Widget& root) : customRoot(&root) {}

Point EventDispatcher::relativePos(const Widget& w, const MouseEvent& e) {
  const Point o = w.mapToRoot(Point{0, 0});
  return Point{e.x - o.x, e.y - o.y};
}

// Left and right keys are tracked apart, so letting go of one Ctrl while the other is down keeps
// the modifier set.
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

// Being alive is not enough: a widget whose topmost ancestor is not the custom root, a Window or a
// UiOverlay has been detached, and gets no further input.
EventDispatcher::RefPtr EventDispatcher::lock(const WeakRef& w) const {
  RefPtr r = w.lock();
  if (!isAlive(r)) return nullptr;
  Widget* root = r->widget->implTrieRoot();
  if (root == customRoot || dynamic_cast<Window*>(root) != nullptr ||
      dynamic_cast<UiOverlay*>(root) != nullptr)
    return r;
  return nullptr;
}

// A snapshot, because handlers may add or remove overlays during the caller's loop. It is not
// filtered by window; callers do that with bind().
std::vector<EventDispatcher::WeakRef> EventDispatcher::boundOverlays(Widget&) {
  std::vector<WeakRef> r;
  r.reserve(overlays.size());
  for (UiOverlay* ov : overlays) r.emplace_back(ov->selfReference());
  return r;
}

// The cast holds only for references taken from boundOverlays, which come from the overlays
// themselves.
UiOverlay* EventDispatcher::overlayOf(const WeakRef& w) {
  const RefPtr r = w.lock();
  return isAlive(r) ? static_cast<UiOverlay*>(r->widget) : nullptr;
}

// Tries the children from last to first, then the widget itself, so a later sibling wins where two
// overlap. Returns the receiver, or null if nobody accepted or the receiver died in its handler;
// callers that care about the difference must look at e.isAccepted().
EventDispatcher::RefPtr EventDispatcher::implDispatch(Widget& w, MouseEvent& e) {
  if (!w.isVisible()) {
    e.ignore();
    return nullptr;
  }
  // Held for the call, so the reference stays valid even when a handler deletes the widget.
  RefPtr self = w.selfReference();
  {
    Widget::Iterator it(&w);
    it.moveToEnd();
    while (it.hasPrev()) {
      Widget* c = it.get();
      if (c != nullptr && c->wrect.contains(e.x, e.y)) {
        // Positions are local to each level: a press at (50, 40) over a child placed at (30, 10)
        // reaches it as (20, 30).
        MouseEvent ec(e.x - c->x(), e.y - c->y(), e.button, e.modifier, e.delta, e.mouseID, e.type());
        RefPtr r = implDispatch(*c, ec);
        if (ec.isAccepted()) {
          e.accept();
          return it.ownerWidget() != nullptr ? r : nullptr;
        }
      }
      // A null owner means that the child's handler destroyed w, so neither w nor its children may
      // be touched from here on.
      if (it.ownerWidget() == nullptr) {
        e.ignore();
        return nullptr;
      }
      // A child that left the tree has moved the cursor back already.
      if (c == nullptr || it.getLast() != nullptr) it.prev();
    }
    if (it.ownerWidget() == nullptr) {
      e.ignore();
      return nullptr;
    }
  }

  // Accepted unless the handler calls ignore(), which lets the event go on to the siblings below
  // and then the parent.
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

// The key goes to the end of the focus chain. With no chain the root gets it, even when it has no
// focus itself.
EventDispatcher::RefPtr EventDispatcher::implDispatch(Widget& root, KeyEvent& e) {
  Widget* w = &root;
  while (w->astate.focus != nullptr) w = w->astate.focus;
  if (!w->hasFocus() && w != &root) return nullptr;
  RefPtr self = w->selfReference();
  w->keyDownEvent(e);
  if (e.isAccepted() && isAlive(self)) return self;
  return nullptr;
}

// Takes the focus from the end of the chain and returns that widget, so dispatchFocus can give it
// back later.
EventDispatcher::RefPtr EventDispatcher::implDispatch(Widget& root, FocusEvent&) {
  Widget* w = &root;
  while (w->astate.focus != nullptr) w = w->astate.focus;
  if (!w->hasFocus()) return nullptr;
  RefPtr self = w->selfReference();
  w->setFocus(false);
  return self;
}

// Same walk as for presses, but no receiver is remembered, and a child that does not accept passes
// the wheel on to its parent.
void EventDispatcher::implMouseWheel(Widget& w, MouseEvent& e) {
  if (!w.isVisible()) {
    e.ignore();
    return;
  }
  {
    Widget::Iterator it(&w);
    it.moveToEnd();
    while (it.hasPrev()) {
      Widget* c = it.get();
      if (c != nullptr && c->wrect.contains(e.x, e.y)) {
        MouseEvent ec(e.x - c->x(), e.y - c->y(), e.button, e.modifier, e.delta, e.mouseID, e.type());
        implMouseWheel(*c, ec);
        if (ec.isAccepted()) {
          e.accept();
          return;
        }
      }
      if (it.ownerWidget() == nullptr) return;
      if (c == nullptr || it.getLast() != nullptr) it.prev();
    }
    if (it.ownerWidget() == nullptr) return;
  }
  w.mouseWheelEvent(e);
}

// Children come before their parent, so the innermost matching shortcut wins. A widget's own
// shortcuts count only if it has the focus or the focus chain runs through it.
bool EventDispatcher::implShortcut(Widget& w, KeyEvent& e) {
  if (!w.isVisible()) return false;
  {
    Widget::Iterator it(&w);
    for (; it.hasNext(); it.next()) {
      Widget* c = it.get();
      if (c != nullptr && implShortcut(*c, e)) return true;
      if (it.ownerWidget() == nullptr) return false;
    }
  }
  if (!w.hasFocus() && w.astate.focus == nullptr) return false;

  // The mutex is recursive, so a slot may lock it again on this thread. Returning right after
  // onActivated() matters, since the slot may change sCuts and invalidate the loop.
  std::lock_guard<std::recursive_mutex> guard(Widget::syncSCuts);
  for (Shortcut* s : w.sCuts) {
    if (!s->matches(e)) continue;
    s->onActivated();
    return true;
  }
  return false;
}

void EventDispatcher::implSetMouseOver(const RefPtr& r, const MouseEvent& e) {
  const RefPtr old    = mouseOver.lock();
  const bool oldAlive = isAlive(old);
  if (!isAlive(r) && !oldAlive) return;
  if (oldAlive && isAlive(r) && old->widget == r->widget) return;

  implExcMouseOver(isAlive(r) ? r->widget : nullptr, oldAlive ? old->widget : nullptr);
  // Checked again, as is r below: the calls in between may delete either widget.
  if (isAlive(old)) {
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

// Clears the old chain before marking the new one, so ancestors shared by both end up marked.
// Moving between two children of one parent leaves the parent set.
void EventDispatcher::implExcMouseOver(Widget* w, Widget* old) {
  for (Widget* i = old; i != nullptr; i = i->ow) i->wstate.moveOver = false;
  if (w == nullptr) return;
  Widget* root = w->implTrieRoot();
  if (auto* wnd = dynamic_cast<Window*>(root))
    wnd->implShowCursor(w->cursorShape());
  else if (auto* ov = dynamic_cast<UiOverlay*>(root))
    ov->implShowCursor(w->cursorShape());
  for (Widget* i = w; i != nullptr; i = i->ow) i->wstate.moveOver = true;
}

void EventDispatcher::dispatchMouseDown(Widget& wnd, MouseEvent& e) {
  const std::uint64_t id = ++mouseEvCount;
  const std::size_t slot = buttonSlot(e.button);
  MouseEvent e1(e.x, e.y, e.button, mkModifier(), e.delta, e.mouseID, Event::MouseDown);
  e1.ignore();

  bool taken = false;
  for (const WeakRef& o : boundOverlays(wnd)) {
    UiOverlay* ov = overlayOf(o);
    if (ov == nullptr || !ov->bind(wnd)) continue;
    mouseUp[slot] = implDispatch(*ov, e1);
    if (e1.isAccepted()) {
      taken = true;
      break;
    }
    mouseLast.reset();
    mouseLastBtn = e.button;
  }
  if (!taken) mouseUp[slot] = implDispatch(wnd, e1);

  // A changed count reveals the nested event. The zero time cannot start a double click, because
  // tickCount() is offset by 2^63 and the difference is far above 999.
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

  // Focus moves after the press handler, so the receiver is looked up again in case the handler
  // deleted it.
  const RefPtr r = mouseUp[slot].lock();
  if (isAlive(r) && (r->widget->focusPolicy() & ClickFocus) != 0)
    r->widget->implSetFocus(true, Event::ClickReason);
}

// The release goes to the widget that took the press, wherever the pointer is now. The slot is
// emptied before the handler runs, so events nested in it find no button held.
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

// A pressed widget is offered a drag first, then a plain move; only if it declines both does the
// hit test choose a receiver.
void EventDispatcher::dispatchMouseMove(Widget& wnd, MouseEvent& e) {
  const std::size_t slot = buttonSlot(e.button);
  if (const RefPtr r = lock(mouseUp[slot])) {
    const Point p = relativePos(*r->widget, e);
    MouseEvent drag(p.x, p.y, Event::ButtonNone, mkModifier(), e.delta, e.mouseID, Event::MouseDrag);
    r->widget->mouseDragEvent(drag);
    if (drag.isAccepted()) return;
  }
  // Locked anew, because the drag handler may have deleted or detached the widget or ended the
  // press.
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
  if (!overlays.empty()) {
    for (const WeakRef& o : boundOverlays(wnd)) {
      UiOverlay* ov = overlayOf(o);
      if (ov == nullptr || !ov->bind(wnd)) continue;
      if (const RefPtr r = implDispatch(*ov, e3)) {
        implSetMouseOver(r, e);
        return;
      }
    }
  }
  const RefPtr r = implDispatch(wnd, e3);
  // A null receiver is passed on too, so the widget hovered before gets its leave event.
  implSetMouseOver(r, e);
}

void EventDispatcher::dispatchMouseWheel(Widget& wnd, MouseEvent& e) {
  if (e.delta == 0) return;
  MouseEvent e1(e.x, e.y, e.button, mkModifier(), e.delta, e.mouseID, Event::MouseWheel);
  for (const WeakRef& o : boundOverlays(wnd)) {
    UiOverlay* ov = overlayOf(o);
    if (ov == nullptr || !ov->bind(wnd)) continue;
    implMouseWheel(*ov, e1);
    if (e1.isAccepted()) return;
  }
  implMouseWheel(wnd, e1);
}

// A scancode that still has a live receiver is a repeat and goes straight there. A key taken by a
// shortcut has no receiver, so its repeats run the shortcuts again.
void EventDispatcher::dispatchKeyDown(Widget& wnd, KeyEvent& e, std::uint32_t scancode) {
  if (const RefPtr r = lock(keyUp[scancode])) {
    KeyEvent repeat(e.key, e.code, mkModifier(), Event::KeyRepeat);
    r->widget->keyRepeatEvent(repeat);
    return;
  }
  // Built before handleModKey, so a modifier's own press does not carry it: Shift alone arrives
  // without M_Shift, and its release arrives with it.
  KeyEvent e1(e.key, e.code, mkModifier(), e.type());
  handleModKey(e);
  const std::uint64_t press = ++keyPresses;
  keyPress[scancode]        = press;
  for (const WeakRef& o : boundOverlays(wnd)) {
    UiOverlay* ov = overlayOf(o);
    if (ov == nullptr || !ov->bind(wnd)) continue;
    if (implShortcut(*ov, e1)) return;
    // The overlay may be gone after its shortcuts ran.
    ov = overlayOf(o);
    if (ov == nullptr) continue;
    RefPtr r = implDispatch(*ov, e1);
    holdKey(scancode, press, r);
    if (r) return;
    // An overlay that took the key and went with it (a dialog closed by Escape) has still taken it.
    if (overlayOf(o) == nullptr && e1.isAccepted()) return;
  }
  if (implShortcut(wnd, e1)) return;
  RefPtr r = implDispatch(wnd, e1);
  holdKey(scancode, press, r);
}

// Compares press numbers to spot a nested change: if press 7's handler lets the key go and it is
// pressed again as 8, the late call for 7 must not overwrite 8's receiver.
void EventDispatcher::holdKey(std::uint32_t scancode, std::uint64_t press, const RefPtr& receiver) {
  // Let go while its handler ran: no one holds it, and its next press is a press, not a repeat.
  const auto p = keyPress.find(scancode);
  if (p == keyPress.end() || p->second != press) return;
  keyUp[scancode] = receiver;
}

void EventDispatcher::dispatchKeyUp(Widget&, KeyEvent& e, std::uint32_t scancode) {
  keyPress.erase(scancode);
  auto it = keyUp.find(scancode);
  // dispatchKeyDown creates an entry even when nobody takes the key, so modifiers are still
  // cleared below for such presses.
  if (it == keyUp.end()) return;
  KeyEvent e1(e.key, e.code, mkModifier(), e.type());
  handleModKey(e);
  if (const RefPtr r = lock(it->second)) {
    // Erased before the handler, which may dispatch further keys and invalidate the iterator.
    keyUp.erase(it);
    r->widget->keyUpEvent(e1);
  }
}

void EventDispatcher::dispatchResize(Widget& wnd, SizeEvent& e) {
  wnd.resize(int(e.w), int(e.h));
}

void EventDispatcher::dispatchClose(Widget& wnd, CloseEvent& e) {
  for (const WeakRef& o : boundOverlays(wnd)) {
    UiOverlay* ov = overlayOf(o);
    if (ov == nullptr || !ov->bind(wnd)) continue;
    ov->closeEvent(e);
    if (e.isAccepted()) return;
  }
  wnd.closeEvent(e);
}

void EventDispatcher::dispatchFocus(Widget& wnd, FocusEvent& e) {
  if (e.in) {
    if (const RefPtr f = focusLast.lock(); isAlive(f)) f->widget->setFocus(true);
    focusLast.reset();
    return;
  }
  // A repeated focus loss keeps the widget remembered by the first one.
  if (isAlive(focusLast.lock())) return;
  for (const WeakRef& o : boundOverlays(wnd)) {
    UiOverlay* ov = overlayOf(o);
    if (ov == nullptr || !ov->bind(wnd)) continue;
    focusLast = implDispatch(*ov, e);
    if (isAlive(focusLast.lock())) return;
  }
  focusLast = implDispatch(wnd, e);
}

void EventDispatcher::dispatchRender(Window& wnd) {
  if (wnd.w() > 0 && wnd.h() > 0) wnd.render();
}

// Paints from the back of the list to the front, so the overlay that gets input first is drawn on
// top.
void EventDispatcher::dispatchOverlayRender(Window& wnd, PaintEvent& e) {
  std::vector<WeakRef> all = boundOverlays(wnd);
  for (auto o = all.rbegin(); o != all.rend(); ++o) {
    const RefPtr held = o->lock();
    if (!isAlive(held)) continue;
    auto* ov = static_cast<UiOverlay*>(held->widget);
    if (!ov->bind(wnd)) continue;
    // Cleared before painting, so an update requested while painting is not lost.
    ov->astate.needToUpdate = false;
    ov->dispatchPaintEvent(e);
  }
}

// The newest overlay goes in front: first to get input, last to be painted.
void EventDispatcher::addOverlay(UiOverlay* ui) {
  overlays.insert(overlays.begin(), ui);
}

void EventDispatcher::takeOverlay(UiOverlay* ui) {
  auto it = std::find(overlays.begin(), overlays.end(), ui);
  if (it != overlays.end()) overlays.erase(it);
}

void EventDispatcher::dispatchDestroyWindow(SystemApi::Window* w) {
  // Indexing with a fresh size leaves no stale iterator if a call changes the list.
  for (std::size_t i = 0; i < overlays.size(); ++i) overlays[i]->dispatchDestroyWindow(w);
}

}  // namespace Vantor
