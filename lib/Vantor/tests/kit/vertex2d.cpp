/*
 * Turns a pixel rectangle into two triangles of coloured, textured vertices, wound either way.
 */
#include "vertex2d.h"

namespace vantor_kit {

namespace {
Vertex2d corner(float px, float py, const Vantor::Size& t, float u, float v, Rgba c) {
  // Maps 0..size to -1..1 without flipping y: on a target 200 wide, x 50 gives -0.5.
  return Vertex2d{2.f * px / float(t.w) - 1.f, 2.f * py / float(t.h) - 1.f, 0.f, u, v, c.r, c.g, c.b, c.a};
}
}  // namespace

std::vector<Vertex2d> quad(const Vantor::Rect& px, const Vantor::Size& target, Rgba c) {
  const float x0 = float(px.x), y0 = float(px.y), x1 = float(px.x + px.w), y1 = float(px.y + px.h);
  const Vertex2d tl = corner(x0, y0, target, 0, 0, c), tr = corner(x1, y0, target, 1, 0, c);
  const Vertex2d bl = corner(x0, y1, target, 0, 1, c), br = corner(x1, y1, target, 1, 1, c);
  return {tl, tr, bl, tr, br, bl};
}

std::vector<Vertex2d> backFacingQuad(const Vantor::Rect& px, const Vantor::Size& target, Rgba c) {
  auto v = quad(px, target, c);
  // Exchanging two corners of a triangle reverses its winding.
  std::swap(v[1], v[2]);
  std::swap(v[4], v[5]);
  return v;
}

}  // namespace vantor_kit
