#include "frustrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

void Frustrum::make(const Vantor::Matrix4x4& m, int32_t w, int32_t h) {
  const float* d = m.data();
  auto row       = [d](int r) { return Vantor::Vec4(d[r], d[4 + r], d[8 + r], d[12 + r]); };
  const Vantor::Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  std::array<Vantor::Vec4, 6> p = {r3 - r0, r3 + r0, r3 + r1, r3 - r1, r3 - r2, r3 + r2};
  for (Vantor::Vec4& pl : p) {
    const float len = std::sqrt(pl.x * pl.x + pl.y * pl.y + pl.z * pl.z);
    if (len == 0) {
      // Nothing is in front of a plane at minus infinity: a broken view shows nothing.
      clear();
      width  = uint32_t(w);
      height = uint32_t(h);
      return;
    }
    pl = Vantor::Vec4(pl.x / len, pl.y / len, pl.z / len, pl.w / len);
  }
  planes = p;
  mat    = m;
  width  = uint32_t(w);
  height = uint32_t(h);
}

float Frustrum::planeDistance(size_t i, float x, float y, float z) const {
  const Vantor::Vec4& p = planes[i];
  return p.x * x + p.y * y + p.z * z + p.w;
}

bool Frustrum::testPoint(float x, float y, float z) const {
  for (size_t i = 0; i < 6; ++i)
    if (!(planeDistance(i, x, y, z) > 0)) return false;
  return true;
}

bool Frustrum::testPoint(float x, float y, float z, float R) const {
  for (size_t i = 0; i < 6; ++i)
    if (planeDistance(i, x, y, z) <= -R) return false;
  return true;
}

bool Frustrum::testPoint(const Vantor::Vec3& p, float R, float& dist) const {
  for (size_t i = 0; i < 5; ++i)
    if (planeDistance(i, p.x, p.y, p.z) <= -R) {
      dist = planeDistance(5, p.x, p.y, p.z);
      return false;
    }
  dist = planeDistance(5, p.x, p.y, p.z);
  return dist >= -R;
}

Frustrum::Ret Frustrum::testBbox(const Vantor::Vec3& min, const Vantor::Vec3& max) const {
  Ret ret = T_Full;
  for (const Vantor::Vec4& p : planes) {
    const float ax = p.x * min.x, bx = p.x * max.x;
    const float ay = p.y * min.y, by = p.y * max.y;
    const float az = p.z * min.z, bz = p.z * max.z;
    const float hi = std::max(ax, bx) + std::max(ay, by) + std::max(az, bz) + p.w;
    const float lo = std::min(ax, bx) + std::min(ay, by) + std::min(az, bz) + p.w;
    if (hi < 0) return T_Invisible;
    if (lo < 0) ret = T_Partial;
  }
  return ret;
}
