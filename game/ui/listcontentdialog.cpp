/*
 * Scrolls the text of a menu item by changing its scroll value directly, one step per key release
 * or wheel event, and closes on Escape or the right mouse button.
 */
#include "listcontentdialog.h"

// Only a reference is kept, so the item must outlive the dialog.
ListContentDialog::ListContentDialog(GameMenu::Item& textView) : textView(textView) {
  setFocusPolicy(Vantor::ClickFocus);
  setCursorShape(Vantor::CursorShape::Hidden);
}

void ListContentDialog::keyDownEvent(Vantor::KeyEvent& e) {
  e.accept();
}

void ListContentDialog::keyUpEvent(Vantor::KeyEvent& e) {
  switch (e.key) {
    case Vantor::Event::K_ESCAPE:
      close();
      break;
    case Vantor::Event::K_Up:
    case Vantor::Event::K_W:
      if (textView.scroll > 0) --textView.scroll;
      break;
    case Vantor::Event::K_Down:
    case Vantor::Event::K_S:
      // The menu clamps it to the text when it draws.
      if (textView.scroll < INT32_MAX) ++textView.scroll;
      break;
    default:
      break;
  }
  update();
}

void ListContentDialog::mouseDownEvent(Vantor::MouseEvent& e) {
  if (e.button == Vantor::Event::ButtonRight) close();
}

void ListContentDialog::mouseWheelEvent(Vantor::MouseEvent& e) {
  // The size of the delta does not count: each event moves one step, up for a positive delta, and
  // never above 0.
  if (e.delta > 0 && textView.scroll > 0) --textView.scroll;
  if (e.delta < 0 && textView.scroll < INT32_MAX) ++textView.scroll;
  update();
}

void ListContentDialog::paintEvent(Vantor::PaintEvent&) {}

void ListContentDialog::paintShadow(Vantor::PaintEvent&) {}
