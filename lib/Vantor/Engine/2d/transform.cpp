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

void Transform::implClassify() {
  const bool noPerspective = v[0][2] == 0.f && v[1][2] == 0.f;
  const bool straight      = v[0][1] == 0.f && v[1][0] == 0.f;
  const bool swapped       = v[0][0] == 0.f && v[1][1] == 0.f;
  tp                       = noPerspective && (straight || swapped) ? T_AxisAligned : T_None;
  scaleHH                  = std::sqrt(v[0][0] * v[0][0] + v[0][1] * v[0][1]);
  scaleHV                  = std::sqrt(v[1][0] * v[1][0] + v[1][1] * v[1][1]);
  scaleH                   = (scaleHH + scaleHV) * 0.5f;
}

}  // namespace Vantor
