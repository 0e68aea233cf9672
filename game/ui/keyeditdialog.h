#pragma once

#include <Vantor/ui/dialog.h>
#include <Vantor/ui/event.h>

// The invisible dialog that waits for the key or mouse button to bind: the menu draws the input
// cursor in its item while it runs.
class KeyEditDialog : public Vantor::Dialog {
 public:
  KeyEditDialog();

  Vantor::Event::KeyType key      = Vantor::Event::K_ESCAPE;
  Vantor::Event::MouseButton mkey = Vantor::Event::ButtonNone;

  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;
  void mouseDownEvent(Vantor::MouseEvent& e) override;
  void mouseUpEvent(Vantor::MouseEvent& e) override;

 protected:
  void paintEvent(Vantor::PaintEvent& e) override;
  void paintShadow(Vantor::PaintEvent& e) override;
};
