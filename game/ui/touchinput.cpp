/*
 * Turns pointer events into player control: a press inside the drawn square holds the forward
 * action, drags rotate the player by their sideways movement, and the release lets forward go. The
 * press stores the pointer position from which the first drag is measured.
 */
#include "touchinput.h"

#include "game/playercontrol.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/ui/event.h>

namespace {
// The walk button, in fixed pixels from the bottom left.
constexpr int kButtonX = 10, kButtonSide = 100, kButtonBottom = 10;
}  // namespace

TouchInput::TouchInput(PlayerControl& ctrl) : ctrl(ctrl) {}

void TouchInput::paintEvent(Vantor::PaintEvent& e) {
  Vantor::Painter p(e, Vantor::Painter::Preserve);
  p.setBrush(Vantor::Brush(Vantor::Color(1, 1, 1, 0.2f), Vantor::Painter::Alpha));
  p.drawRect(kButtonX, h() - kButtonSide - kButtonBottom, kButtonSide, kButtonSide);
}

void TouchInput::mouseDownEvent(Vantor::MouseEvent& e) {
  // Must match the rectangle in `paintEvent`: at a height of 600 the square covers y 490 to 589
  // and x 10 to 109.
  const int top = h() - kButtonSide - kButtonBottom;
  if (e.x < kButtonX || e.x >= kButtonX + kButtonSide || e.y < top || e.y >= top + kButtonSide) {
    e.ignore();
    return;
  }
  mpos = e.pos();
  ctrl.onKeyPressed(KeyCodec::Forward, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
}

void TouchInput::mouseDragEvent(Vantor::MouseEvent& e) {
  const int previous = mpos.x;
  // Moving the reference on each drag makes every turn relative to the last event: from x 300 to
  // 290 passes 40.
  mpos               = e.pos();
  // Widened first: two far-apart pointer positions could not be subtracted in int.
  if (mpos.x != previous) ctrl.onRotateMouse(float((int64_t(previous) - int64_t(mpos.x)) * 4), 0);
}

void TouchInput::mouseUpEvent(Vantor::MouseEvent&) {
  ctrl.onKeyReleased(KeyCodec::Forward, KeyCodec::Primary);
}
