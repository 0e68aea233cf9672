#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/margin.h>
#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/layout.h>
#include <Vantor/ui/sizepolicy.h>
#include <Vantor/ui/widgetstate.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Vantor {

class Style;
class Shortcut;
class EventDispatcher;
class UiOverlay;

enum FocusPolicy : std::uint8_t {
  NoFocus     = 0,
  TabFocus    = 1,
  ClickFocus  = 2,
  StrongFocus = 3,
  WheelFocus  = 7,
};

// A node of the user-interface tree: it owns its children, carries its geometry, size wishes,
// margins and spacing, places its children through its layout, and receives input and paint events
// through virtual handlers.
class VANTOR_API Widget {
 public:
  // The widget's shared self reference: the dispatcher holds it weakly, so it notices a deleted
  // receiver instead of touching it. A widget clears `widget` when it dies; a reference marked by
  // deleteLater deletes its widget when the last holder lets go.
  struct VANTOR_API Ref {
    explicit Ref(Widget* w) : widget(w) {}
    Ref(const Ref&)            = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref();
    Widget* widget       = nullptr;
    bool deleteLaterHint = false;
  };

  // A cursor over one widget's children that stays valid while handlers change the tree: a removed
  // child is neither visited twice nor skips the next one, and when the owner dies the iteration
  // finishes over the former children and deletes those still alive at its end.
  class VANTOR_API Iterator {
   public:
    explicit Iterator(Widget* owner);
    Iterator(const Iterator&)            = delete;
    Iterator& operator=(const Iterator&) = delete;
    ~Iterator();

    bool hasNext() const;
    bool hasPrev() const;
    void next();
    void prev();
    void moveToEnd();
    Widget* get();
    // The child last returned by get(); null once it left the tree.
    Widget* getLast() { return getPtr; }
    // The owner, or null once it was destroyed during the iteration.
    Widget* ownerWidget() const { return owner; }

    void onDelete();
    void onDelete(std::size_t index, Widget* w);

   private:
    std::size_t id              = 0;
    Widget* owner               = nullptr;
    std::vector<Widget*>* nodes = nullptr;
    std::vector<Widget*> deleteLater;
    Widget* getPtr = nullptr;
    // The adopted children's self references: a handler may still delete one of them.
    std::vector<std::shared_ptr<Ref>> adopted;
    // An iteration over the same children that was running when this one started: it is told of
    // removals too, and gets the slot back when this one ends.
    Iterator* outer = nullptr;

    std::size_t size() const;
  };

  Widget();
  Widget(const Widget&)            = delete;
  Widget& operator=(const Widget&) = delete;
  virtual ~Widget();

  template <class T>
  T& addWidget(T* w) {
    implAddWidget(w, wx.size());
    return *w;
  }
  Widget* takeWidget(Widget* w);
  void removeAllWidgets();
  // Deletes the widget at once when no event dispatch holds it, else when that dispatch ends.
  void deleteLater();

  std::size_t widgetsCount() const { return wx.size(); }
  Widget& widget(std::size_t i) { return *wx[i]; }
  const Widget& widget(std::size_t i) const { return *wx[i]; }

  Widget* owner() { return ow; }
  const Widget* owner() const { return ow; }

  void setLayout(Orientation ori);
  void setLayout(Layout* l);
  const Layout& layout() const { return *lay; }
  void applyLayout();

  Point pos() const { return Point{wrect.x, wrect.y}; }
  Rect rect() const { return wrect; }
  Size size() const { return Size{wrect.w, wrect.h}; }
  int x() const { return wrect.x; }
  int y() const { return wrect.y; }
  int w() const { return wrect.w; }
  int h() const { return wrect.h; }
  Size sizeHint() const { return szHint; }

  void setPosition(int x, int y);
  void setPosition(const Point& p);
  void setGeometry(const Rect& r);
  void setGeometry(int x, int y, int w, int h);
  void resize(const Size& s);
  void resize(int w, int h);

  void setSizePolicy(SizePolicyType t);
  void setSizePolicy(SizePolicyType h, SizePolicyType v);
  void setSizePolicy(const SizePolicy& sp);
  const SizePolicy& sizePolicy() const { return szPolicy; }

  void setMinimumSize(const Size& s);
  void setMinimumSize(int w, int h);
  void setMaximumSize(const Size& s);
  void setMaximumSize(int w, int h);
  Size minSize() const { return szPolicy.minSize; }
  Size maxSize() const { return szPolicy.maxSize; }

  void setMargins(const Margin& m);
  const Margin& margins() const { return marg; }
  void setSpacing(int s);
  int spacing() const { return spa; }

  // (left, top, width - left - right, height - top - bottom) in the widget's own coordinates.
  Rect clientRect() const;
  // The point in the coordinates of the tree's root (the root's own position is not added).
  Point mapToRoot(const Point& p) const;
  // The point with the root's position added as well.
  Point mapToGlobal(const Point& p) const;

  void setEnabled(bool e);
  bool isEnabled() const { return astate.disable == 0; }
  // False when the widget or an owner up to and including a is disabled itself.
  bool isEnabledTo(const Widget* a) const;

  void setVisible(bool v);
  bool isVisible() const { return wstate.visible; }

  void setFocus(bool f);
  bool hasFocus() const { return wstate.focus; }
  void setFocusPolicy(FocusPolicy f) { fcPolicy = f; }
  FocusPolicy focusPolicy() const { return fcPolicy; }

  void setCursorShape(CursorShape cs);
  CursorShape cursorShape() const { return wstate.cursor; }

  void update();
  bool needToUpdate() const { return astate.needToUpdate; }

  bool isMouseOver() const { return wstate.moveOver; }
  const WidgetState& state() const { return wstate; }

  void setStyle(const Style* s);
  const Style& style() const;

 protected:
  // Inserts w at index at (the child count appends); the widget takes ownership.
  void implAddWidget(Widget* w, std::size_t at);

  void setSizeHint(const Size& s);
  void setSizeHint(int w, int h);
  void setSizeHint(const Size& s, const Margin& m);
  void setWidgetState(const WidgetState& s) { wstate = s; }

  void paintNested(PaintEvent& e);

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
    std::uint16_t disable = 0;        // own and owners' disabled flags
    bool needToUpdate     = false;
  };

  Widget* ow = nullptr;
  std::vector<Widget*> wx;
  Rect wrect{};
  Size szHint{};
  SizePolicy szPolicy;
  FocusPolicy fcPolicy = NoFocus;
  Margin marg;
  int spa            = 2;
  Iterator* iterator = nullptr;
  Additive astate;
  WidgetState wstate;
  static std::recursive_mutex syncSCuts;
  std::vector<Shortcut*> sCuts;
  std::shared_ptr<Ref> selfRef;
  // The reference handed over by deleteLater: still cleared when the widget is deleted directly.
  std::weak_ptr<Ref> laterRef;
  Layout* lay = nullptr;
  alignas(LinearLayout) unsigned char layBuf[sizeof(LinearLayout)];
  const Style* stl = nullptr;

  void setOwner(Widget* w);
  void checkNotOwner(const Widget* w) const;
  // One reference for the widget's whole life: after deleteLater it is the handed-over one.
  std::shared_ptr<Ref> selfReference();
  void freeLayout();

  Widget* implTrieRoot();
  static void implDisableSum(Widget* w, int diff);

  void implSetFocus(bool value, Event::FocusReason reason);
  void implSetFocus(Widget* Additive::*link, bool WidgetState::*flag, bool value, const FocusEvent* event);
  static void implExcFocus(Widget* prev, Widget* next, const FocusEvent& event);
  static void implClearFocus(Widget* w, Widget* Additive::*link, bool WidgetState::*flag);
  void implAttachFocus();

  void dispatchPolishEvent(PolishEvent& e);

  void implRegisterSCut(Shortcut* s);
  void implUnregisterSCut(Shortcut* s);

  friend class Layout;
  friend class LinearLayout;
  friend class EventDispatcher;
  friend class Shortcut;
  friend class UiOverlay;
  friend class Window;
  friend struct WidgetTestAccess;
};

}  // namespace Vantor
