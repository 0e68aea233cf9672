#include "widget.h"

#include <Vantor/ui/event.h>
#include <Vantor/ui/window.h>

#include <algorithm>

namespace Vantor {

Widget::Widget() = default;

Widget::~Widget() {
  // Holders of the self reference see the widget gone instead of a dangling pointer.
  if (selfRef) selfRef->widget = nullptr;
}

void Widget::setPosition(int x, int y) {
  if (wrect.x == x && wrect.y == y) return;
  wrect.x = x;
  wrect.y = y;
  update();
}

void Widget::setPosition(const Point& p) {
  setPosition(p.x, p.y);
}

void Widget::setGeometry(const Rect& r) {
  if (r.x == wrect.x && r.y == wrect.y && r.w == wrect.w && r.h == wrect.h) return;
  const bool resized = r.w != wrect.w || r.h != wrect.h;
  wrect              = r;
  update();
  if (resized) {
    SizeEvent e(wrect.w, wrect.h);
    resizeEvent(e);
  }
}

void Widget::setGeometry(int x, int y, int w, int h) {
  setGeometry(Rect{x, y, w, h});
}

void Widget::resize(const Size& s) {
  resize(s.w, s.h);
}

void Widget::resize(int w, int h) {
  if (wrect.w == w && wrect.h == h) return;
  wrect.w = w;
  wrect.h = h;
  SizeEvent e(std::max(w, 0), std::max(h, 0));
  resizeEvent(e);
}

Point Widget::mapToRoot(const Point& p) const {
  Point r = p;
  for (const Widget* w = this; w->ow != nullptr; w = w->ow) {
    r.x += w->wrect.x;
    r.y += w->wrect.y;
  }
  return r;
}

void Widget::setVisible(bool v) {
  if (wstate.visible == v) return;
  wstate.visible = v;
  if (!v) astate.needToUpdate = false;
  if (ow != nullptr) ow->update();
}

void Widget::setFocus(bool f) {
  FocusEvent e(f, Event::UnknownReason);
  implSetFocus(&Additive::focus, &WidgetState::focus, f, &e);
}

void Widget::setCursorShape(CursorShape cs) {
  wstate.cursor = cs;
  if (!wstate.moveOver) return;
  if (auto* wnd = dynamic_cast<Window*>(implTrieRoot())) wnd->implShowCursor(cs);
}

void Widget::update() {
  for (Widget* w = this; w != nullptr && !w->astate.needToUpdate; w = w->ow) w->astate.needToUpdate = true;
}

const std::shared_ptr<Widget::Ref>& Widget::selfReference() {
  if (!selfRef) selfRef = std::make_shared<Ref>(this);
  return selfRef;
}

Widget* Widget::implTrieRoot() {
  Widget* w = this;
  while (w->ow != nullptr) w = w->ow;
  return w;
}

void Widget::implSetFocus(Widget* Additive::*link, bool WidgetState::*flag, bool value,
                          const FocusEvent* event) {
  if (wstate.*flag == value) return;

  // The previous holder is the end of the chain that passes through the nearest owner with a link.
  Widget* top = this;
  while (top->ow != nullptr && top->astate.*link == nullptr) top = top->ow;
  Widget* prev = top;
  while (prev->astate.*link != nullptr) {
    Widget* next       = prev->astate.*link;
    prev->astate.*link = nullptr;
    prev               = next;
  }
  const bool prevHeld = prev->wstate.*flag;
  prev->wstate.*flag  = false;

  Widget* next = nullptr;
  if (value) {
    for (Widget* w = this; w->ow != nullptr; w = w->ow) w->ow->astate.*link = w;
    wstate.*flag = true;
    next         = this;
  }

  const FocusEvent unknown(false, Event::UnknownReason);
  implExcFocus(prevHeld ? prev : nullptr, next, event != nullptr ? *event : unknown);
}

void Widget::implExcFocus(Widget* prev, Widget* next, const FocusEvent& event) {
  if (prev != nullptr) {
    prev->update();
    FocusEvent out(false, event.reason);
    prev->focusEvent(out);
  }
  if (next != nullptr) {
    next->update();
    FocusEvent in(true, event.reason);
    next->focusEvent(in);
  }
}

void Widget::paintEvent(PaintEvent&) {}

void Widget::dispatchPaintEvent(PaintEvent& e) {
  // Children are painted after the widget once the widget tree holds children.
  paintEvent(e);
}

void Widget::resizeEvent(SizeEvent& e) {
  e.accept();
}

void Widget::mouseDoubleClickEvent(MouseEvent& e) {
  mouseDownEvent(e);
}

void Widget::mouseDownEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::mouseUpEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::mouseMoveEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::mouseDragEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::mouseWheelEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::keyDownEvent(KeyEvent& e) {
  e.ignore();
}

void Widget::keyRepeatEvent(KeyEvent& e) {
  e.ignore();
}

void Widget::keyUpEvent(KeyEvent& e) {
  e.ignore();
}

void Widget::mouseEnterEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::mouseLeaveEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::focusEvent(FocusEvent& e) {
  e.ignore();
}

void Widget::closeEvent(CloseEvent& e) {
  e.ignore();
}

void Widget::polishEvent(PolishEvent&) {}

}  // namespace Vantor
