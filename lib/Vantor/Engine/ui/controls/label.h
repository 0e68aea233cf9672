#pragma once

#include <Vantor/ui/font.h>
#include <Vantor/ui/textmodel.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/color.h>
#include <Vantor/utility/export.h>

#include <string>

namespace Vantor {

// A line or block of text. A font of its own is used while it is not empty; an empty one gives the
// text back to the application font.
class VANTOR_API Label : public Widget {
 public:
  Label();
  ~Label() override;

  void setText(const char* text);
  void setText(const std::string& text);
  const TextModel& text() const { return textM; }

  void setFont(const Font& f);
  const Font& font() const { return textM.font(); }

  void setTextColor(const Color& c);
  const Color& textColor() const { return textCl; }

 protected:
  void paintEvent(PaintEvent& e) override;

 private:
  void applyFontRule();
  void updateSizeHint();

  Font fnt;
  bool fntInUse = false;
  TextModel textM;
  Color textCl = Color(0, 0, 0, 0);
};

}  // namespace Vantor
