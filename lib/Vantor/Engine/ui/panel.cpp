/*
 * Paints a panel through the style and moves it while it is dragged. A left press stores the
 * panel's position and the pointer in root coordinates, and the release ends the drag.
 */
#include "panel.h"

#include <Vantor/2d/painter.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>

namespace Vantor {

Panel::Panel() {
  resize(200, 400);
  setMargins(Margin(8));
  setLayout(Horizontal);
}

void Panel::paintEvent(PaintEvent& e) {
  Painter p(e, Painter::Preserve);
  style().draw(p, this, Style::E_Background, state(), Rect(0, 0, w(), h()), Style::Extra(*this));
}

void Panel::mouseDownEvent(MouseEvent& e) {
  if (e.button > Event::ButtonMid) {
    e.ignore();
    return;
  }
  if (dragable && isEnabled() && e.button == Event::ButtonLeft) {
    mouseTracking = true;
    oldPos        = pos();
    mpos          = mapToRoot(e.pos());
  }
}

void Panel::mouseUpEvent(MouseEvent&) {
  mouseTracking = false;
}

void Panel::mouseMoveEvent(MouseEvent&) {}

void Panel::mouseDragEvent(MouseEvent& e) {
  if (!dragable) {
    e.ignore();
    return;
  }
  if (!mouseTracking) return;
  const Point root = mapToRoot(e.pos());
  // Root coordinates do not shift as the panel moves. With oldPos (10, 10), mpos (50, 50) and root
  // (60, 55), the panel goes to (20, 15).
  setPosition(oldPos + (root - mpos));
}

void Panel::mouseWheelEvent(MouseEvent&) {}

}  // namespace Vantor
