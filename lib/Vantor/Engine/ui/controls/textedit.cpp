/*
 * Gives the text input its margins and passes setText to AbstractTextInput.
 */
#include "textedit.h"

namespace Vantor {

TextEdit::TextEdit() {
  setMargins(Margin(4, 4, 0, 0));
  invalidateSizeHint();
}

void TextEdit::setText(const char* text) {
  AbstractTextInput::setText(text);
}

}  // namespace Vantor
