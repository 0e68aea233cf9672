#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/export.h>

namespace Vantor {

// A styled container that can be dragged with the left mouse button. It keeps the presses, moves
// and wheel turns it gets, so input inside it does not fall through to what lies below.
class VANTOR_API Panel : public Widget {
 public:
  Panel();

  void setDragable(bool d) { dragable = d; }
  bool isDragable() const { return dragable; }

 protected:
  void paintEvent(PaintEvent& e) override;
  void mouseDownEvent(MouseEvent& e) override;
  void mouseUpEvent(MouseEvent& e) override;
  void mouseMoveEvent(MouseEvent& e) override;
  void mouseDragEvent(MouseEvent& e) override;
  void mouseWheelEvent(MouseEvent& e) override;

 private:
  bool mouseTracking = false;
  bool dragable      = false;
  Point mpos;
  Point oldPos;
};

}  // namespace Vantor
