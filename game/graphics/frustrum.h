#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

// The culling volume of one view: six planes (xyz the normal, w the distance) with the matrix and
// the target size they were made from.
struct Frustrum {
  // The culling tests; a point is inside a plane when its signed distance is above 0.
  enum Ret : uint8_t {
    T_Invisible = 0,
    T_Partial   = 1,
    T_Full      = 2,
  };
  // The normalised planes of a view-projection matrix; one without a direction culls everything.
  void make(const Vantor::Matrix4x4& m, int32_t w, int32_t h);
  // Strictly inside: a point on a plane is outside.
  bool testPoint(float x, float y, float z) const;
  // A sphere passes unless its centre lies at -R or further behind some plane.
  bool testPoint(float x, float y, float z, float R) const;
  bool testPoint(const Vantor::Vec3& p, float R) const { return testPoint(p.x, p.y, p.z, R); }
  // Planes 0 to 4 as above; `dist` the signed distance to plane 5, which passes from -R on.
  bool testPoint(const Vantor::Vec3& p, float R, float& dist) const;
  Ret testBbox(const Vantor::Vec3& min, const Vantor::Vec3& max) const;
  float planeDistance(size_t plane, float x, float y, float z) const;

  std::array<Vantor::Vec4, 6> planes{};
  Vantor::Matrix4x4 mat = Vantor::Matrix4x4::mkIdentity();
  uint32_t width        = 0;
  uint32_t height       = 0;

  // The planes of a view-projection matrix (column-major storage), each normalised. A matrix that
  // gives a plane without a direction culls everything, so a broken view shows nothing rather than
  // everything.
  void make(const Vantor::Matrix4x4& m, uint32_t w, uint32_t h) {
    const float* f        = m.data();
    auto row              = [f](int r) { return Vantor::Vec4(f[r], f[4 + r], f[8 + r], f[12 + r]); };
    const Vantor::Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto sub = [](const Vantor::Vec4& a, const Vantor::Vec4& b) {
      return Vantor::Vec4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
    };
    auto add = [](const Vantor::Vec4& a, const Vantor::Vec4& b) {
      return Vantor::Vec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
    };
    std::array<Vantor::Vec4, 6> p = {sub(r3, r0), add(r3, r0), add(r3, r1),
                                     sub(r3, r1), sub(r3, r2), add(r3, r2)};
    for (auto& pl : p) {
      const float len = std::sqrt(pl.x * pl.x + pl.y * pl.y + pl.z * pl.z);
      if (len == 0.f) {
        clear();
        width  = w;
        height = h;
        return;
      }
      pl = Vantor::Vec4(pl.x / len, pl.y / len, pl.z / len, pl.w / len);
    }
    planes = p;
    mat    = m;
    width  = w;
    height = h;
  }

  // A volume that holds nothing, for views that draw nothing this frame: no point is in front of
  // a plane at minus infinity.
  void clear() {
    planes               = {};
    planes[0]            = Vantor::Vec4(0, 0, 0, -std::numeric_limits<float>::infinity());
    const float zero[16] = {};
    mat.setData(zero);
    width  = 0;
    height = 0;
  }
};
