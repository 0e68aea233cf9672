// The default looks: flat translucent grey-blue surfaces with a one-pixel dark frame, chevrons for
// arrows, a white-on-dark check mark.
#include "style.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/2d/pen.h>
#include <Vantor/ui/dialog.h>

#include <algorithm>

namespace Vantor {
namespace {

const Color frameColor(0.25f, 0.25f, 0.25f, 1);
const Color surfaceColor(0.8f, 0.8f, 0.85f, 0.75f);
const Color pressedColor(0.4f, 0.4f, 0.45f, 0.75f);
const Color hoverColor(0.5f, 0.5f, 0.55f, 0.75f);
const Color arrowColor(0.1f, 0.1f, 0.15f, 1);

Pen pen(const Color& c) {
  return Pen(c, Painter::Alpha, 1.f);
}

// The last line runs to h, one pixel past the others: the lines end on their last pixel, and the
// right edge would otherwise miss the bottom-right corner.
void frame(Painter& p, int w, int h) {
  p.setPen(pen(frameColor));
  p.drawLine(0, 0, w - 1, 0);
  p.drawLine(0, h - 1, w - 1, h - 1);
  p.drawLine(0, 0, 0, h - 1);
  p.drawLine(w - 1, 0, w - 1, h);
}

// Tool buttons show a surface only under the pointer and flat buttons only while pressed. A value
// outside the listed cases reaches the last return and gets a surface.
bool hasSurface(const WidgetState& st) {
  switch (st.button) {
    case WidgetState::T_PushButton:
    case WidgetState::T_CheckableButton:
      return true;
    case WidgetState::T_ToolButton:
      return st.moveOver;
    case WidgetState::T_FlatButton:
      return st.pressed;
  }
  return true;
}

// Draws two strokes that meet at the tip; the quarter offsets centre the shape along its
// direction. For an up arrow in a 24 by 24 box, cx and cy are 12, hw and hh 10, qw and qh 5, so
// the strokes run from (2, 17) to (12, 7) and on to (22, 17).
void chevron(Painter& p, Style::Element e, int w, int h) {
  const int cx = w / 2, cy = h / 2;
  const int hw = (w - 4) / 2, hh = (h - 4) / 2;
  const int qw = (w - 4) / 4, qh = (h - 4) / 4;
  p.setPen(pen(arrowColor));
  switch (e) {
    case Style::E_ArrowUp:
      p.drawLine(cx - hw, cy - qh + hh, cx, cy - qh);
      p.drawLine(cx, cy - qh, cx + hw, cy - qh + hh);
      break;
    case Style::E_ArrowDown:
      p.drawLine(cx - hw, cy + qh - hh, cx, cy + qh);
      p.drawLine(cx, cy + qh, cx + hw, cy + qh - hh);
      break;
    case Style::E_ArrowLeft:
      p.drawLine(cx - qw + hw, cy - hh, cx - qw, cy);
      p.drawLine(cx - qw, cy, cx - qw + hw, cy + hh);
      break;
    case Style::E_ArrowRight:
      p.drawLine(cx + qw - hw, cy - hh, cx + qw, cy);
      p.drawLine(cx + qw, cy, cx + qw - hw, cy + hh);
      break;
    default:
      break;
  }
}

bool isArrow(Style::Element e) {
  return e == Style::E_ArrowUp || e == Style::E_ArrowDown || e == Style::E_ArrowLeft ||
         e == Style::E_ArrowRight;
}

}  // namespace

void Style::draw(Painter&, Widget*, Element, const WidgetState&, const Rect&, const Extra&) const {}

// The frame is drawn from the origin, so the painter is shifted to r and shifted back at the end.
// Brush and pen are left changed.
void Style::draw(Painter& p, Panel*, Element, const WidgetState&, const Rect& r, const Extra&) const {
  p.translate(r.x, r.y);
  p.setBrush(Brush(surfaceColor, Painter::Alpha));
  p.drawRect(0, 0, r.w, r.h);
  frame(p, r.w, r.h);
  p.translate(-r.x, -r.y);
}

void Style::draw(Painter& p, Dialog* w, Element e, const WidgetState& st, const Rect& r,
                 const Extra& extra) const {
  // The cast selects the panel overload; passing w as it is would call this same function without
  // end.
  draw(p, static_cast<Panel*>(w), e, st, r, extra);
}

void Style::draw(Painter& p, Button*, Element e, const WidgetState& st, const Rect& r, const Extra&) const {
  // Saved before anything is set, so the caller gets its brush and pen back whichever branches run
  // below.
  const Brush savedBrush = p.brush();
  const Pen savedPen     = p.pen();
  p.translate(r.x, r.y);
  if (e != E_MenuItemBackground) {
    if (hasSurface(st)) {
      // Pressed or checked, partially checked included, wins over hover.
      const Color& c = st.pressed || st.checked != WidgetState::Unchecked ? pressedColor
                       : st.moveOver                                      ? hoverColor
                                                                          : surfaceColor;
      p.setBrush(Brush(c, Painter::Alpha));
      p.drawRect(0, 0, r.w, r.h);
      frame(p, r.w, r.h);
    }
    // Drawn after the surface so that it lies on top, and drawn even when the button has no
    // surface.
    if (isArrow(e)) chevron(p, e, r.w, r.h);
  }
  p.translate(-r.x, -r.y);
  p.setBrush(savedBrush);
  p.setPen(savedPen);
}

void Style::draw(Painter& p, CheckBox*, Element, const WidgetState& st, const Rect& r, const Extra&) const {
  const int s = std::min(r.w, r.h);
  p.translate(r.x, r.y);
  p.setPen(pen(frameColor));
  p.drawLine(0, 0, s - 1, 0);
  p.drawLine(0, s - 1, s - 1, s - 1);
  p.drawLine(0, 0, 0, s - 1);
  p.drawLine(s - 1, 0, s - 1, s);

  // The outline stays at the top; the mark is centred in the height.
  p.setPen(pen(Color(1, 1, 1, 1)));
  // For a rect of 20 by 30, s is 20 and the mark starts at y0 = 5.
  const int y0 = (r.h - s) / 2;
  if (st.checked == WidgetState::Checked) {
    // Pressing draws the cross in by two pixels at each end.
    if (st.pressed) {
      p.drawLine(2, y0 + 2, s - 2, y0 + s - 2);
      p.drawLine(s - 2, y0 + 2, 2, y0 + s - 2);
    } else {
      p.drawLine(0, y0, s, y0 + s);
      p.drawLine(s, y0, 0, y0 + s);
    }
  } else if (st.checked == WidgetState::PartiallyChecked) {
    // Pressing enlarges the inner square instead: with s = 20 it spans 4 to 16 at rest and 2 to 18
    // while pressed.
    const int d = st.pressed ? 2 : 4;
    p.drawLine(d, y0 + d, s - d, y0 + d);
    p.drawLine(d, y0 + s - d, s - d, y0 + s - d);
    p.drawLine(d, y0 + d, d, y0 + s - d);
    p.drawLine(s - d, y0 + d, s - d, y0 + s - d);
  }
  p.translate(-r.x, -r.y);
}

void Style::draw(Painter&, Label*, Element, const WidgetState&, const Rect&, const Extra&) const {}

void Style::draw(Painter&, ComboBox*, Element, const WidgetState&, const Rect&, const Extra&) const {}

// Dims the whole overlay rect, the dialog's own area included, then outlines the dialog one pixel
// outside its edges. For a dialog at (10, 10) of 100 by 50, the lines lie at y = 9 and y = 60 and
// at x = 9 and x = 110.
void Style::draw(Painter& p, Dialog*, UiOverlay*, Element, const WidgetState&, const Rect& r, const Extra&,
                 const Rect& overlayRect) const {
  p.setBrush(Brush(Color(0, 0, 0, 0.5f), Painter::Alpha));
  p.drawRect(overlayRect);
  p.setPen(pen(Color(0, 0, 0, 1)));
  p.drawLine(r.x - 1, r.y - 1, r.x + r.w + 1, r.y - 1);
  p.drawLine(r.x - 1, r.y + r.h, r.x + r.w + 1, r.y + r.h);
  p.drawLine(r.x - 1, r.y, r.x - 1, r.y + r.h);
  p.drawLine(r.x + r.w, r.y, r.x + r.w, r.y + r.h);
}

void Style::draw(Painter&, AbstractTextInput*, Element, const WidgetState&, const Rect&, const Extra&) const {
}

void Style::draw(Painter& p, ScrollBar*, Element e, const WidgetState& st, const Rect& r,
                 const Extra& extra) const {
  // The background is left undrawn, so only the arrows and thumbs appear.
  if (e == E_Background) return;
  // The null pointer only selects the button overload, which does not read it. A derived style
  // that overrides the button drawing also receives null here and must not dereference it.
  draw(p, static_cast<Button*>(nullptr), e, st, r, extra);
}

}  // namespace Vantor
