/*
 * Keeps the pressed and checked flags in the widget state and turns mouse presses and releases
 * into clicks, toggles or a menu. A left press sets the pressed flag, and the release decides what
 * happens by position, button type and that flag. Changes to title, font or icon measure the size
 * hint again. A menu runs inside the release handler and may destroy the button, so that path
 * reports whether the object still exists.
 */
#include "button.h"

#include <Vantor/2d/painter.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/controls/menu.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>

#include <algorithm>

namespace Vantor {

Button::Button() {
  setMargins(Margin(4));
  const int side = style().metrics().buttonSize;
  setSizeHint(Size(side, side));
  setSizePolicy(Preferred, Fixed);
  setFocusPolicy(ClickFocus);
  textM.setFont(Application::font());
}

Button::~Button() {
  if (destroyed != nullptr) *destroyed = true;
}

void Button::setMenu(Menu* m) {
  // Resetting the pointer to the menu it already holds would delete that menu and keep a dangling
  // pointer.
  if (m == btnMenu.get()) return;
  btnMenu.reset(m);
}

// The button looks pressed while the menu runs and then returns to its earlier state. The local
// flag outlives the button, so it can be read after the destructor has set it.
bool Button::showMenu() {
  if (!btnMenu) return true;
  const bool was = state().pressed;
  if (!was) setPressed(true);
  bool gone = false;
  destroyed = &gone;
  btnMenu->exec(*this);
  // A handler of the menu may have destroyed the button, and the menu with it.
  if (gone) return false;
  destroyed = nullptr;
  setPressed(was);
  return true;
}

void Button::setText(const char* text) {
  textM.setText(text);
  updateSizeHint();
  update();
}

void Button::setText(const std::string& text) {
  setText(text.c_str());
}

void Button::setFont(const Font& f) {
  textM.setFont(f);
  updateSizeHint();
  update();
}

void Button::setIcon(const Icon& icon) {
  icn = icon;
  updateSizeHint();
  update();
}

void Button::setTextColor(const Color& c) {
  textCl = c;
  update();
}

void Button::setButtonType(Type t) {
  WidgetState st = state();
  st.button      = t;
  setWidgetState(st);
}

void Button::setChecked(bool c) {
  setChecked(c ? Checked : Unchecked);
}

void Button::setChecked(CheckState c) {
  if (state().checked == c) return;
  WidgetState st = state();
  st.checked     = c;
  setWidgetState(st);
  update();
}

void Button::setPressed(bool p) {
  if (state().pressed == p) return;
  WidgetState st = state();
  st.pressed     = p;
  setWidgetState(st);
  update();
}

void Button::applyFontRule() {
  // The own font stays empty here, so this returns at once and a font given through setFont
  // survives in the model.
  if (fnt.isEmpty() && !fntInUse) return;
  fntInUse = !fnt.isEmpty();
  textM.setFont(fntInUse ? fnt : Application::font());
}

void Button::updateSizeHint() {
  applyFontRule();
  const Style& s  = style();
  const Size text = s.sizeHint(this, Style::E_Background, &textM, Style::Extra(*this));
  const int side  = s.metrics().buttonSize;
  const Margin& m = margins();
  // The height never follows the text: buttons in a row stay one size.
  setSizeHint(Size(std::max(text.w + m.left + m.right, side), side));
}

void Button::paintEvent(PaintEvent& e) {
  Painter p(e, Painter::Preserve);
  const Style& s = style();
  const Style::Extra ex(*this);
  const Rect r(0, 0, w(), h());
  s.draw(p, this, Style::E_Background, state(), r, ex);
  s.draw(p, textM, Style::TE_ButtonTitle, state(), r, ex);
}

void Button::mouseDownEvent(MouseEvent& e) {
  if (!isEnabled()) return;
  setPressed(e.button == Event::ButtonLeft);
}

void Button::mouseUpEvent(MouseEvent& e) {
  const bool inside = e.x >= 0 && e.x <= w() && e.y >= 0 && e.y <= h() && isEnabled();
  if (inside && state().button == T_CheckableButton) {
    // A partially checked button becomes checked. The toggle comes before the click, so click
    // handlers read the new value.
    const CheckState next = state().checked == Checked ? Unchecked : Checked;
    WidgetState st        = state();
    st.checked            = next;
    setWidgetState(st);
    update();
    onChecked(next == Checked);
  }
  if (inside && state().pressed) {
    emitClick();
  } else if (inside && e.button == Event::ButtonRight) {
    // The button no longer exists here, so not even the pressed flag may be touched.
    if (!showMenu()) return;
  }
  setPressed(false);
}

void Button::mouseMoveEvent(MouseEvent&) {}

void Button::mouseEnterEvent(MouseEvent&) {
  update();
}

void Button::mouseLeaveEvent(MouseEvent&) {
  update();
}

void Button::polishEvent(PolishEvent&) {
  updateSizeHint();
}

// List items override this to send their index and themselves instead.
void Button::emitClick() {
  onClick();
}

}  // namespace Vantor
