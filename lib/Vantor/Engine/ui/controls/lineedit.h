#pragma once

#include <Vantor/system/vantorsignal.h>
#include <Vantor/ui/controls/abstracttextinput.h>
#include <Vantor/utility/export.h>

#include <string>

namespace Vantor {

// A single-line input: line breaks in texts given to it are dropped, and Return is reported by
// onEnter instead of typed.
class VANTOR_API LineEdit : public AbstractTextInput {
 public:
  LineEdit();

  Signal<void()> onEnter;

  void setText(const char* text) override;
  using AbstractTextInput::font;
  using AbstractTextInput::setFont;
  using AbstractTextInput::setText;
  using AbstractTextInput::text;

 protected:
  void keyDownEvent(KeyEvent& e) override;
  void keyRepeatEvent(KeyEvent& e) override;

 private:
  void filterAndSetText(const char* text);
};

}  // namespace Vantor
