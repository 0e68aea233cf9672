/*
 * Makes a button checkable and paints its title with the check box element; toggling and the
 * signals are inherited from Button.
 */
#include "checkbox.h"

#include <Vantor/2d/painter.h>
#include <Vantor/ui/style.h>

namespace Vantor {

CheckBox::CheckBox() {
  setButtonType(T_CheckableButton);
}

void CheckBox::paintEvent(PaintEvent& e) {
  Painter p(e, Painter::Preserve);
  const Style& s = style();
  const Style::Extra ex(static_cast<const Button&>(*this));
  const Rect r(0, 0, w(), h());
  s.draw(p, this, Style::E_Background, state(), r, ex);
  s.draw(p, text(), Style::TE_CheckboxTitle, state(), r, ex);
}

}  // namespace Vantor
