/*
 * Builds the event objects. Each class has one constructor that fills the const fields and sets
 * the type through setType, since a plain Event starts as NoEvent; the other overloads delegate to
 * it or, for PaintEvent, derive a child's event from its parent's.
 */
#include "event.h"

namespace Vantor {

Event::~Event() = default;

MouseEvent::MouseEvent(int mx, int my, MouseButton b, Modifier m, int delta, int mouseID, Type t)
    : x(mx), y(my), delta(delta), button(b), modifier(m), mouseID(mouseID) {
  setType(t);
}

MouseEvent::~MouseEvent() = default;

// Without a character code the code is 0; the overload below leaves the key at K_NoKey instead.
KeyEvent::KeyEvent(KeyType k, Modifier m, Type t) : KeyEvent(k, 0, m, t) {}

KeyEvent::KeyEvent(uint32_t code, Modifier m, Type t) : KeyEvent(K_NoKey, code, m, t) {}

KeyEvent::KeyEvent(KeyType k, uint32_t code, Modifier m, Type t) : key(k), code(code), modifier(m) {
  setType(t);
}

KeyEvent::~KeyEvent() = default;

SizeEvent::SizeEvent(int w, int h) : SizeEvent(uint32_t(w), uint32_t(h)) {}

SizeEvent::SizeEvent(uint32_t w, uint32_t h) : w(w), h(h) {
  setType(Resize);
}

SizeEvent::~SizeEvent() = default;

FocusEvent::FocusEvent(bool in, FocusReason reason) : in(in), reason(reason) {
  setType(Focus);
}

FocusEvent::~FocusEvent() = default;

CloseEvent::CloseEvent() {
  setType(Close);
}

CloseEvent::~CloseEvent() = default;

PolishEvent::PolishEvent() {
  setType(Polish);
}

PolishEvent::~PolishEvent() = default;

PaintEvent::PaintEvent(PaintDevice& dev, TextureAtlas& ta, uint32_t w, uint32_t h)
    : dev(dev), ta(ta), outW(w), outH(h), dp(0, 0), vp(0, 0, int(w), int(h)) {
  setType(Paint);
}

PaintEvent::PaintEvent(PaintDevice& dev, TextureAtlas& ta, int32_t w, int32_t h)
    : PaintEvent(dev, ta, uint32_t(w), uint32_t(h)) {}

// Origins add up from parent to child: a parent at (10, 20) and a child at (5, 5) give (15, 25).
// The visible part is stored as passed, not clipped here.
PaintEvent::PaintEvent(PaintEvent& parent, int32_t dx, int32_t dy, int32_t x, int32_t y, int32_t w, int32_t h)
    : dev(parent.dev),
      ta(parent.ta),
      outW(parent.outW),
      outH(parent.outH),
      dp(parent.dp + Point(dx, dy)),
      vp(x, y, w, h) {
  setType(Paint);
}

PaintEvent::~PaintEvent() = default;

}  // namespace Vantor
