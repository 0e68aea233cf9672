#include "dbgpainter.h"

#include "resources.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/2d/pen.h>

#include <cmath>

namespace {
// Closer than this to the eye plane a point is taken as behind it; compared in float.
constexpr float kNearW = 0.001f;

// Pixels go through int arithmetic in the painter, so a point far off screen is not drawn at all.
bool toPixel(float v, int& out) {
  if (!std::isfinite(v) || v < -1073741824.f || v > 1073741824.f) return false;
  out = int(v);
  return true;
}
}  // namespace

DbgPainter::DbgPainter(Vantor::Painter& painter, const Vantor::Matrix4x4& mvp, int w, int h)
    : painter(painter), mvp(mvp), w(w), h(h) {}

void DbgPainter::setBrush(const Vantor::Brush& brush) {
  painter.setBrush(brush);
}

void DbgPainter::setPen(const Vantor::Pen& pen) {
  painter.setPen(pen);
}

void DbgPainter::setPen(float r, float g, float b) {
  painter.setPen(Vantor::Pen(Vantor::Color(r, g, b, 1), Vantor::PaintDevice::NoBlend, 1.f));
}

void DbgPainter::setBrush(float r, float g, float b) {
  painter.setBrush(Vantor::Brush(Vantor::Color(r, g, b, 1), Vantor::PaintDevice::NoBlend));
}

bool DbgPainter::toScreen(const Vantor::Vec3& p, int& x, int& y) const {
  float ox = 0, oy = 0, oz = 0, ow = 0;
  mvp.project(p.x, p.y, p.z, 1.f, ox, oy, oz, ow);
  if (!(ow >= kNearW)) return false;
  return toPixel((ox / ow + 1.f) * 0.5f * float(w), x) && toPixel((oy / ow + 1.f) * 0.5f * float(h), y);
}

void DbgPainter::drawText(int x, int y, std::string_view txt) {
  Resources::font(1.f).drawText(painter, x, y, txt);
}

void DbgPainter::drawText(const Vantor::Vec3& a, std::string_view txt) {
  int x = 0, y = 0;
  if (toScreen(a, x, y)) drawText(x, y, txt);
}

void DbgPainter::drawLine(const Vantor::Vec3& a, const Vantor::Vec3& b) {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!toScreen(a, x0, y0) || !toScreen(b, x1, y1)) return;
  painter.drawLine(x0, y0, x1, y1);
}

void DbgPainter::drawPoint(const Vantor::Vec3& a, int radius) {
  int x = 0, y = 0;
  if (!toScreen(a, x, y)) return;
  const int64_t side = 2 * int64_t(radius) + 1;
  if (radius < 0 || side > (1 << 30)) return;
  painter.drawRect(x - radius, y - radius, int(side), int(side));
}

void DbgPainter::drawAabb(const Vantor::Vec3& min, const Vantor::Vec3& max) {
  drawBox(nullptr, min, max);
}

void DbgPainter::drawObb(const Vantor::Matrix4x4& m, const Vantor::Vec3& min, const Vantor::Vec3& max) {
  drawBox(&m, min, max);
}

void DbgPainter::drawObb(const Vantor::Matrix4x4& m, const std::array<Vantor::Vec3, 2>& bbox) {
  drawBox(&m, bbox[0], bbox[1]);
}

void DbgPainter::drawBox(const Vantor::Matrix4x4* m, const Vantor::Vec3& min, const Vantor::Vec3& max) {
  // Corner i takes max on the axes whose bit is set: bit 0 x, bit 1 y, bit 2 z.
  Vantor::Vec3 c[8];
  for (int i = 0; i < 8; ++i) {
    c[i] = Vantor::Vec3{(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
    if (m != nullptr) m->project(c[i]);
  }
  // The twelve edges join corners that differ in one bit.
  for (int i = 0; i < 8; ++i)
    for (int bit = 1; bit < 8; bit <<= 1)
      if ((i & bit) == 0) drawLine(c[i], c[i | bit]);
}
