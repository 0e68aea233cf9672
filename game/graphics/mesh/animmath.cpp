/*
 * Blends two animation samples and turns the result into a bone matrix. mix handles the position
 * itself and leaves the rotation to slerp, whose result mkMatrix can take without a further step.
 */
#include "graphics/mesh/animmath.h"

#include <cmath>

skarda::Quat slerp(const skarda::Quat& x, const skarda::Quat& yIn, float a) {
  skarda::Quat y = yIn;
  float cosTheta = x.w * y.w + x.x * y.x + x.y * y.y + x.z * y.z;
  // A quaternion and its negative are the same rotation, so a cosine of -0.5 becomes 0.5 and the
  // arc shrinks from 120 to 60 degrees.
  if (cosTheta < 0.f) {
    cosTheta = -cosTheta;
    y        = {-y.w, -y.x, -y.y, -y.z};
  }

  skarda::Quat r;
  // Also catches a cosine that rounding pushed above 1, where acos would give NaN, and keeps the
  // divisor s from being zero.
  if (cosTheta > 1.f - 1.1920929e-7f) {
    r.w = x.w + (y.w - x.w) * a;
    r.x = x.x + (y.x - x.x) * a;
    r.y = x.y + (y.y - x.y) * a;
    r.z = x.z + (y.z - x.z) * a;
    return r;
  }

  const float angle = std::acos(cosTheta);
  const float s     = std::sin(angle);
  const float fx    = std::sin((1.f - a) * angle);
  const float fy    = std::sin(a * angle);
  r.w               = (fx * x.w + fy * y.w) / s;
  r.x               = (fx * x.x + fy * y.x) / s;
  r.y               = (fx * x.y + fy * y.y) / s;
  r.z               = (fx * x.z + fy * y.z) / s;
  return r;
}

skarda::AnimationSample mix(const skarda::AnimationSample& x, const skarda::AnimationSample& y, float a) {
  skarda::AnimationSample r;
  r.position.x = x.position.x + (y.position.x - x.position.x) * a;
  r.position.y = x.position.y + (y.position.y - x.position.y) * a;
  r.position.z = x.position.z + (y.position.z - x.position.z) * a;
  r.rotation   = slerp(x.rotation, y.rotation, a);
  return r;
}

// A quaternion of length 0.9 scales the rotation block by 0.81.
Vantor::Matrix4x4 mkMatrix(const skarda::AnimationSample& s) {
  const float w = s.rotation.w, x = s.rotation.x, y = s.rotation.y, z = s.rotation.z;
  const auto& p = s.position;
  return Vantor::Matrix4x4(w * w + x * x - y * y - z * z, 2 * (x * y + w * z), 2 * (x * z - w * y), p.x,
                           2 * (x * y - w * z), w * w - x * x + y * y - z * z, 2 * (y * z + w * x), p.y,
                           2 * (x * z + w * y), 2 * (y * z - w * x), w * w - x * x - y * y + z * z, p.z, 0, 0,
                           0, 1);
}
