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
