#pragma once

#include <Vantor/system/vantorsignal.h>
#include <Vantor/ui/font.h>
#include <Vantor/ui/icon.h>
#include <Vantor/ui/textmodel.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/color.h>
#include <Vantor/utility/export.h>

#include <memory>
#include <string>

namespace Vantor {

class Menu;

// A clickable control with a title, an icon and a text colour. Its pressed, checked and hover looks
// live in the widget state, so a style sees them without asking the button.
class VANTOR_API Button : public Widget {
 public:
  using Type       = WidgetState::ButtonType;
  using CheckState = WidgetState::CheckState;

  static constexpr Type T_PushButton      = WidgetState::T_PushButton;
  static constexpr Type T_ToolButton      = WidgetState::T_ToolButton;
  static constexpr Type T_FlatButton      = WidgetState::T_FlatButton;
  static constexpr Type T_CheckableButton = WidgetState::T_CheckableButton;

  static constexpr CheckState Unchecked        = WidgetState::Unchecked;
  static constexpr CheckState Checked          = WidgetState::Checked;
  static constexpr CheckState PartiallyChecked = WidgetState::PartiallyChecked;

  Button();
  ~Button() override;

  Signal<void()> onClick;
  // A checkable button toggled by the mouse, with the new value (true for checked).
  Signal<void(bool)> onChecked;

  void setText(const char* text);
  void setText(const std::string& text);
  const TextModel& text() const { return textM; }

  void setFont(const Font& f);
  const Font& font() const { return textM.font(); }

  void setIcon(const Icon& icon);
  const Icon& icon() const { return icn; }

  void setTextColor(const Color& c);
  const Color& textColor() const { return textCl; }

  void setButtonType(Type t);
  Type buttonType() const { return state().button; }

  // Neither emits onChecked.
  void setChecked(bool c);
  void setChecked(CheckState c);
  CheckState isChecked() const { return state().checked; }
  bool isPressed() const { return state().pressed; }

  // The button owns its menu, shown on a right click; the previous one is deleted.
  void setMenu(Menu* menu);
  Menu* menu() const { return btnMenu.get(); }

 protected:
  void paintEvent(PaintEvent& e) override;
  void mouseDownEvent(MouseEvent& e) override;
  void mouseUpEvent(MouseEvent& e) override;
  void mouseMoveEvent(MouseEvent& e) override;
  void mouseEnterEvent(MouseEvent& e) override;
  void mouseLeaveEvent(MouseEvent& e) override;
  void polishEvent(PolishEvent& e) override;

  // A click; derived buttons act here instead of or besides the signal.
  virtual void emitClick();

 private:
  void setPressed(bool p);
  // False when the button was destroyed while its menu ran.
  bool showMenu();
  void applyFontRule();
  void updateSizeHint();

  // The own font is never set by the button itself; it takes part in the font rule it shares with
  // the label.
  Font fnt;
  bool fntInUse = false;
  TextModel textM;
  Color textCl = Color(0, 0, 0, 0);
  Icon icn;
  std::unique_ptr<Menu> btnMenu;
  // Of a running menu: set when the button dies under it.
  bool* destroyed = nullptr;
};

}  // namespace Vantor
