#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/ui/widget.h>

class PlayerControl;

// Steering without a keyboard: a translucent square at the bottom left walks forward while held,
// and dragging sideways turns the player.
class TouchInput : public Vantor::Widget {
 public:
  explicit TouchInput(PlayerControl& ctrl);

 protected:
  void paintEvent(Vantor::PaintEvent& e) override;
  void mouseDownEvent(Vantor::MouseEvent& e) override;
  void mouseUpEvent(Vantor::MouseEvent& e) override;
  void mouseDragEvent(Vantor::MouseEvent& e) override;

 private:
  PlayerControl& ctrl;
  Vantor::Point mpos;
};
