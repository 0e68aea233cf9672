#pragma once

#include <Vantor/ui/controls/abstracttextinput.h>
#include <Vantor/utility/export.h>

namespace Vantor {

// A multi-line input: Return types a line feed.
class VANTOR_API TextEdit : public AbstractTextInput {
 public:
  TextEdit();

  void setText(const char* text) override;
  using AbstractTextInput::font;
  using AbstractTextInput::setFont;
  using AbstractTextInput::setText;
  using AbstractTextInput::text;
};

}  // namespace Vantor
