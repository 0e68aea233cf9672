/*
 * Moves the camera once per frame. tick chooses a path by developer mode and then by mode, and
 * afterwards updates shake, eye speed and the water state from the eye's movement. The
 * third-person path runs in a fixed order: clamp the spin, ease the target, shorten the distance
 * at obstacles, ease the eye, and last compute the angles from where the eye really is. A negative
 * time step runs the same path without easing.
 */
#include "camera.h"

#include "game/globaleffects.h"
#include "graphics/mesh/animmath.h"
#include "morrak.h"
#include "physics/dynamicworld.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <skarda/addon/camera.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using Vantor::Matrix4x4;
using Vantor::Vec3;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float rad(float deg) {
  return deg * kPi / 180.f;
}

float deg(float rad) {
  return rad * 180.f / kPi;
}

// Roll about x and yaw about z of the usual Euler form, pitch 0, over half angles.
skarda::Quat fromAngles(const Vec3& a) {
  // The z angle of the input is not used. For x = 0, y = 90 this gives w and z of about 0.707,
  // which followRot turns back into a yaw of 90.
  const float cr = std::cos(rad(a.x) * 0.5f), sr = std::sin(rad(a.x) * 0.5f);
  const float cy = std::cos(rad(a.y) * 0.5f), sy = std::sin(rad(a.y) * 0.5f);
  skarda::Quat q;
  q.w = cr * cy;
  q.x = sr * cy;
  q.y = sr * sy;
  q.z = cr * sy;
  return q;
}

// Same rotation order as mkView, then inverted to lead from view to world. Turning (0, 0, 1) by it
// gives the direction from the target back to the eye; mkView negates its axes, so that is the
// opposite of the view direction.
Matrix4x4 orbit(float x, float y, float z) {
  Matrix4x4 r = Matrix4x4::mkIdentity();
  r.rotateOX(x);
  r.rotateOY(y);
  r.rotateOZ(z);
  r.rotateOY(90);
  r.inverse();
  return r;
}

Vec3 apply(const Matrix4x4& m, Vec3 v) {
  m.project(v);
  return v;
}

// The rotation part only: offsets and directions carry no translation.
Vec3 turn(const Matrix4x4& m, const Vec3& v) {
  return Vec3(m.at(0, 0) * v.x + m.at(1, 0) * v.y + m.at(2, 0) * v.z,
              m.at(0, 1) * v.x + m.at(1, 1) * v.y + m.at(2, 1) * v.z,
              m.at(0, 2) * v.x + m.at(1, 2) * v.y + m.at(2, 2) * v.z);
}

}  // namespace

void Camera::tick(uint64_t dt) {
  if (Morrak* game = Morrak::inst(); game != nullptr && game->isPause()) return;
  // A frozen dialogue goes on: its pose stays put, but range, shake and water state are still
  // refreshed. In a cutscene the tick leaves the pose alone.
  if (camDevMode == M_Freeze) {
    if (camMod != Dialog) return;
  } else if (camMod == Cutscene) {
    return;
  }

  const float dtF            = float(dt) / 1000.f;
  const skarda::ICamera& def = cameraDef();
  state.range                = def.min_range + (def.max_range - def.min_range) * userRange;
  // Taken before the eye moves; both the speed and the water test compare against it.
  const Vec3 prevOrigin      = origin;

  switch (camDevMode) {
    case M_Free:
      // At speed 10 a 16 ms frame covers 16% of the remaining turn, and a frame of 100 ms or more
      // reaches it.
      angles = followRot(angles, state.spin, dtF, 10);
      break;
    case M_Pinned: {
      Matrix4x4 frame = Matrix4x4::mkIdentity();
      if (const Npc* pl = player()) frame = pl->cameraMatrix(false);
      // Undoes the projection made by setDevMode, with the player's frame of this moment.
      origin = apply(frame, pin.origin);
      angles = pin.spin;
      break;
    }
    case M_Normal:
      if (camMod == FirstPerson)
        tickFirstPerson();
      else
        tickThirdPerson(dtF);
      break;
    case M_Freeze:
      break;
  }

  World* w = world();
  if (w != nullptr) {
    Vec3 s;
    if (GlobalEffects* fx = w->globalFx()) fx->shake(s);
    // Any step of 1 ms or more gives a factor of 1 and takes the new shake as it is; a step of 0
    // leaves the shake unchanged.
    const float k = std::min(1000.f * dtF, 1.f);
    shake += (s - shake) * k;
  }
  targetVelo = dtF > 0 ? (origin - prevOrigin).length() / dtF : 0;
  if (w != nullptr) waterTest(prevOrigin);
}

// Needs a world; tick checks for it before calling. Without a clear case from the player's state,
// the flag flips on an odd number of water surfaces crossed this frame, so it builds on its
// previous value.
void Camera::waterTest(const Vec3& prevOrigin) {
  World* w               = world();
  const DynamicWorld* dw = w->physic();
  if (dw == nullptr) return;
  const Npc* pl = w->npcPlayer();
  if (camDevMode != M_Free && pl != nullptr) {
    if (pl->isSwim()) {
      // A pitch below -8 looks up at the target, which puts the eye beneath it.
      inWater = angles.x < -8;
      return;
    }
    if ((pl->isInAir() || pl->isJumpAnim()) && !pl->isDead()) {
      // Counts surfaces between target and eye, with the target taken to be above water: one
      // crossing means the eye is under, two mean it is out again.
      inWater = dw->cameraRay(inter.target, origin).waterCol % 2 != 0;
      return;
    }
  }
  if (dw->cameraRay(prevOrigin, origin).waterCol % 2 != 0) inWater = !inWater;
}

void Camera::tickFirstPerson() {
  Matrix4x4 head = Matrix4x4::mkIdentity();
  if (const Npc* pl = player()) head = pl->cameraMatrix(true);
  state.spin   = clampRotation(state.spin);
  inter.target = state.target;
  // The eye sits 20 units along z in the head's frame; without a player that frame is the
  // identity.
  origin       = apply(head, Vec3(0, 0, 20));
  angles       = state.spin;
}

void Camera::tickThirdPerson(float dtF) {
  const skarda::ICamera& def = cameraDef();
  Vec3 tOff(def.target_offset_x, def.target_offset_y, def.target_offset_z);
  const Vec3 rOff(def.rot_offset_x, def.rot_offset_y, def.rot_offset_z);

  float range = 0;
  if (camMod == Dialog) {
    inter.rotOffset = Vec3();
    range           = dlgRange;
    // Dialogue takes the target and distance as given: no easing, offsets or spin limits.
    inter.target    = state.target;
  } else {
    // Scales the definition's range to the unit of dlgRange: 2.5 becomes 250.
    range           = 100.f * state.range;
    state.spin      = clampRotation(state.spin);
    inter.rotOffset = followRot(inter.rotOffset, rOff, dtF, def.velo_rot);
  }

  // Built after the clamp, so target offset and eye direction use the limited spin.
  const Matrix4x4 R = orbit(state.spin.x, state.spin.y, state.spin.z);
  if (camMod != Dialog) {
    tOff = turn(R, tOff);
    if (def.collision != 0) tOff = calcCameraColision(state.target, tOff);
    inter.target = followTarget(inter.target, state.target + tOff, dtF);
  }

  Vec3 dir = turn(R, Vec3(0, 0, 1));
  if (def.collision != 0) {
    // The angles at the unobstructed eye; the collision test needs them to place the near plane.
    const Vec3 a = calcLookAtAngles(inter.target + dir * range, inter.target, inter.rotOffset, state.spin);
    range        = calcCameraColision(inter.target, dir, a, range);
    // Too little room behind the target: look down from an elevation of 80 at distance 150
    // instead. This replacement position is not tested for collision again.
    if (range < 80) {
      dir   = turn(orbit(80, state.spin.y, a.z), Vec3(0, 0, 1));
      range = 150;
    }
  }

  // Without translation the eye stays where it is and just turns to the target.
  if (def.translate != 0) {
    const Vec3 dest = inter.target + dir * range;
    if (camMod == Dialog || dtF < 0)
      origin = dest;
    else
      origin += (dest - origin) * std::min(0.25f * def.velo_trans * dtF, 1.f);
  }
  // Uses the eased eye, not its destination, so the target stays in view while the eye lags.
  angles = calcLookAtAngles(origin, inter.target, inter.rotOffset, state.spin);
}

Vec3 Camera::clampRotation(Vec3 s) const {
  const Npc* pl = player();
  if (pl == nullptr) return s;
  const float heading = pl->rotation();
  s.x                 = std::clamp(s.x, -60.f, 85.f);
  // Limits the yaw relative to the player's heading and does not wrap it: heading 10 and spin 400
  // give 390, cut to 180, so 190.
  s.y                 = std::clamp(s.y - heading, -180.f, 180.f) + heading;
  return s;
}

Vec3 Camera::followTarget(const Vec3& pos, const Vec3& dest, float dtF) {
  const Vec3 d = dest - pos;
  // Snaps for resets and for tiny distances; veloTrans keeps its old value here.
  if (dtF <= 0 || d.length() <= minLength) return dest;
  if (inertiaTarget) {
    // Two stages: the stored velocity chases the distance, and the position follows the velocity,
    // which softens starts and stops. The caps at 1 keep a long frame from overshooting.
    veloTrans += (d - veloTrans) * std::min(8.f * dtF, 1.f);
    return pos + veloTrans * std::min(2.f * dtF, 1.f);
  }
  veloTrans = d;
  return pos + d * std::min(3.f * dtF, 1.f);
}

Vec3 Camera::followRot(const Vec3& cur, const Vec3& dest, float dtF, float speed) {
  if (dtF < 0) return dest;
  const skarda::Quat q = slerp(fromAngles(cur), fromAngles(dest), std::min(dtF * speed, 1.f));
  const float x        = std::atan2(2 * (q.w * q.x + q.y * q.z), 1 - 2 * (q.x * q.x + q.y * q.y));
  const float y        = std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.y * q.y + q.z * q.z));
  // The interpolation is not normalised and can step just past the unit sphere.
  const float p  = 2 * (q.w * q.y - q.x * q.z);
  // Equals the arcsine of p: p = 0 gives 2 * 45 - 90 = 0 degrees, p = 1 gives 90.
  const float z  = 2 * std::atan2(std::sqrt(std::max(1 + p, 0.f)), std::sqrt(std::max(1 - p, 0.f))) - kPi / 2;
  return Vec3(deg(x), deg(y), deg(z));
}

Vec3 Camera::calcLookAtAngles(const Vec3& origin, const Vec3& target, const Vec3& rotOffset, const Vec3& spin) {
  const Vec3 v      = target - origin;
  const float horiz = std::sqrt(v.x * v.x + v.z * v.z);
  const float pitch = deg(std::atan2(v.y, horiz));
  // Almost straight above or below, the horizontal direction means little and would jump, so the
  // yaw comes from the spin.
  const float yaw   = horiz < 4 ? spin.y : deg(std::atan2(v.z, v.x));
  // Pitch is negated: a target 100 ahead and 100 below gives x = 45 before the offset.
  return Vec3(-pitch - rotOffset.x, yaw - rotOffset.y, -rotOffset.z);
}

Vec3 Camera::calcCameraColision(const Vec3& from, const Vec3& offset) const {
  const World* w = world();
  if (w == nullptr || w->physic() == nullptr) return offset;
  const float len = offset.length();
  // Probes 25 units further than needed and stops 25 short of a hit. Offset 50 casts 75; a hit at
  // fraction 0.8 lies at 60 and leaves 35.
  const float L   = len + 25;
  const Vec3 n    = len > 0 ? offset / len : offset;
  const auto hit  = w->physic()->ray(from, from + n * L);
  if (!hit.hasCol) return offset;
  return n * std::max(L * hit.hitFraction - 25, 0.f);
}

float Camera::calcCameraColision(const Vec3& target, const Vec3& dir, const Vec3& a, float range) {
  const World* w = world();
  // A zero range leaves no eye direction to measure hits along.
  if (w == nullptr || w->physic() == nullptr || !(range > 0)) return range;
  // Casts nine rays from the target towards a 3 x 3 grid on the near plane of the unobstructed
  // eye, so a wall that would cut just a corner of the picture shortens the range too.
  const Vec3 eye = target + dir * range;
  Matrix4x4 m    = computedProjective();
  m.mul(mkView(eye, a));
  m.inverse();
  float best = range;
  for (int i = -1; i <= 1; ++i) {
    for (int j = -1; j <= 1; ++j) {
      ++raysCasted;
      Vec3 p(float(i), float(j), depthNear);
      m.project(p);
      const Vec3 d   = (p - target) / ((p - target).length() + 0.00001f);
      const auto hit = w->physic()->ray(target, target + d * (range + 25));
      if (!hit.hasCol) continue;
      // Measures the hit along the axis to the eye, not along the slanted ray, and keeps 25 units
      // clear: 200 on the axis allows 175.
      const float h = std::max(Vec3::dotProduct(hit.v - target, eye - target) / range - 25, 0.f);
      best          = std::min(best, h);
    }
  }
  return best;
}
