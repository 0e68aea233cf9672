#include "lineedit.h"

#include <Vantor/ui/event.h>

#include <cstring>
#include <string>

namespace Vantor {

LineEdit::LineEdit() {
  setMargins(Margin(4));
  setSizePolicy(Preferred, Fixed);
  invalidateSizeHint();
}

// Line feed and carriage return are single bytes that no multi-byte sequence contains, so a byte
// scan finds them in any text, valid UTF-8 or not, and never steps into the middle of one.
void LineEdit::setText(const char* text) {
  if (text != nullptr && std::strpbrk(text, "\n\r") != nullptr) {
    filterAndSetText(text);
    return;
  }
  AbstractTextInput::setText(text);
}

void LineEdit::filterAndSetText(const char* text) {
  std::string copy;
  for (const char* c = text; *c != '\0'; ++c)
    if (*c != '\n' && *c != '\r') copy.push_back(*c);
  AbstractTextInput::setText(copy.c_str());
}

void LineEdit::keyDownEvent(KeyEvent& e) {
  if (e.key == Event::K_Return) {
    onEnter();
    return;
  }
  AbstractTextInput::keyDownEvent(e);
}

void LineEdit::keyRepeatEvent(KeyEvent& e) {
  if (e.key == Event::K_Return) {
    onEnter();
    return;
  }
  AbstractTextInput::keyRepeatEvent(e);
}

}  // namespace Vantor
