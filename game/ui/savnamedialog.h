#pragma once

#include <Vantor/ui/dialog.h>
#include <Vantor/ui/event.h>

#include <string>

// The invisible dialog in which the player types a save's name into the slot item's text.
class SavNameDialog : public Vantor::Dialog {
 public:
  explicit SavNameDialog(std::string& text);

  std::string& text;
  const std::string text0;
  bool accepted = false;

  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;
  void mouseDownEvent(Vantor::MouseEvent& e) override;
  void mouseUpEvent(Vantor::MouseEvent& e) override;

 protected:
  void paintEvent(Vantor::PaintEvent& e) override;
  void paintShadow(Vantor::PaintEvent& e) override;
};
