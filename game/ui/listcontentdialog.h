#pragma once

#include "gamemenu.h"

#include <Vantor/ui/dialog.h>
#include <Vantor/ui/event.h>

// The invisible dialog that scrolls the text of a shown quest topic; the menu draws the text.
class ListContentDialog : public Vantor::Dialog {
 public:
  explicit ListContentDialog(GameMenu::Item& textView);

  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;
  void mouseDownEvent(Vantor::MouseEvent& e) override;
  void mouseWheelEvent(Vantor::MouseEvent& e) override;

  GameMenu::Item& textView;

 protected:
  void paintEvent(Vantor::PaintEvent& e) override;
  void paintShadow(Vantor::PaintEvent& e) override;
};
