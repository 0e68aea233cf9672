/*
 * Edits the caller's string in place while the dialog is open. Key presses are only swallowed, and
 * the releases do the typing and closing. Return or a mouse release sets `accepted`, while Escape
 * puts back the text saved at construction.
 */
#include "savnamedialog.h"

SavNameDialog::SavNameDialog(std::string& text) : text(text), text0(text) {
  setFocusPolicy(Vantor::ClickFocus);
  setCursorShape(Vantor::CursorShape::Hidden);
}

void SavNameDialog::keyDownEvent(Vantor::KeyEvent& e) {
  e.accept();
}

void SavNameDialog::keyUpEvent(Vantor::KeyEvent& e) {
  update();
  if (e.key == Vantor::Event::K_ESCAPE) {
    text = text0;
    close();
    return;
  }
  if (e.key == Vantor::Event::K_Return) {
    accepted = true;
    close();
    return;
  }
  if (e.key == Vantor::Event::K_Back) {
    if (!text.empty()) text.pop_back();
    return;
  }
  // Only these ASCII characters pass, so the cast to char loses nothing.
  const uint32_t c = e.code;
  if (c == ' ' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
    text.push_back(char(c));
}

void SavNameDialog::mouseDownEvent(Vantor::MouseEvent& e) {
  e.accept();
}

void SavNameDialog::mouseUpEvent(Vantor::MouseEvent&) {
  accepted = true;
  close();
}

void SavNameDialog::paintEvent(Vantor::PaintEvent&) {}

void SavNameDialog::paintShadow(Vantor::PaintEvent&) {}
