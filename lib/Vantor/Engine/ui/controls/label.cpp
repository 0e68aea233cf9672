/*
 * Shows a text over a styled background and takes its size hint from the style, measured with the
 * current text model. Setting the text or the font first settles which font the model uses and
 * then renews the hint.
 */
#include "label.h"

#include <Vantor/2d/painter.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/style.h>

namespace Vantor {

Label::Label() {
  textM.setFont(Application::font());
  setSizePolicy(Preferred, Fixed);
  setFocusPolicy(ClickFocus);
  updateSizeHint();
}

Label::~Label() = default;

void Label::setText(const char* text) {
  applyFontRule();
  textM.setText(text);
  updateSizeHint();
  update();
}

void Label::setText(const std::string& text) {
  setText(text.c_str());
}

void Label::setFont(const Font& f) {
  fnt = f;
  applyFontRule();
  updateSizeHint();
}

void Label::setTextColor(const Color& c) {
  textCl = c;
  update();
}

void Label::applyFontRule() {
  // With no own font now or before, the model still has the application font from the constructor.
  // fntInUse catches the step back from an own font to an empty one.
  if (fnt.isEmpty() && !fntInUse) return;
  fntInUse = !fnt.isEmpty();
  textM.setFont(fntInUse ? fnt : Application::font());
}

void Label::updateSizeHint() {
  const Size s = style().sizeHint(this, Style::E_Background, &textM, Style::Extra(*this));
  setSizeHint(s, margins());
}

void Label::paintEvent(PaintEvent& e) {
  Painter p(e, Painter::Preserve);
  const Style& s = style();
  const Style::Extra ex(*this);
  const Rect r(0, 0, w(), h());
  s.draw(p, this, Style::E_Background, state(), r, ex);
  s.draw(p, textM, Style::TE_LabelTitle, state(), r, ex);
}

}  // namespace Vantor
