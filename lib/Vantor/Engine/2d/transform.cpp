/*
 * Keeps a 3 by 3 matrix that is changed in place, together with facts derived from it: whether it
 * is axis-aligned, and how much it stretches each axis. The constructor and the methods that
 * change the matrix end in implClassify, which refreshes those facts. v is public, and a direct
 * write to it does not refresh them.
 */
#include "transform.h"

#include <cmath>

namespace Vantor {

Transform::Transform(float a, float b, float c, float d, float e, float f, float g, float h, float i)
    : v{{a, b, c}, {d, e, f}, {g, h, i}} {
  implClassify();
}

const Transform& Transform::identity() {
  static const Transform id(1, 0, 0, 0, 1, 0, 0, 0, 1);
  return id;
}

void Transform::translate(float dx, float dy) {
  // The offset passes through the existing matrix: after scale(2, 2), translate(10, 0) adds 20 to
  // v[2][0].
  v[2][0] += v[0][0] * dx + v[1][0] * dy;
  v[2][1] += v[0][1] * dx + v[1][1] * dy;
  v[2][2] += v[0][2] * dx + v[1][2] * dy;
  implClassify();
}

void Transform::rotate(float angle) {
  const double rad = double(angle) * 3.14159265359 / 180.0;
  const float c    = float(std::cos(rad));
  const float s    = float(std::sin(rad));
  const auto snap  = [](float x) { return std::fabs(x) < 1.f / 8388608.f ? 0.f : x; };
  // The new entries are worked out in locals first, since each pair of results needs the same old
  // values; writing v[0][0] at once would spoil a10.
  const float a00  = snap(v[0][0] * c + v[1][0] * s);
  const float a01  = snap(v[0][1] * c + v[1][1] * s);
  const float a10  = snap(v[1][0] * c - v[0][0] * s);
  const float a11  = snap(v[1][1] * c - v[0][1] * s);
  v[0][0]          = a00;
  v[0][1]          = a01;
  v[1][0]          = a10;
  v[1][1]          = a11;
  implClassify();
}

void Transform::scale(float sx, float sy) {
  for (float& x : v[0]) x *= sx;
  for (float& x : v[1]) x *= sy;
  implClassify();
}

void Transform::map(float x, float y, float& ox, float& oy) const {
  const float w = v[0][2] * x + v[1][2] * y + v[2][2];
  ox            = (v[0][0] * x + v[1][0] * y + v[2][0]) / w;
  oy            = (v[0][1] * x + v[1][1] * y + v[2][1]) / w;
}

void Transform::implClassify() {
  const bool noPerspective = v[0][2] == 0.f && v[1][2] == 0.f;
  const bool straight      = v[0][1] == 0.f && v[1][0] == 0.f;
  // A quarter turn exchanges the axes and puts zeros on the diagonal, yet rectangles still map to
  // upright rectangles. The tests are exact, which is why rotate snaps tiny remainders to 0.
  const bool swapped       = v[0][0] == 0.f && v[1][1] == 0.f;
  tp                       = noPerspective && (straight || swapped) ? T_AxisAligned : T_None;
  // The lengths of the mapped unit x and y vectors, without perspective. scale(3, 1) on the
  // identity gives 3, 1 and an average scaleH of 2.
  scaleHH                  = std::sqrt(v[0][0] * v[0][0] + v[0][1] * v[0][1]);
  scaleHV                  = std::sqrt(v[1][0] * v[1][0] + v[1][1] * v[1][1]);
  scaleH                   = (scaleHH + scaleHV) * 0.5f;
}

}  // namespace Vantor
