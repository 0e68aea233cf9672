/*
 * Builds the view, projection and shadow matrices from the pose on request. A matrix that was set
 * by hand takes precedence over the computed one. The variants whose names end in Lwc place the
 * eye at or near the zero point, which keeps coordinates small. The shadow builders take all their
 * inputs as parameters, so they depend on the pose just through what their callers pass.
 */
#include "camera.h"

#include "game/globaleffects.h"
#include "morrak.h"
#include "world/world.h"

#include <cassert>
#include <cmath>
#include <numbers>

using Vantor::Matrix4x4;
using Vantor::Vec3;

namespace {

// Same as multiplying a translation on the right: the offset is applied to a point before the rest
// of m.
void addToCol3(Matrix4x4& m, float a, float b, float c) {
  for (int r = 0; r < 4; ++r) m[3][r] += a * m[0][r] + b * m[1][r] + c * m[2][r];
}

void scaleCol(Matrix4x4& m, int c, float k) {
  for (int r = 0; r < 4; ++r) m[c][r] *= k;
}

Matrix4x4 translation(float x, float y, float z) {
  Matrix4x4 t = Matrix4x4::mkIdentity();
  t[3][0]     = x;
  t[3][1]     = y;
  t[3][2]     = z;
  return t;
}

Vec3 projected(const Matrix4x4& m, Vec3 v) {
  m.project(v);
  return v;
}

}  // namespace

void Camera::setViewport(uint32_t w, uint32_t h) {
  // A height of 0 gets aspect 1 rather than a division by zero. The field of view is read here, so
  // a changed option needs another call.
  proj.perspective(Morrak::options().cameraFov, h == 0 ? 1.f : float(w) / float(h), zNear(), zFar());
  vpWidth   = w;
  vpHeight  = h;
  depthNear = 0;
}

void Camera::setViewShadow(size_t layer, const Matrix4x4& m, const Matrix4x4& lwc) {
  // The assert vanishes in release builds; callers must keep layer at 0 or 1.
  assert(layer < 2);
  fixedShadow[layer]    = m;
  fixedShadowLwc[layer] = lwc;
}

Matrix4x4 Camera::computedProjective() const {
  // Works on a copy, otherwise the effect's distortion would pile up in proj from call to call.
  Matrix4x4 p = proj;
  if (World* w = world()) {
    if (GlobalEffects* fx = w->globalFx()) fx->morph(p);
  }
  return p;
}

Matrix4x4 Camera::projective() const {
  return fixedProj ? *fixedProj : computedProjective();
}

Matrix4x4 Camera::view() const {
  // Shake is added here and not to origin, so it never feeds back into the eye's easing.
  return fixedView ? *fixedView : mkView(origin + shake, angles);
}

Matrix4x4 Camera::viewProj() const {
  if (fixedViewProj) return *fixedViewProj;
  return projective() * view();
}

Matrix4x4 Camera::viewLwc() const {
  return fixedViewLwc ? *fixedViewLwc : mkView(Vec3(), angles);
}

Matrix4x4 Camera::viewProjLwc() const {
  return projective() * viewLwc();
}

Matrix4x4 Camera::viewShadow(const Vec3& lightDir, size_t layer) const {
  assert(layer < 2);
  if (fixedShadow[layer]) return *fixedShadow[layer];
  return mkViewShadow(inter.target, angles.y - 90, viewProj(), lightDir, layer);
}

Matrix4x4 Camera::viewShadowLwc(const Vec3& lightDir, size_t layer) const {
  assert(layer < 2);
  if (fixedShadowLwc[layer]) return *fixedShadowLwc[layer];
  return mkViewShadow(inter.target - origin, angles.y - 90, projective() * viewLwc(), lightDir, layer);
}

Matrix4x4 Camera::viewShadowVsm(const Vec3& lightDir) const {
  if (fixedVsm) return *fixedVsm;
  return mkViewShadowVsm(inter.target, lightDir);
}

Matrix4x4 Camera::viewShadowVsmLwc(const Vec3& lightDir) const {
  if (fixedVsmLwc) return *fixedVsmLwc;
  return mkViewShadowVsm(inter.target - (origin + shake), lightDir);
}

Matrix4x4 Camera::mkView(const Vec3& pos, const Vec3& spin) {
  Matrix4x4 v = Matrix4x4::mkIdentity();
  // Negated axes and the extra quarter turn make yaw 0 look along +x, matching moveForward and
  // calcLookAtAngles. The position is subtracted last, which means it is applied to a point first.
  for (int c = 0; c < 3; ++c) scaleCol(v, c, -1);
  Matrix4x4 r = Matrix4x4::mkIdentity();
  r.rotateOX(spin.x);
  r.rotateOY(spin.y);
  r.rotateOZ(spin.z);
  r.rotateOY(90);
  v.mul(r);
  addToCol3(v, -pos.x, -pos.y, -pos.z);
  return v;
}

Matrix4x4 Camera::mkViewShadow(const Vec3& center, float rotation, const Matrix4x4& viewProj, const Vec3& lightDir,
                               size_t layer) {
  assert(layer < 2);
  Vec3 ldir = lightDir;
  // A light at the horizon would shear without bound.
  if (std::abs(ldir.y) < 0.005f) {
    // signbit keeps the light on its side of the horizon, even for -0. The slopes lx and lz below
    // then stay under 200.
    ldir.y            = std::signbit(ldir.y) ? -0.005f : 0.005f;
    const float horiz = std::sqrt(ldir.x * ldir.x + ldir.z * ldir.z);
    if (horiz > 0) {
      ldir.x *= 0.999975f / horiz;
      ldir.z *= 0.999975f / horiz;
    } else {
      ldir.x = 0.999975f;
    }
  }

  // Finds the width visible at the centre's depth by taking the left and right screen edges back
  // to world space.
  const Vec3 c   = projected(viewProj, center);
  Matrix4x4 inv  = viewProj;
  inv.inverse();
  const Vec3 a   = projected(inv, Vec3(-1, c.y, c.z));
  const Vec3 b   = projected(inv, Vec3(1, c.y, c.z));
  const float vw = (b - a).length();

  // The near layer widens with the view but covers no less than 1024 units per clip unit: a width
  // of 3000 gives 1 / 3000. The far layer is fixed.
  const float h = layer == 0 ? 1.f / std::max(1024.f, vw) : 1.f / 5120.f;
  const float v = layer == 0 ? 1.f / 5120.f : 1.f / 25600.f;

  Matrix4x4 s = Matrix4x4::mkIdentity();
  s.rotate(-90, 1, 0, 0);
  s.rotate(rotation, 0, 1, 0);
  scaleCol(s, 0, h);
  scaleCol(s, 1, v);
  scaleCol(s, 2, h);
  // Adding the centre before the axes are negated makes the matrix act on the point minus the
  // centre.
  addToCol3(s, center.x, center.y, center.z);
  for (int k = 0; k < 3; ++k) scaleCol(s, k, -1);

  const float sl  = std::abs(ldir.y);
  const float lx  = ldir.x / sl;
  const float lz  = ldir.z / sl;
  const float ang = -rotation * std::numbers::pi_v<float> / 180.f;
  const float sn = std::sin(ang), cs = std::cos(ang);
  // Shears by height along the light's slope, so that points on one ray of a light from above
  // share a place in the map.
  s[1][0] = h * (lx * cs - lz * sn);
  s[1][1] = h * (lx * sn + lz * cs);

  // Squeezes the map along the light's azimuth by sl: turn that direction onto x, scale, turn
  // back.
  const float phi   = std::atan2(ldir.z, ldir.x) * 180.f / std::numbers::pi_v<float>;
  const float delta = std::fmod(phi, 360.f) - std::fmod(rotation, 360.f);
  Matrix4x4 k       = Matrix4x4::mkIdentity();
  k.rotate(delta, 0, 0, 1);
  for (int r = 0; r < 4; ++r) k[3][r] += -0.5f * k[0][r] + 0.5f * sl * k[0][r];
  scaleCol(k, 0, sl);
  k.rotate(-delta, 0, 0, 1);
  s = k * s;

  if (layer == 1) {
    Matrix4x4 w = Matrix4x4::mkIdentity();
    // Makes w = 1 - 0.4y, so the map magnifies towards y = 1 (1 / 0.6) and shrinks towards y = -1
    // (1 / 1.4).
    w[1][3]     = -0.4f;
    s           = w * s;
  }

  // Shear and warp have moved the centre. This finds the point that now lands on zero and shifts
  // the input so that the centre lands there, ready for the final placement.
  Matrix4x4 sInv = s;
  sInv.inverse();
  const Vec3 o = projected(sInv, Vec3());
  addToCol3(s, o.x - center.x, o.y - center.y, o.z - center.z);

  return (layer == 0 ? translation(0, 0.8f, 0.5f) : translation(0, 0.5f, 0.5f)) * s;
}

Matrix4x4 Camera::mkViewShadowVsm(const Vec3& center, const Vec3& l) {
  // A vector at right angles to the light; near the z axis the first form would shrink to nothing,
  // so another is used.
  Vec3 r = std::abs(l.z) < 0.999f ? Vec3(l.y, -l.x, 0) : Vec3(0, l.z, -l.y);
  if (r.length() != 0) r = r / r.length();
  const Vec3 u = Vec3::crossProduct(r, l);
  Matrix4x4 m(r.x, u.x, l.x, 0, r.y, u.y, l.y, 0, r.z, u.z, l.z, 0, 0, 0, 0, 1);
  m.transpose();
  Matrix4x4 sc = Matrix4x4::mkIdentity();
  // 1024 units per clip unit across, and a depth of 25600 either way of the centre, which the last
  // step moves to 0.5.
  sc.scale(1.f / 1024.f, 1.f / 1024.f, 1.f / 51200.f);
  m = sc * m;
  addToCol3(m, -center.x, -center.y, -center.z);
  return translation(0, 0, 0.5f) * m;
}
