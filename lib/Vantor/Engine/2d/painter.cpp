/*
 * Turns painter calls into clipped triangles and lines in normalised device coordinates. The
 * constructor opens the device's pass and the destructor closes it. Rectangles and lines are
 * mapped through the transform in s, cut to the scissor there and sent vertex by vertex through
 * implAddPoint; text becomes textured rectangles on the same path. The topology changes when
 * drawing switches between brush and pen, and state remembers which of them is active. The vertex
 * colour is kept in pt and follows the brush or pen applied last.
 */
#include "painter.h"

#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/utf8iterator.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vantor {
namespace {

// Tells whether a float converts to int without loss. The bound of 2^31 keeps the cast in drawRect
// defined, and NaN and infinities fail the first test.
bool isWhole(float v) {
  return std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 2147483648.f;
}

}  // namespace

Painter::Painter(PaintEvent& e, Mode m) : dev(e.device()), ta(e.ta) {
  const Font& appFont = Application::font();
  s.fnt               = appFont.isEmpty() ? Application::defaultFont() : appFont;

  const Point origin = e.orign();
  const Rect vp      = e.viewPort();
  s.tr.mat           = Transform(1, 0, 0, 0, 1, 0, float(origin.x), float(origin.y), 1);
  // A zero extent would divide by zero in the two factors below, so they become 0 and the flag
  // stops the drawing.
  noTarget           = e.w() == 0 || e.h() == 0;
  s.tr.invW          = e.w() == 0 ? 0.f : 2.f / float(e.w());
  s.tr.invH          = e.h() == 0 ? 0.f : 2.f / float(e.h());

  const int x0 = origin.x + vp.x, x1 = origin.x + vp.x + vp.w;
  const int y0 = origin.y + vp.y, y1 = origin.y + vp.y + vp.h;
  // Ordering the corners keeps x <= x1 and y <= y1 even for a viewport of negative extent; the
  // clipping code compares against them in that order.
  s.scRect =
      ScissorRect{origin.x, origin.y, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};

  pt.r = pt.g = pt.b = pt.a = 1.f;
  dev.beginPaint(m == Clear, e.w(), e.h());
}

Painter::~Painter() {
  // The pass lasts as long as the painter, so the painter must be destroyed before the device's
  // pass counts as finished.
  dev.endPaint();
}

void Painter::setScissor(int x, int y, int w, int h) {
  // The current transform plays no part here; only the paint origin is added. With ox 100, x 50
  // and w -20 the ends are 150 and 130, stored as 130 to 150.
  ScissorRect& sc = s.scRect;
  const int x0 = sc.ox + x, x1 = sc.ox + x + w;
  const int y0 = sc.oy + y, y1 = sc.oy + y + h;
  sc.x  = std::min(x0, x1);
  sc.x1 = std::max(x0, x1);
  sc.y  = std::min(y0, y1);
  sc.y1 = std::max(y0, y1);
}

void Painter::setScissor(const Rect& r) {
  setScissor(r.x, r.y, r.w, r.h);
}

// Unsigned extents select this overload, so the argument types decide whether the origin is added.
void Painter::setScissor(int x, int y, unsigned w, unsigned h) {
  ScissorRect& sc = s.scRect;
  sc.x            = x;
  sc.y            = y;
  // The unsigned sum wraps instead of overflowing: x -10 with w 30 gives 20.
  sc.x1           = int(unsigned(x) + w);
  sc.y1           = int(unsigned(y) + h);
}

Rect Painter::scissor() const {
  const ScissorRect& sc = s.scRect;
  return Rect{sc.x - sc.ox, sc.y - sc.oy, sc.x1 - sc.x, sc.y1 - sc.y};
}

// The mapping factors are copied into s so that they are saved and restored with it. The device is
// told at once only while the brush is active; otherwise implBrushState does it at the next fill.
void Painter::setBrush(const Brush& b) {
  s.br   = b;
  s.invW = b.info.invW;
  s.invH = b.info.invH;
  s.dU   = b.info.dx;
  s.dV   = b.info.dy;
  if (state == StBrush) implApplyBrush();
}

void Painter::setPen(const Pen& p) {
  s.pn = p;
  if (state == StPen) implApplyPen();
}

void Painter::setFont(const Font& f) {
  s.fnt = f;
}

void Painter::translate(int x, int y) {
  s.tr.mat.translate(float(x), float(y));
}

void Painter::translate(const Point& p) {
  translate(p.x, p.y);
}

void Painter::rotate(float angle) {
  s.tr.mat.rotate(angle);
}

void Painter::scale(float x, float y) {
  s.tr.mat.scale(x, y);
}

void Painter::pushState() {
  // Copies brush, pen, font, transform, scissor and mapping factors. The active topology stays
  // outside, because it describes the device and not the caller's settings.
  stStk.push_back(s);
}

void Painter::popState() {
  // Without a saved state there is nothing to go back to; the device hears nothing either.
  if (stStk.empty()) return;
  s = std::move(stStk.back());
  stStk.pop_back();
  // The device still holds the draw state of the discarded settings, so the restored brush or pen
  // has to be sent again.
  if (state == StBrush)
    implApplyBrush();
  else if (state == StPen)
    implApplyPen();
}

void Painter::implBrushState() {
  // Returning early is correct because setBrush and popState already resend the brush while it is
  // active.
  if (state == StBrush) return;
  dev.setTopology(Topology::Triangles);
  state = StBrush;
  implApplyBrush();
}

void Painter::implPenState() {
  if (state == StPen) return;
  dev.setTopology(Topology::Lines);
  state = StPen;
  implApplyPen();
}

void Painter::implApplyBrush() {
  // A texture takes precedence over the sprite. A plain colour brush has neither and passes its
  // default sprite.
  const Brush& b = s.br;
  if (!b.tex.isEmpty())
    dev.setState(b.tex, b.color, b.texFrm, b.clamp);
  else
    dev.setState(b.spr, b.color);
  dev.setBlend(b.blend);
  // Vertices carry the colour, so this has to run before the points it should tint are added.
  pt.r = b.color.r();
  pt.g = b.color.g();
  pt.b = b.color.b();
  pt.a = b.color.a();
}

void Painter::implApplyPen() {
  const Pen& p = s.pn;
  dev.setState(PaintDevice::TexPtr(), p.color, TextureFormat::Undefined, ClampMode::Repeat);
  dev.setBlend(p.blend);
  pt.r = p.color.r();
  pt.g = p.color.g();
  pt.b = p.color.b();
  pt.a = p.color.a();
}

void Painter::implAddPoint(float x, float y, float u, float v) {
  // Maps 0..width to -1..1. For a target 800 wide invW is 0.0025, so x 0 gives -1, 400 gives 0 and
  // 800 gives 1. The y axis is scaled the same way and not flipped here.
  pt.x = x * s.tr.invW - 1.f;
  pt.y = y * s.tr.invH - 1.f;
  pt.z = 0;
  pt.u = u;
  pt.v = v;
  dev.addPoint(pt);
}

void Painter::drawRect(int x, int y, int w, int h) {
  drawRect(x, y, w, h, 0.f, 0.f, float(w), float(h));
}

void Painter::drawRect(int x, int y, unsigned w, unsigned h) {
  drawRect(x, y, int(w), int(h));
}

void Painter::drawRect(const Rect& r) {
  drawRect(r.x, r.y, r.w, r.h);
}

void Painter::drawRect(int x, int y, int w, int h, int u1, int v1, int u2, int v2) {
  drawRect(x, y, w, h, float(u1), float(v1), float(u2), float(v2));
}

void Painter::drawRect(int x, int y, int w, int h, float u1, float v1, float u2, float v2) {
  // An axis-aligned transform keeps the rectangle upright, so it can be snapped to whole pixels
  // and clipped edge by edge. Other transforms need the triangle clipper.
  if (s.tr.mat.type() == Transform::T_AxisAligned)
    implRectAxisAligned(x, y, x + w, y + h, u1, v1, u2, v2);
  else
    implRectGeneral(float(x), float(y), float(x + w), float(y + h), u1, v1, u2, v2);
}

void Painter::drawRect(float x, float y, float w, float h, float u1, float v1, float u2, float v2) {
  // Fractional input takes the general path even under an axis-aligned transform, because the
  // integer path would drop the fractions.
  if (isWhole(x) && isWhole(y) && isWhole(w) && isWhole(h))
    drawRect(int(x), int(y), int(w), int(h), u1, v1, u2, v2);
  else
    implRectGeneral(x, y, x + w, y + h, u1, v1, u2, v2);
}

void Painter::implRectAxisAligned(int x1, int y1, int x2, int y2, float u1, float v1, float u2, float v2) {
  if (noTarget) return;
  implBrushState();
  float fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
  s.tr.mat.map(float(x1), float(y1), fx1, fy1);
  s.tr.mat.map(float(x2), float(y2), fx2, fy2);
  // Clamping does not remove a NaN, and converting one to int is undefined, so such corners end
  // here.
  if (!std::isfinite(fx1) || !std::isfinite(fy1) || !std::isfinite(fx2) || !std::isfinite(fy2)) return;
  // Truncated toward zero, as whole target pixels; clamped first so the conversion is defined.
  const auto toPixel = [](float v) { return int(std::clamp(v, -1073741824.f, 1073741824.f)); };
  int X1 = toPixel(fx1), Y1 = toPixel(fy1), X2 = toPixel(fx2), Y2 = toPixel(fy2);
  // A mirroring transform reverses the corners. Swapping the texture coordinates along with them
  // keeps the picture mirrored while the clipping below can rely on X1 < X2.
  if (X1 > X2) {
    std::swap(X1, X2);
    std::swap(u1, u2);
  }
  // A rectangle may collapse when truncated, as 10.2 to 10.6 does to 10 and 10. Leaving here also
  // protects the division for du.
  if (X1 == X2) return;
  if (Y1 > Y2) {
    std::swap(Y1, Y2);
    std::swap(v1, v2);
  }
  if (Y1 == Y2) return;

  const ScissorRect& sc = s.scRect;
  // Texels per target pixel, taken before clipping so that the same step serves both edges.
  const float du        = (u2 - u1) / float(X2 - X1);
  const float dv        = (v2 - v1) / float(Y2 - Y1);
  if (X1 < sc.x) {
    if (X2 <= sc.x) return;
    // Moves the texture along with the cut edge. For X1 0, X2 100 and texels 0 to 50, du is 0.5; a
    // scissor starting at 20 gives u1 10 and X1 20.
    u1 += float(sc.x - X1) * du;
    X1 = sc.x;
  }
  if (X2 > sc.x1) {
    if (X1 >= sc.x1) return;
    // The difference is negative here, so u2 shrinks.
    u2 += float(sc.x1 - X2) * du;
    X2 = sc.x1;
  }
  if (Y1 < sc.y) {
    if (Y2 <= sc.y) return;
    v1 += float(sc.y - Y1) * dv;
    Y1 = sc.y;
  }
  if (Y2 > sc.y1) {
    if (Y1 >= sc.y1) return;
    v2 += float(sc.y1 - Y2) * dv;
    Y2 = sc.y1;
  }

  // Done after clipping, because du and dv count in texels and not in texture coordinates.
  const float tu1 = u1 * s.invW + s.dU, tu2 = u2 * s.invW + s.dU;
  const float tv1 = v1 * s.invH + s.dV, tv2 = v2 * s.invH + s.dV;
  const float px1 = float(X1), px2 = float(X2), py1 = float(Y1), py2 = float(Y2);
  // Two triangles sharing the diagonal from the first to the third corner; the triangle topology
  // needs all six vertices written out.
  implAddPoint(px1, py1, tu1, tv1);
  implAddPoint(px2, py1, tu2, tv1);
  implAddPoint(px2, py2, tu2, tv2);
  implAddPoint(px1, py1, tu1, tv1);
  implAddPoint(px2, py2, tu2, tv2);
  implAddPoint(px1, py2, tu1, tv2);
}

void Painter::implRectGeneral(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2) {
  if (noTarget) return;
  implBrushState();
  // Each corner is mapped on its own, since a rotated or sheared rectangle is no longer described
  // by two of them.
  FPoint p[4];
  s.tr.mat.map(x1, y1, p[0].x, p[0].y);
  s.tr.mat.map(x2, y1, p[1].x, p[1].y);
  s.tr.mat.map(x2, y2, p[2].x, p[2].y);
  s.tr.mat.map(x1, y2, p[3].x, p[3].y);
  const float tu1 = u1 * s.invW + s.dU, tu2 = u2 * s.invW + s.dU;
  const float tv1 = v1 * s.invH + s.dV, tv2 = v2 * s.invH + s.dV;
  p[0].u = tu1, p[0].v = tv1;
  p[1].u = tu2, p[1].v = tv1;
  p[2].u = tu2, p[2].v = tv2;
  p[3].u = tu1, p[3].v = tv2;
  implDrawTrig(p[0], p[1], p[2], 0);
  implDrawTrig(p[0], p[2], p[3], 0);
}

// Clips a triangle against one scissor edge per stage, in the order left, top, right, bottom, and
// passes the remaining pieces to the next stage. The last stage emits vertices. Callers start at
// stage 0, with positions in target pixels and texture coordinates already converted.
void Painter::implDrawTrig(const FPoint& a, const FPoint& b, const FPoint& c, int stage) {
  const ScissorRect& sc = s.scRect;
  const auto inside     = [&](const FPoint& p) {
    switch (stage) {
      case 0:
        return p.x >= float(sc.x);
      case 1:
        return p.y >= float(sc.y);
      case 2:
        // The far edges are exclusive. A corner exactly on x1 counts as outside, yet its crossing
        // with an inside neighbour lands on the same spot, so the shape is kept.
        return p.x < float(sc.x1);
      default:
        return p.y < float(sc.y1);
    }
  };
  const float edge = stage == 0 ? float(sc.x) : stage == 1 ? float(sc.y) : stage == 2 ? float(sc.x1) : float(sc.y1);
  const bool alongX = stage == 0 || stage == 2;

  const FPoint in[3] = {a, b, c};
  // One straight cut leaves at most four corners of a triangle.
  FPoint out[4];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const FPoint& p = in[i];
    const FPoint& q = in[(i + 1) % 3];
    const bool pin = inside(p), qin = inside(q);
    if (pin != qin) {
      // The two ends lie on different sides of the edge, so for finite input the divisor is not
      // zero. From x -10 to 10 with the edge at 0, t is 0.5.
      const float t = alongX ? (edge - p.x) / (q.x - p.x) : (edge - p.y) / (q.y - p.y);
      FPoint m;
      // The clipped coordinate is set to the edge itself, which avoids the rounding of an
      // interpolated value.
      m.x      = alongX ? edge : p.x + (q.x - p.x) * t;
      m.y      = alongX ? p.y + (q.y - p.y) * t : edge;
      m.u      = p.u + (q.u - p.u) * t;
      m.v      = p.v + (q.v - p.v) * t;
      out[n++] = m;
    }
    if (qin) out[n++] = q;
  }
  // A triangle wholly outside leaves no points.
  if (n < 3) return;
  // Splits the remainder as a fan around out[0]: three points give one triangle, four give two.
  for (int i = 1; i + 1 < n; ++i) {
    if (stage < 3) {
      implDrawTrig(out[0], out[i], out[i + 1], stage + 1);
    } else {
      implAddPoint(out[0].x, out[0].y, out[0].u, out[0].v);
      implAddPoint(out[i].x, out[i].y, out[i].u, out[i].v);
      implAddPoint(out[i + 1].x, out[i + 1].y, out[i + 1].u, out[i + 1].v);
    }
  }
}

void Painter::drawTriangle(int x0, int y0, float u0, float v0, int x1, int y1, float u1, float v1, int x2, int y2,
                           float u2, float v2) {
  drawTriangle(float(x0), float(y0), u0, v0, float(x1), float(y1), u1, v1, float(x2), float(y2), u2, v2);
}

void Painter::drawTriangle(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1,
                           float x2, float y2, float u2, float v2) {
  if (noTarget) return;
  const auto corner = [&](float x, float y, float u, float v) {
    return FPoint{x, y, u * s.invW + s.dU, v * s.invH + s.dV};
  };
  implDrawTrig(corner(x0, y0, u0, v0), corner(x1, y1, u1, v1), corner(x2, y2, u2, v2), 0);
}

void Painter::drawLine(const Point& a, const Point& b) {
  drawLine(a.x, a.y, b.x, b.y);
}

void Painter::drawLine(int x1, int y1, int x2, int y2) {
  const ScissorRect& sc = s.scRect;
  // A scissor set in target pixels can be inverted, and it then admits no line.
  if (noTarget || sc.x1 < sc.x || sc.y1 < sc.y) return;
  if (s.pn.width() > 1.f) {
    implDrawWideLine(s.pn.width(), x1, y1, x2, y2);
    return;
  }
  float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  s.tr.mat.map(float(x1), float(y1), X1, Y1);
  s.tr.mat.map(float(x2), float(y2), X2, Y2);
  // With the ends ordered in x, the left edge can only cut the first and the right edge only the
  // second. Y is swapped too, so the line stays the same.
  if (X1 > X2) {
    std::swap(X1, X2);
    std::swap(Y1, Y2);
  }
  constexpr float kMinSpan = 0.0001f;
  const float left = float(sc.x), right = float(sc.x1), top = float(sc.y), bottom = float(sc.y1);
  if (X2 < left || X1 > right) return;
  if (X1 < left) {
    if (X2 - X1 < kMinSpan) return;
    // Slides the end along the slope. From (-10, 0) to (10, 20) with left at 0, Y1 grows by 10 *
    // 20 / 20 and the line starts at (0, 10).
    Y1 += (left - X1) * (Y2 - Y1) / (X2 - X1);
    X1 = left;
  }
  if (X2 > right) {
    if (X2 - X1 < kMinSpan) return;
    Y2 += (right - X2) * (Y2 - Y1) / (X2 - X1);
    X2 = right;
  }
  // In y the ends are in either order.
  if ((Y1 < top && Y2 < top) || (Y1 > bottom && Y2 > bottom)) return;
  // Moves one end to the horizontal edge it lies beyond, using the other end for the slope. It
  // reports false when the line is too flat to divide by its height.
  const auto clipY = [&](float& ax, float& ay, float bx, float by) {
    const float edge = ay < top ? top : ay > bottom ? bottom : ay;
    if (edge == ay) return true;
    if (std::fabs(by - ay) < kMinSpan) return false;
    ax += (edge - ay) * (bx - ax) / (by - ay);
    ay = edge;
    return true;
  };
  if (!clipY(X1, Y1, X2, Y2) || !clipY(X2, Y2, X1, Y1)) return;
  // Comparisons with NaN are false, so such ends pass the tests above and must be stopped here.
  if (!std::isfinite(X1) || !std::isfinite(Y1) || !std::isfinite(X2) || !std::isfinite(Y2)) return;

  // Switched only now, so that a rejected line leaves the device's state alone.
  implPenState();
  // Half a pixel moves the vertices from pixel corners to pixel centres.
  implAddPoint(X1 + 0.5f, Y1 + 0.5f, 0.f, 0.f);
  implAddPoint(X2 + 0.5f, Y2 + 0.5f, 0.f, 0.f);
}

void Painter::implDrawWideLine(float width, int x1, int y1, int x2, int y2) {
  const float dx = float(x2 - x1), dy = float(y2 - y1);
  const float len = std::sqrt(dx * dx + dy * dy);
  // A line without length has no direction to build the sides from.
  if (len == 0.f) return;
  // Half the width, perpendicular to the line. From (0, 0) to (10, 0) with width 4 the offset is
  // (0, 2), so the quad spans y -2 to 2. It is added before mapping, so the transform scales the
  // width too.
  const float ox = -dy / len * width * 0.5f;
  const float oy = dx / len * width * 0.5f;
  FPoint q[4];
  s.tr.mat.map(float(x1) - ox, float(y1) - oy, q[0].x, q[0].y);
  s.tr.mat.map(float(x2) - ox, float(y2) - oy, q[1].x, q[1].y);
  s.tr.mat.map(float(x2) + ox, float(y2) + oy, q[2].x, q[2].y);
  s.tr.mat.map(float(x1) + ox, float(y1) + oy, q[3].x, q[3].y);
  implBrushState();
  implDrawTrig(q[0], q[1], q[2], 0);
  implDrawTrig(q[0], q[2], q[3], 0);
}

void Painter::implDrawGlyph(char32_t ch, int& penX, int baseline, const Font& scaled, const Color& color) {
  // The pen advances by the unscaled font, while the bitmap comes from the scaled one. Layout
  // therefore stays in painter units and does not change with the zoom.
  const Font::LetterGeometry& g = s.fnt.letterGeometry(ch);
  const float sx = s.tr.mat.scaleHH, sy = s.tr.mat.scaleHV;
  // Glyphs without an area and scales that are not positive draw nothing, but the pen still
  // advances.
  if (g.size.w > 0 && g.size.h > 0 && sx > 0.f && sy > 0.f) {
    const Font::Letter& l = scaled.letter(ch, ta);
    // This overwrites the current brush, so callers save theirs, pass its colour in and restore it
    // afterwards.
    setBrush(Brush(l.view, color, PaintDevice::Alpha));
    // Dividing by the scale cancels the transform's own scaling. At scale 2 a bitmap 20 pixels
    // wide becomes 10 units and lands on 20 pixels again.
    drawRect(float(penX) + float(l.dpos.x) / sx, float(baseline) + float(l.dpos.y) / sy, float(l.size.w) / sx,
             float(l.size.h) / sy, 0.f, 0.f, float(l.view.w()), float(l.view.h()));
  }
  penX += g.advance.x;
}

void Painter::drawText(int x, int y, const char* txt) {
  if (txt == nullptr || *txt == '\0') return;
  const Brush saved = s.br;
  Font scaled       = s.fnt;
  scaled.setPixelSize(s.fnt.pixelSize() * s.tr.mat.scaleH);
  int penX = x;
  for (Utf8Iterator it(txt);; it.step()) {
    char32_t cp = 0;
    // Text ends at the terminator or at the first sequence that does not decode.
    if (it.peek(cp) != Utf8Iterator::Step::Ok || cp == 0) break;
    implDrawGlyph(cp, penX, y, scaled, saved.color);
  }
  setBrush(saved);
}

void Painter::drawText(int x, int y, const std::string& txt) {
  drawText(x, y, txt.c_str());
}

void Painter::drawText(int x, int y, const char16_t* txt) {
  if (txt == nullptr || *txt == u'\0') return;
  const Brush saved = s.br;
  Font scaled       = s.fnt;
  scaled.setPixelSize(s.fnt.pixelSize() * s.tr.mat.scaleH);
  int penX = x;
  for (const char16_t* p = txt; *p != u'\0'; ++p) implDrawGlyph(char32_t(*p), penX, y, scaled, saved.color);
  setBrush(saved);
}

void Painter::drawText(int x, int y, const std::u16string& txt) {
  drawText(x, y, txt.c_str());
}

// Sums the advances from begin up to, but not including, end. It skips line breaks and stops at
// undecodable text just as the drawing loop does, so the measured width matches what is drawn.
int Painter::calcLineWidth(const Utf8Iterator& begin, const Utf8Iterator& end, const Font& font,
                           TextureAtlas& atlas) {
  int width = 0;
  for (Utf8Iterator it = begin; it.str < end.str; it.step()) {
    char32_t cp = 0;
    if (it.peek(cp) != Utf8Iterator::Step::Ok || cp == 0) break;
    if (cp == '\n' || cp == '\r') continue;
    width += font.letter(cp, atlas).advance.x;
  }
  return width;
}

void Painter::drawText(int x, int y, int w, int h, const char* txt, AlignFlag flg) {
  if (txt == nullptr || *txt == '\0') return;
  const Brush saved = s.br;
  const Font fnt    = s.fnt;
  Font scaled       = fnt;
  scaled.setPixelSize(std::ceil(fnt.pixelSize() * s.tr.mat.scaleH));
  const int lineH = int(std::ceil(fnt.pixelSize()));

  int baseline = y;
  if (flg != NoAlign) {
    int lines = 0;
    for (Utf8Iterator it(txt); it.hasData();) {
      int lx               = 0;
      const Utf8Iterator e = it.advanceByLine(lx, w, fnt);
      // Without progress the loop would never end.
      if (e.str == it.str) break;
      ++lines;
      it = e;
    }
    int lx                   = 0;
    const Utf8Iterator first = Utf8Iterator(txt);
    const Utf8Iterator last  = first.advanceByLine(lx, w, fnt);
    int reach                = 0;
    // Set when decoding stops within the first line. Drawing stops at the same place, so later
    // lines do not count towards the block height.
    bool cut                 = false;
    for (Utf8Iterator it = first; it.str < last.str; it.step()) {
      char32_t cp = 0;
      if (it.peek(cp) != Utf8Iterator::Step::Ok || cp == 0) {
        cut = true;
        break;
      }
      if (cp == '\n' || cp == '\r') continue;
      const Font::LetterGeometry& g = fnt.letterGeometry(cp);
      // The lowest glyph bottom relative to the baseline: dpos.y -10 with height 13 reaches 3
      // below it. Starting from 0 ignores glyphs that end above it.
      reach                         = std::max(reach, g.size.h + g.dpos.y);
    }
    // For two lines of height 20 and reach 4 the block is 24; in h 100, centring puts the first
    // baseline at y + 4 + 38.
    const int block = cut ? reach : reach + (std::max(lines, 1) - 1) * lineH;
    const int b     = cut ? 0 : reach;
    if (flg & AlignVCenter)
      baseline = y + b + (h - block) / 2;
    else if (flg & AlignBottom)
      baseline = y + b + (h - block);
  }

  for (Utf8Iterator it(txt); it.hasData();) {
    int lx               = 0;
    const Utf8Iterator e = it.advanceByLine(lx, w, fnt);
    if (e.str == it.str) break;
    const int lineW = calcLineWidth(it, e, fnt, ta);
    int penX        = x;
    if (flg & AlignHCenter)
      penX += (w - lineW) / 2;
    else if (flg & AlignRight)
      penX += w - lineW;
    for (Utf8Iterator c = it; c.str < e.str; c.step()) {
      char32_t cp = 0;
      if (c.peek(cp) != Utf8Iterator::Step::Ok || cp == 0) {
        // The glyphs have replaced the brush, so this early exit must restore it as well.
        setBrush(saved);
        return;
      }
      if (cp == '\n' || cp == '\r') continue;
      implDrawGlyph(cp, penX, baseline, scaled, saved.color);
    }
    baseline += lineH;
    it = e;
  }
  setBrush(saved);
}

void Painter::drawText(int x, int y, int w, int h, const std::string& txt, AlignFlag flg) {
  drawText(x, y, w, h, txt.c_str(), flg);
}

void Painter::drawText(const Rect& r, const char* txt, AlignFlag flg) {
  drawText(r.x, r.y, r.w, r.h, txt, flg);
}

void Painter::drawText(const Rect& r, const std::string& txt, AlignFlag flg) {
  drawText(r.x, r.y, r.w, r.h, txt.c_str(), flg);
}

}  // namespace Vantor
