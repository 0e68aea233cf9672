#pragma once

#include <Vantor/system/systemapi.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/export.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Vantor {

class UiOverlay;

// Routes the events of the window backend to the widgets: it picks the receiver of every press,
// release, move, wheel turn, key and focus change, recognises double clicks, keeps the modifier
// state and tracks the widget under the pointer. Receivers are held weakly, so a handler may delete
// the very widget it runs in.
class VANTOR_API EventDispatcher {
 public:
  EventDispatcher();
  explicit EventDispatcher(Widget& root);

  void dispatchMouseDown(Widget& wnd, MouseEvent& e);
  void dispatchMouseUp(Widget& wnd, MouseEvent& e);
  void dispatchMouseMove(Widget& wnd, MouseEvent& e);
  void dispatchMouseWheel(Widget& wnd, MouseEvent& e);
  void dispatchKeyDown(Widget& wnd, KeyEvent& e, std::uint32_t scancode);
  void dispatchKeyUp(Widget& wnd, KeyEvent& e, std::uint32_t scancode);
  void dispatchResize(Widget& wnd, SizeEvent& e);
  void dispatchClose(Widget& wnd, CloseEvent& e);
  void dispatchFocus(Widget& wnd, FocusEvent& e);
  void dispatchRender(Window& wnd);
  void dispatchOverlayRender(Window& wnd, PaintEvent& e);

  void addOverlay(UiOverlay* ui);
  void takeOverlay(UiOverlay* ui);
  void dispatchDestroyWindow(SystemApi::Window* w);

 private:
  using RefPtr  = std::shared_ptr<Widget::Ref>;
  using WeakRef = std::weak_ptr<Widget::Ref>;

  struct Modify {
    bool ctrlL  = false;
    bool ctrlR  = false;
    bool altL   = false;
    bool altR   = false;
    bool shiftL = false;
    bool shiftR = false;
  };

  Widget* customRoot = nullptr;
  WeakRef mouseUp[Event::ButtonLast];
  WeakRef mouseLast;
  WeakRef mouseOver;
  WeakRef focusLast;
  std::vector<UiOverlay*> overlays;
  Event::MouseButton mouseLastBtn = Event::ButtonNone;
  std::uint64_t mouseLastTime     = 0;
  std::uint64_t mouseEvCount      = 0;
  Modify keyMod;
  std::unordered_map<std::uint32_t, WeakRef> keyUp;
  // The press of each key that is down, by number: a press whose key is let go while its handler
  // still runs (a modal dialog's loop) is not recorded as held afterwards.
  std::unordered_map<std::uint32_t, std::uint64_t> keyPress;
  std::uint64_t keyPresses = 0;
  void holdKey(std::uint32_t scancode, std::uint64_t press, const RefPtr& receiver);

  // The overlays that take part in a pass over wnd, newest first, held weakly: a handler may close
  // or delete any of them meanwhile.
  std::vector<WeakRef> boundOverlays(Widget& wnd);
  static UiOverlay* overlayOf(const WeakRef& w);

  RefPtr implDispatch(Widget& w, MouseEvent& e);
  RefPtr implDispatch(Widget& root, KeyEvent& e);
  RefPtr implDispatch(Widget& root, FocusEvent& e);
  void implMouseWheel(Widget& w, MouseEvent& e);
  bool implShortcut(Widget& w, KeyEvent& e);
  void implSetMouseOver(const RefPtr& r, const MouseEvent& e);
  void implExcMouseOver(Widget* w, Widget* old);
  void handleModKey(const KeyEvent& e);
  RefPtr lock(const WeakRef& w) const;

  Event::Modifier mkModifier() const;

  static bool isAlive(const RefPtr& r) { return r != nullptr && r->widget != nullptr; }
  static Point relativePos(const Widget& w, const MouseEvent& e);

  friend struct EventDispatcherTestAccess;
};

}  // namespace Vantor
