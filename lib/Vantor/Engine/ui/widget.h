#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>
#include <Vantor/ui/widgetstate.h>
#include <Vantor/utility/export.h>

#include <cstdint>
#include <memory>

namespace Vantor {

class Event;
class PaintEvent;
class SizeEvent;
class MouseEvent;
class KeyEvent;
class FocusEvent;
class CloseEvent;
class PolishEvent;
class EventDispatcher;

// A node of the user-interface tree: geometry, state, repaint marking, focus and the virtual handlers
// through which the event dispatcher delivers input.
class VANTOR_API Widget {
 public:
  // The widget's shared self reference: the dispatcher holds it weakly, so it notices a deleted
  // receiver instead of touching it. A widget clears `widget` when it dies.
  struct Ref {
    explicit Ref(Widget* w) : widget(w) {}
    Widget* widget       = nullptr;
    bool deleteLaterHint = false;
  };

  Widget();
  Widget(const Widget&)            = delete;
  Widget& operator=(const Widget&) = delete;
  virtual ~Widget();

  Widget* owner() { return ow; }
  const Widget* owner() const { return ow; }

  Point pos() const { return Point{wrect.x, wrect.y}; }
  Rect rect() const { return wrect; }
  Size size() const { return Size{wrect.w, wrect.h}; }
  int x() const { return wrect.x; }
  int y() const { return wrect.y; }
  int w() const { return wrect.w; }
  int h() const { return wrect.h; }

  void setPosition(int x, int y);
  void setPosition(const Point& p);
  void setGeometry(const Rect& r);
  void setGeometry(int x, int y, int w, int h);
  void resize(const Size& s);
  void resize(int w, int h);

  // The point in the coordinates of the tree's root (the root's own position is not added).
  Point mapToRoot(const Point& p) const;

  void setVisible(bool v);
  bool isVisible() const { return wstate.visible; }

  void setFocus(bool f);
  bool hasFocus() const { return wstate.focus; }

  void setCursorShape(CursorShape cs);
  CursorShape cursorShape() const { return wstate.cursor; }

  void update();
  bool needToUpdate() const { return astate.needToUpdate; }

  bool isMouseOver() const { return wstate.moveOver; }
  const WidgetState& state() const { return wstate; }

 protected:
  virtual void paintEvent(PaintEvent& e);
  virtual void dispatchPaintEvent(PaintEvent& e);
  virtual void resizeEvent(SizeEvent& e);
  virtual void mouseDoubleClickEvent(MouseEvent& e);
  virtual void mouseDownEvent(MouseEvent& e);
  virtual void mouseUpEvent(MouseEvent& e);
  virtual void mouseMoveEvent(MouseEvent& e);
  virtual void mouseDragEvent(MouseEvent& e);
  virtual void mouseWheelEvent(MouseEvent& e);
  virtual void keyDownEvent(KeyEvent& e);
  virtual void keyRepeatEvent(KeyEvent& e);
  virtual void keyUpEvent(KeyEvent& e);
  virtual void mouseEnterEvent(MouseEvent& e);
  virtual void mouseLeaveEvent(MouseEvent& e);
  virtual void focusEvent(FocusEvent& e);
  virtual void closeEvent(CloseEvent& e);
  virtual void polishEvent(PolishEvent& e);

 private:
  struct Additive {
    Widget* focus         = nullptr;  // the child on the path to the focused widget
    std::uint16_t disable = 0;
    bool needToUpdate     = false;
  };

  Widget* ow = nullptr;
  Rect wrect{};
  Additive astate;
  WidgetState wstate;
  std::shared_ptr<Ref> selfRef;

  const std::shared_ptr<Ref>& selfReference();

  Widget* implTrieRoot();
  void implSetFocus(Widget* Additive::*link, bool WidgetState::*flag, bool value, const FocusEvent* event);
  void implExcFocus(Widget* prev, Widget* next, const FocusEvent& event);

  friend class EventDispatcher;
  friend struct WidgetTestAccess;
};

}  // namespace Vantor
