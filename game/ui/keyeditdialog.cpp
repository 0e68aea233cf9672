/*
 * Records the key or mouse button that is let go and closes; presses are only accepted, so the
 * binding is settled by the release.
 */
#include "keyeditdialog.h"

KeyEditDialog::KeyEditDialog() {
  setFocusPolicy(Vantor::ClickFocus);
  setCursorShape(Vantor::CursorShape::Hidden);
}

void KeyEditDialog::keyDownEvent(Vantor::KeyEvent& e) {
  e.accept();
}

void KeyEditDialog::keyUpEvent(Vantor::KeyEvent& e) {
  key = e.key;
  close();
}

void KeyEditDialog::mouseDownEvent(Vantor::MouseEvent& e) {
  e.accept();
}

void KeyEditDialog::mouseUpEvent(Vantor::MouseEvent& e) {
  mkey = e.button;
  close();
}

void KeyEditDialog::paintEvent(Vantor::PaintEvent&) {}

void KeyEditDialog::paintShadow(Vantor::PaintEvent&) {}
