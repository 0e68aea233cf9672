#include "painter.h"

#include <Vantor/system/application.h>
#include <Vantor/ui/event.h>

#include <algorithm>

namespace Vantor {

Painter::Painter(PaintEvent& e, Mode m) : dev(e.device()), ta(e.ta) {
  const Font& appFont = Application::font();
  s.fnt               = appFont.isEmpty() ? Application::defaultFont() : appFont;

  const Point origin = e.orign();
  const Rect vp      = e.viewPort();
  s.tr.mat           = Transform(1, 0, 0, 0, 1, 0, float(origin.x), float(origin.y), 1);
  s.tr.invW          = 2.f / float(e.w());
  s.tr.invH          = 2.f / float(e.h());

  const int x0 = origin.x + vp.x, x1 = origin.x + vp.x + vp.w;
  const int y0 = origin.y + vp.y, y1 = origin.y + vp.y + vp.h;
  s.scRect =
      ScissorRect{origin.x, origin.y, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};

  pt.r = pt.g = pt.b = pt.a = 1.f;
  dev.beginPaint(m == Clear, e.w(), e.h());
}

Painter::~Painter() {
  dev.endPaint();
}

Rect Painter::scissor() const {
  const ScissorRect& sc = s.scRect;
  return Rect{sc.x - sc.ox, sc.y - sc.oy, sc.x1 - sc.x, sc.y1 - sc.y};
}

}  // namespace Vantor
