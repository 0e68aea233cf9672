/*
 * Maps an integer value within a range to a thumb on a track, and mouse input back to values.
 * geometry computes the track and thumb spans that drawing, hit testing and dragging share. A
 * press is classified once by elementAt, makes one step immediately and starts a timer that
 * repeats processPress until release, while a drag derives the value from the thumb position.
 * Value changes all pass through setValue64, which clamps them and signals only real changes.
 */
#include "scrollbar.h"

#include <Vantor/2d/painter.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Vantor {

ScrollBar::ScrollBar(Orientation ori) {
  timer.timeout.bind(this, &ScrollBar::processPress);
  applyOrientation(ori);
  const int side = style().metrics().scrollbarSize;
  setSizeHint(Size(side, side));
}

ScrollBar::~ScrollBar() = default;

void ScrollBar::applyOrientation(Orientation ori) {
  setLayout(ori);
  if (ori == Vertical)
    setSizePolicy(Fixed, Preferred);
  else
    setSizePolicy(Preferred, Fixed);
  orient = ori;
}

void ScrollBar::setOrientation(Orientation ori) {
  if (ori == orient) return;
  applyOrientation(ori);
  onOrientationChanged(ori);
  update();
}

void ScrollBar::setRange(int min, int max) {
  // Swapped bounds are accepted. The steps are derived from the span, so own steps must be set
  // after the range: 0 to 500 gives 5 and 20, 0 to 50 gives 1 and 5.
  rmin                 = std::min(min, max);
  rmax                 = std::max(min, max);
  const std::int64_t d = range();
  if (d >= 1000) {
    mSmallStep = 10;
    mLargeStep = 20;
  } else if (d >= 200) {
    mSmallStep = int(d / 100);
    mLargeStep = 20;
  } else if (d >= 20) {
    mSmallStep = 1;
    mLargeStep = int(d / 10);
  } else {
    mSmallStep = 1;
    mLargeStep = 1;
  }
  // Pulls the current value into the new range and signals if that changes it.
  setValue(mValue);
}

void ScrollBar::setValue(int v) {
  setValue64(v);
}

void ScrollBar::setValue64(std::int64_t v) {
  // Taking 64 bits lets callers add a step to a value near the int limits without overflow; after
  // clamping to the int bounds the result fits again.
  const int c = int(std::clamp<std::int64_t>(v, rmin, rmax));
  if (c == mValue) return;
  // Stored before the signal, so a handler that asks for the value gets the new one.
  mValue = c;
  onValueChanged(c);
  update();
}

void ScrollBar::setSmallStep(int s) {
  // A negative step would reverse the arrow, so it becomes 0, which leaves the arrow without
  // effect.
  mSmallStep = std::max(s, 0);
}

void ScrollBar::setLargeStep(int s) {
  mLargeStep = std::max(s, 0);
}

void ScrollBar::setCentralButtonSize(int s) {
  cenBtnSize = std::max(s, style().metrics().scrollButtonSize);
  update();
}

int ScrollBar::centralAreaSize() const {
  int s, len, ts, tl;
  geometry(s, len, ts, tl);
  return len;
}

void ScrollBar::hideArrowButtons() {
  eltMask = Elements(eltMask & ~(Elt_Inc | Elt_Dec));
  update();
}

void ScrollBar::showArrawButtons() {
  eltMask = Elements(eltMask | Elt_Inc | Elt_Dec);
  update();
}

ScrollBar::Elements ScrollBar::visibleElements() const {
  const auto st = std::uint8_t(style().visibleElements());
  int e         = Elt_None;
  if (orient == Vertical) {
    if (st & Style::E_ArrowUp) e |= Elt_Dec;
    if (st & Style::E_ArrowDown) e |= Elt_Inc;
  } else {
    if (st & Style::E_ArrowLeft) e |= Elt_Dec;
    if (st & Style::E_ArrowRight) e |= Elt_Inc;
  }
  if (st & Style::E_CentralButton) e |= Elt_Cen;
  // An element shows only if both the style and eltMask allow it, so showing the arrows again
  // cannot add one the style leaves out.
  return Elements(e & eltMask);
}

void ScrollBar::geometry(int& spaceStart, int& spaceLen, int& thumbStart, int& thumbLen) const {
  const Elements vis = visibleElements();
  const int t        = orient == Horizontal ? h() : w();
  const int len      = orient == Horizontal ? w() : h();
  // Arrows are squares of the bar's thickness t. Counting at least 2 * t of length leaves room for
  // both and keeps spaceLen from going negative on a very short bar.
  const int L        = std::max(len, 2 * t);
  spaceStart = spaceLen = thumbStart = thumbLen = 0;
  // Without a central button all four results stay 0, and so does centralAreaSize.
  if (!(vis & Elt_Cen)) return;
  spaceStart = (vis & Elt_Dec) ? t : 0;
  spaceLen   = L - ((vis & Elt_Inc) ? t : 0) - ((vis & Elt_Dec) ? t : 0);
  thumbLen   = std::min(cenBtnSize, spaceLen);
  thumbStart = spaceStart;
  // An empty range has no proportion: its thumb stays at the start of the track.
  if (rmax > rmin) {
    const float f = float(std::int64_t(mValue) - rmin) / float(range());
    // The value's share of the range is applied to the free track. A vertical bar of 20 by 200
    // with both arrows has a track of 160 from 20; a thumb of 40 at value 50 of 0 to 100 starts at
    // 20 + 0.5 * 120 = 80.
    thumbStart += int(f * float(spaceLen - thumbLen));
  }
}

Rect ScrollBar::alongRect(int start, int len) const {
  const int t = orient == Horizontal ? h() : w();
  return orient == Horizontal ? Rect(start, 0, len, t) : Rect(0, start, t, len);
}

Rect ScrollBar::elementRect(Elements e) const {
  const Elements vis = visibleElements();
  const int t        = orient == Horizontal ? h() : w();
  const int L        = std::max(orient == Horizontal ? w() : h(), 2 * t);
  int ss, sl, ts, tl;
  geometry(ss, sl, ts, tl);
  switch (e) {
    case Elt_Dec:
      return (vis & Elt_Dec) ? alongRect(0, t) : Rect();
    case Elt_Inc:
      // Placed from L as geometry does, not from the widget's real length, so the arrow and the
      // end of the track meet on a short bar too.
      return (vis & Elt_Inc) ? alongRect(L - t, t) : Rect();
    case Elt_Space:
      return (vis & Elt_Cen) ? alongRect(ss, sl) : Rect();
    case Elt_Cen:
      return (vis & Elt_Cen) ? alongRect(ts, tl) : Rect();
    default:
      return Rect();
  }
}

ScrollBar::Elements ScrollBar::elementAt(const Point& p) const {
  const Elements vis = visibleElements();
  auto inside        = [&](Elements e) {
    if (!(vis & e)) return false;
    const Rect r = elementRect(e);
    // Both edges count as inside, so neighbouring elements share a border line; the order of the
    // tests below decides there, arrows before the thumb.
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
  };
  if (inside(Elt_Inc)) return Elt_Inc;
  if (inside(Elt_Dec)) return Elt_Dec;
  if (inside(Elt_Cen)) return Elt_Cen;
  int ss, sl, ts, tl;
  geometry(ss, sl, ts, tl);
  const int a = along(p);
  // What is left is the track: before the thumb means a large step down, behind it a large step
  // up.
  if (a < ts) return Elt_DecL;
  if (a > ts + tl) return Elt_IncL;
  return Elt_None;
}

void ScrollBar::processPress() {
  // Runs for the press itself and for each timer tick. pressed is not looked up again in between,
  // so the direction holds until release; a held thumb falls to the default and moves by dragging
  // alone.
  switch (pressed) {
    case Elt_Inc:
      setValue64(std::int64_t(mValue) + mSmallStep);
      break;
    case Elt_Dec:
      setValue64(std::int64_t(mValue) - mSmallStep);
      break;
    case Elt_IncL:
      setValue64(std::int64_t(mValue) + mLargeStep);
      break;
    case Elt_DecL:
      setValue64(std::int64_t(mValue) - mLargeStep);
      break;
    default:
      break;
  }
}

void ScrollBar::paintEvent(PaintEvent& e) {
  const Style& s = style();
  {
    Painter p(e, Painter::Preserve);
    s.draw(p, this, Style::E_Background, state(), Rect(0, 0, w(), h()), Style::Extra(*this));
  }
  const Elements vis = visibleElements();
  struct Part {
    Elements elt;
    Style::Element vertical, horizontal;
  };
  const Part parts[] = {{Elt_Inc, Style::E_ArrowDown, Style::E_ArrowRight},
                        {Elt_Dec, Style::E_ArrowUp, Style::E_ArrowLeft},
                        {Elt_Cen, Style::E_CentralButton, Style::E_CentralButton}};
  for (const Part& part : parts) {
    if (!(vis & part.elt)) continue;
    Painter p(e, Painter::Preserve);
    WidgetState st = state();
    // Highlights just the part that is held; a press on the bare track matches none of the three.
    st.pressed     = pressed == part.elt;
    s.draw(p, this, orient == Vertical ? part.vertical : part.horizontal, st, elementRect(part.elt),
           Style::Extra(*this));
  }
}

void ScrollBar::resizeEvent(SizeEvent&) {
  update();
}

void ScrollBar::mouseDownEvent(MouseEvent& e) {
  const Rect thumb = elementRect(Elt_Cen);
  // The offset from the mouse to the thumb's origin, taken before processPress can move the thumb.
  // Dragging adds it back, so the thumb does not jump to the mouse.
  mpos             = Point(thumb.x - e.x, thumb.y - e.y);
  pressed          = elementAt(e.pos());
  processPress();
  update();
  timer.start(50);
}

void ScrollBar::mouseDragEvent(MouseEvent& e) {
  if (pressed != Elt_Cen) return;
  int ss, sl, ts, tl;
  geometry(ss, sl, ts, tl);
  // A thumb that fills the track has nowhere to go, and the division below would be by zero.
  if (tl >= sl) return;
  const int p   = std::clamp(along(e.pos()) + along(mpos), ss, ss + sl - tl);
  // Inverse of the mapping in geometry. With the track of 160 from 20 and a thumb of 40, a press
  // at 95 on a thumb at 80 stores -15; dragging to 125 gives p = 110, f = 90 / 120 = 0.75 and the
  // value 75 of 0 to 100.
  const float f = float(p - ss) / float(sl - tl);
  setValue64(std::int64_t(rmin) + std::int64_t(f * float(range())));
}

void ScrollBar::mouseUpEvent(MouseEvent&) {
  pressed = Elt_None;
  timer.stop();
  update();
}

void ScrollBar::mouseWheelEvent(MouseEvent& e) {
  if (!isEnabled()) return;
  // Only the sign of delta counts: a positive one lowers the value by one large step, whatever its
  // size.
  if (e.delta > 0)
    setValue64(std::int64_t(mValue) - mLargeStep);
  else if (e.delta < 0)
    setValue64(std::int64_t(mValue) + mLargeStep);
}

void ScrollBar::polishEvent(PolishEvent&) {
  // Reads the thickness again, because the style in force now may differ from the one the
  // constructor asked.
  const int side = style().metrics().scrollbarSize;
  setSizeHint(Size(side, side));
}

}  // namespace Vantor
