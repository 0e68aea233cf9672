#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>
#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

class PaintDevice;
class TextureAtlas;

// Base of the notifications that travel from the window backend to the widgets. Handlers take an
// event by accepting it; an event that no handler takes comes back ignored, so it starts accepted
// and the default handlers ignore it.
class VANTOR_API Event {
 public:
  enum Type : uint16_t {
    NoEvent    = 0,
    MouseDown  = 1,
    MouseUp    = 2,
    MouseMove  = 3,
    MouseDrag  = 4,
    MouseWheel = 5,
    MouseEnter = 6,
    MouseLeave = 7,
    KeyDown    = 8,
    KeyRepeat  = 9,
    KeyUp      = 10,
    Focus      = 11,
    Resize     = 12,
    Shortcut   = 13,
    Paint      = 14,
    Close      = 15,
    Polish     = 16,
    Gesture    = 17,
    Custom     = 512,
  };

  enum MouseButton : uint8_t {
    ButtonNone    = 0,
    ButtonLeft    = 1,
    ButtonRight   = 2,
    ButtonMid     = 3,
    ButtonBack    = 4,
    ButtonForward = 5,
    ButtonLast    = 6,
  };

  enum Modifier : uint8_t {
    M_NoModifier = 0,
    M_Shift      = 1,
    M_Alt        = 2,
    M_Ctrl       = 4,
    M_Command    = 8,
  };

  enum FocusReason : uint8_t {
    TabReason     = 0,
    ClickReason   = 1,
    WheelReason   = 2,
    UnknownReason = 3,
  };

  // The function, letter and digit keys are consecutive runs: translation adds an offset to the
  // first key of a run.
  enum KeyType : uint8_t {
    K_NoKey    = 0,
    K_ESCAPE   = 1,
    K_RControl = 2,
    K_LControl = 3,
    K_RCommand = 4,
    K_LCommand = 5,
    K_RShift   = 6,
    K_LShift   = 7,
    K_LAlt     = 8,
    K_RAlt     = 9,
    K_Left     = 10,
    K_Up       = 11,
    K_Right    = 12,
    K_Down     = 13,
    K_Back     = 14,
    K_Tab      = 15,
    K_Delete   = 16,
    K_Insert   = 17,
    K_Return   = 18,
    K_Home     = 19,
    K_End      = 20,
    K_Pause    = 21,
    K_Space    = 22,
    K_CapsLock = 23,

    K_F1 = 24,
    K_F2,
    K_F3,
    K_F4,
    K_F5,
    K_F6,
    K_F7,
    K_F8,
    K_F9,
    K_F10,
    K_F11,
    K_F12,
    K_F13,
    K_F14,
    K_F15,
    K_F16,
    K_F17,
    K_F18,
    K_F19,
    K_F20,
    K_F21,
    K_F22,
    K_F23,
    K_F24,

    K_A = 48,
    K_B,
    K_C,
    K_D,
    K_E,
    K_F,
    K_G,
    K_H,
    K_I,
    K_J,
    K_K,
    K_L,
    K_M,
    K_N,
    K_O,
    K_P,
    K_Q,
    K_R,
    K_S,
    K_T,
    K_U,
    K_V,
    K_W,
    K_X,
    K_Y,
    K_Z,

    K_0 = 74,
    K_1,
    K_2,
    K_3,
    K_4,
    K_5,
    K_6,
    K_7,
    K_8,
    K_9,

    K_Last = 84,
  };

  Event()                        = default;
  Event(const Event&)            = default;
  Event(Event&&)                 = default;
  Event& operator=(const Event&) = default;
  Event& operator=(Event&&)      = default;
  virtual ~Event();

  void accept() { accepted = true; }
  void ignore() { accepted = false; }
  bool isAccepted() const { return accepted; }
  Type type() const { return etype; }

 protected:
  void setType(Type t) { etype = t; }

 private:
  bool accepted = true;
  Type etype    = NoEvent;
};

class VANTOR_API MouseEvent : public Event {
 public:
  MouseEvent(int mx = 0, int my = 0, MouseButton b = ButtonNone, Modifier m = M_NoModifier, int delta = 0,
             int mouseID = 0, Type t = MouseMove);
  ~MouseEvent() override;

  Point pos() const { return Point(x, y); }

  const int x, y;
  const int delta;
  const MouseButton button;
  const Modifier modifier;
  const int mouseID;
};

class VANTOR_API KeyEvent : public Event {
 public:
  KeyEvent(KeyType k, Modifier m, Type t);
  KeyEvent(uint32_t code, Modifier m, Type t);
  KeyEvent(KeyType k, uint32_t code, Modifier m, Type t);
  ~KeyEvent() override;

  const KeyType key;
  const uint32_t code;
  const Modifier modifier;
};

class VANTOR_API SizeEvent : public Event {
 public:
  SizeEvent(int w, int h);
  SizeEvent(uint32_t w, uint32_t h);
  ~SizeEvent() override;

  Size size() const { return Size(int(w), int(h)); }

  const uint32_t w, h;
};

class VANTOR_API FocusEvent : public Event {
 public:
  FocusEvent(bool in, FocusReason reason);
  ~FocusEvent() override;

  const bool in;
  const FocusReason reason;
};

class VANTOR_API CloseEvent : public Event {
 public:
  CloseEvent();
  ~CloseEvent() override;
};

class VANTOR_API PolishEvent : public Event {
 public:
  PolishEvent();
  ~PolishEvent() override;
};

// What a widget paints into: the recording device, the atlas for glyphs and images, the size of
// the whole output, where the widget sits in it and which part of the widget is visible.
class VANTOR_API PaintEvent : public Event {
 public:
  PaintEvent(PaintDevice& dev, TextureAtlas& ta, uint32_t w, uint32_t h);
  PaintEvent(PaintDevice& dev, TextureAtlas& ta, int32_t w, int32_t h);
  // The event of a child widget at (dx, dy) inside the parent's widget, seeing (x, y, w, h) of itself.
  PaintEvent(PaintEvent& parent, int32_t dx, int32_t dy, int32_t x, int32_t y, int32_t w, int32_t h);
  ~PaintEvent() override;

  PaintDevice& device() { return dev; }
  uint32_t w() const { return outW; }
  uint32_t h() const { return outH; }
  const Point& orign() const { return dp; }
  const Rect& viewPort() const { return vp; }

  PaintDevice& dev;
  TextureAtlas& ta;
  const uint32_t outW, outH;
  const Point dp;
  const Rect vp;
};

}  // namespace Vantor
