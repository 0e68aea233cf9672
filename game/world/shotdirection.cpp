#include "shotdirection.h"

#include <cmath>

Vantor::Vec3 arrowDirection(const Vantor::Vec3& origin, const Vantor::Vec3* aim, float headingRad) {
  const Vantor::Vec3 heading{std::cos(headingRad), 0, std::sin(headingRad)};
  if (aim == nullptr) return heading;
  const Vantor::Vec3 d = *aim - origin;
  const float L        = std::sqrt(d.x * d.x + d.z * d.z);
  // Straight above or below: no flight time to lift against, so the shot flies along the offset,
  // or along the heading when there is no offset at all.
  if (L < 0.001f) {
    const float len = d.length();
    return len > 0 ? d / len : heading;
  }
  const float t = L / 3.f;
  return {d.x / t, d.y / t + 0.00049f * t, d.z / t};
}
