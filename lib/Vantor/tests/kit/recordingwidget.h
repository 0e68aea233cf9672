/*
 * Wraps a widget class so that its event handlers leave a log of what they were given. A handler
 * copies the fields of its event into a HandlerCall and passes it to record(), which stores it and
 * then runs onCall. The mouse handlers share mouse() and the key handlers share keyEv(), so one
 * switch governs each group. RecordingWindow adds a frame counter and forwards some calls to its
 * base.
 */
#pragma once

#include <Vantor/2d/vectorimage.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/widget.h>
#include <Vantor/ui/window.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vantor_kit {

// One handler call with the fields of its event.
struct HandlerCall {
  // Fields that a handler does not fill keep their defaults, so a 0 may also mean that the event
  // had no such value.
  std::string handler;
  Vantor::Event::Type type          = Vantor::Event::NoEvent;
  int x                             = 0;
  int y                             = 0;
  int delta                         = 0;
  Vantor::Event::MouseButton button = Vantor::Event::ButtonNone;
  int modifier                      = 0;
  Vantor::Event::KeyType key        = Vantor::Event::K_NoKey;
  std::uint32_t code                = 0;
  bool in                           = false;
  std::uint32_t w = 0, h = 0;
  Vantor::Rect viewport{};  // of a paint call; x and y then hold the paint origin
  Vantor::Event::FocusReason reason = Vantor::Event::UnknownReason;
};

// A widget (or window) that writes down each handler call and accepts or ignores by its switches.
template <class Base>
class Recording : public Base {
 public:
  template <class... Args>
  explicit Recording(Args&&... args) : Base(std::forward<Args>(args)...) {}

  std::vector<HandlerCall> calls;
  bool acceptMouse = true;
  bool acceptKeys  = true;
  // Off, unlike the other switches: a close request is recorded but ignored until a test turns
  // this on.
  bool acceptClose = false;
  // Runs inside the handler, after recording (e.g. to delete a widget or nest a dispatch).
  std::function<void(const HandlerCall&)> onCall;

  // Returns copies, which stay valid when later events make calls grow.
  std::vector<HandlerCall> callsOf(const std::string& handler) const {
    std::vector<HandlerCall> r;
    for (const auto& c : calls)
      if (c.handler == handler) r.push_back(c);
    return r;
  }

 protected:
  void paintEvent(Vantor::PaintEvent& e) override {
    HandlerCall c{"paint", e.type(), e.orign().x, e.orign().y};
    c.viewport = e.viewPort();
    // Paint is the one handler here that also runs that of Base; the others replace it.
    Base::paintEvent(e);
    record(c);  // last: the action may delete the widget
  }
  void polishEvent(Vantor::PolishEvent& e) override { record(HandlerCall{"polish", e.type()}); }
  void resizeEvent(Vantor::SizeEvent& e) override {
    HandlerCall c{"resize", e.type()};
    c.w = e.w;
    c.h = e.h;
    record(c);
  }
  void mouseDoubleClickEvent(Vantor::MouseEvent& e) override { mouse("doubleClick", e); }
  void mouseDownEvent(Vantor::MouseEvent& e) override { mouse("mouseDown", e); }
  void mouseUpEvent(Vantor::MouseEvent& e) override { mouse("mouseUp", e); }
  void mouseMoveEvent(Vantor::MouseEvent& e) override { mouse("mouseMove", e); }
  void mouseDragEvent(Vantor::MouseEvent& e) override { mouse("mouseDrag", e); }
  void mouseWheelEvent(Vantor::MouseEvent& e) override { mouse("mouseWheel", e); }
  void mouseEnterEvent(Vantor::MouseEvent& e) override { mouse("mouseEnter", e); }
  void mouseLeaveEvent(Vantor::MouseEvent& e) override { mouse("mouseLeave", e); }
  void keyDownEvent(Vantor::KeyEvent& e) override { keyEv("keyDown", e); }
  void keyRepeatEvent(Vantor::KeyEvent& e) override { keyEv("keyRepeat", e); }
  void keyUpEvent(Vantor::KeyEvent& e) override { keyEv("keyUp", e); }
  void focusEvent(Vantor::FocusEvent& e) override {
    HandlerCall c{"focus", e.type()};
    c.in     = e.in;
    c.reason = e.reason;
    record(c);
  }
  void closeEvent(Vantor::CloseEvent& e) override {
    // The event gets its answer before record(), because after it this object and its switches may
    // be gone.
    if (acceptClose)
      e.accept();
    else
      e.ignore();
    record(HandlerCall{"close", e.type()});
  }

 private:
  void mouse(const char* name, Vantor::MouseEvent& e) {
    if (acceptMouse)
      e.accept();
    else
      e.ignore();
    // Filled by position, in the order of the HandlerCall fields; a change of order there has to
    // be followed here.
    HandlerCall c{name, e.type(), e.x, e.y, e.delta, e.button, int(e.modifier)};
    record(c);
  }
  void keyEv(const char* name, Vantor::KeyEvent& e) {
    if (acceptKeys)
      e.accept();
    else
      e.ignore();
    HandlerCall c{name, e.type()};
    c.modifier = int(e.modifier);
    c.key      = e.key;
    c.code     = e.code;
    record(c);
  }
  void record(const HandlerCall& c) {
    // Stored before the action runs, so a dispatch nested in onCall is logged after its outer
    // call. The action receives the caller's own record and not the element of calls, which a
    // nested call could move and a deletion would free.
    calls.push_back(c);
    if (onCall) onCall(c);
  }
};

using RecordingWidget = Recording<Vantor::Widget>;

// A window that also counts its frames and hands out what the tests need of its native window.
class RecordingWindow : public Recording<Vantor::Window> {
 public:
  RecordingWindow();
  explicit RecordingWindow(Vantor::SystemApi::ShowMode sm);

  int renders = 0;
  std::function<void()> onRender;

  Vantor::SystemApi::Window* nativeHandle() const { return hwnd(); }
  void paintInto(Vantor::VectorImage& surface, Vantor::TextureAtlas& ta) { dispatchPaintEvent(surface, ta); }
  void warpCursor(int x, int y) { setCursorPosition(x, y); }

 protected:
  // Does not call Window::render(): a frame is only counted and given to onRender.
  void render() override;
};

}  // namespace vantor_kit
