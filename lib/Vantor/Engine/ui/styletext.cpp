// The default look of a control's text: its icon beside or instead of it, its cursor and selection.
#include "style.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/system/application.h>

#include <algorithm>

namespace Vantor {
namespace {

bool isZero(const Color& c) {
  return c.r() == 0.f && c.g() == 0.f && c.b() == 0.f && c.a() == 0.f;
}

}  // namespace

void Style::draw(Painter& p, const TextModel& text, TextElement e, const WidgetState& st, const Rect& r,
                 const Extra& extra) const {
  const Margin& m = extra.margin;

  // Text never runs into the side margins or out of the widget.
  const Rect saved = p.scissor();
  // Intersecting with the scissor already in effect keeps outer clipping intact. The max with 0
  // below turns a missing overlap into an empty area.
  const int x0 = std::max(saved.x, m.left), x1 = std::min(saved.x + saved.w, r.w - m.right);
  const int y0 = std::max(saved.y, 0), y1 = std::min(saved.y + saved.h, r.h);
  p.setScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));

  const Sprite& ico  = iconSprite(extra.icon, st, r);
  const bool hasIcon = ico.w() > 0 && ico.h() > 0;
  const int b        = std::min(r.w - m.left - m.right, r.h - m.top - m.bottom);
  // Keeps room for the check box's square. With r of 100 by 24, margins of 4 and spacing 6, b is
  // 16 and the title starts 22 past the left margin.
  const int boxRoom  = e == TE_CheckboxTitle && b > 0 ? b + extra.spacing : 0;
  int v              = boxRoom;
  if (hasIcon && e != TE_MenuText2) {
    const int tw = ico.w(), th = ico.h();
    p.setBrush(Brush(ico, Painter::Alpha));
    if (text.isEmpty()) {
      p.drawRect((r.w - tw) / 2, (r.h - th) / 2, tw, th);
    } else {
      p.drawRect(m.left, (r.h - th) / 2, tw, th);
      // Icon and square share the same room, so the wider one sets the indent.
      v = e == TE_CheckboxTitle ? std::max(tw, b) + extra.spacing : tw + extra.spacing;
    }
  }

  const int ascent = text.font().metrics().ascent;
  const Size ws    = text.wrapSize();
  int x = 0, y = 0;
  switch (e) {
    case TE_MenuText1:
      x = m.left + v;
      y = m.top + ascent;
      break;
    case TE_MenuText2:
      x = r.w - m.right - ws.w;
      y = m.top + ascent;
      break;
    case TE_TextEditContent:
    case TE_LineEditContent:
      x = m.left;
      y = m.top + ascent;
      break;
    default:
      // y is a baseline: one line with ws.h = 12 in a height of 32 gets 22, leaving 10 above and
      // below. Only a button title without an icon is centred across.
      y = (ws.h + r.h) / 2;
      x = e == TE_ButtonTitle && v == 0 ? m.left + (r.w - ws.w - m.left - m.right) / 2 : m.left + v;
      break;
  }

  // Equal ends mean a caret, shown in every second 500 ms phase while focused. Controls without a
  // selection pass a line that does not exist, which drawCursor rejects.
  if (extra.selectionStart == extra.selectionEnd) {
    if (st.focus && (Application::tickCount() / cursorFlashTime) % 2 == 1)
      text.drawCursor(p, x, y - ascent, extra.selectionStart);
  } else {
    text.drawCursor(p, x, y - ascent, extra.selectionStart, extra.selectionEnd);
  }

  const Color& colour = isZero(extra.fontColor) ? colors().text : extra.fontColor;
  text.paint(p, text.font(), colour, x, y);
  p.setScissor(saved);
}

}  // namespace Vantor
