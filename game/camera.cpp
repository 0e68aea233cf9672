/*
 * Keeps the camera's wished pose (spin, range, zoom and followed point) and picks the definition
 * that shapes it. Mode switches, zoom and mouse input write that pose; the per-frame tick reads it
 * and leaves the resulting eye in origin and angles. World, player and definitions come from
 * bindContext once it has been called, otherwise from the running Morrak instance. cameraDef()
 * looks at the current mode, so a new mode has to be stored before its definition is asked for.
 */
#include "camera.h"

#include "game/definitions/cameradefinitions.h"
#include "game/savelayout.h"
#include "game/serialize.h"
#include "morrak.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"

#include <skarda/addon/camera.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A definition with equal minimum and maximum range is a fixed-distance camera: no zoom to speak of.
float bestZoom(const skarda::ICamera& def) {
  // Inverse of the range formula in reset: a range of 2 to 10 with best 4 gives 2 / 8 = 0.25.
  const float span = def.max_range - def.min_range;
  if (span == 0) return 0;
  return (def.best_range - def.min_range) / span;
}

bool isCombatOrWalk(Camera::Mode m) {
  // Relies on the enum order; the values 1 to 5 take in Inventory as well.
  return m >= Camera::Normal && m <= Camera::Magic;
}

}  // namespace

Camera::Camera() {
  // The projection stays all zero until setViewport builds a perspective.
  const float zero[16] = {};
  proj.setData(zero);
}

void Camera::bindContext(World* w, Npc* pl, const CameraDefinitions* d) {
  // From here on null pointers count as answers too: the lookups no longer fall back to Morrak.
  bound       = true;
  boundWorld  = w;
  boundPlayer = pl;
  defs        = d;
}

World* Camera::world() const {
  if (bound) return boundWorld;
  Morrak* game = Morrak::inst();
  return game != nullptr ? game->world() : nullptr;
}

Npc* Camera::player() const {
  if (bound) return boundPlayer;
  Morrak* game = Morrak::inst();
  return game != nullptr ? game->player() : nullptr;
}

// Dialogue wins over looking back, and looking back over first person, which replaces just the
// Normal and Melee cameras. Modes without a case of their own, such as Cutscene, get the standard
// camera. The static fallback keeps the returned reference valid when there are no definitions.
const skarda::ICamera& Camera::cameraDef() const {
  static const skarda::ICamera none{};
  const CameraDefinitions* d = bound ? defs : Morrak::cameraDef();
  if (d == nullptr) return none;
  if (camMod == Dialog) return d->dialogCam();
  if (lbEnable) return d->backCam();
  if (fpEnable && (camMod == Normal || camMod == Melee)) return d->fpCam();
  switch (camMod) {
    case Inventory:
      return d->inventoryCam();
    case Melee:
      return d->meleeCam();
    case Ranged:
      return d->rangeCam();
    case Magic:
      return d->mageCam();
    case Death:
      return d->deathCam();
    case Swim:
      return d->swimCam();
    case Dive:
      return d->diveCam();
    case Fall:
      return d->fallCam();
    case Mobsi: {
      // The object's scheme and the side of it the player stands at pick the camera.
      const Npc* pl = player();
      if (pl == nullptr || pl->currentInteract == nullptr) return d->mobsiCam("", "");
      const Interactive& mob = *pl->currentInteract;
      return d->mobsiCam(mob.schemeName(), mob.posSchemeName());
    }
    default:
      return d->stdCam();
  }
}

void Camera::reset() {
  reset(player());
}

void Camera::reset(const Npc* npc) {
  const skarda::ICamera& def = cameraDef();
  userRange                  = bestZoom(def);
  state.range                = def.min_range + (def.max_range - def.min_range) * userRange;
  if (npc != nullptr) {
    state.target = npc->cameraBone(false);
    state.spin.x = def.best_elevation;
    state.spin.y = npc->rotation() + def.best_azimuth;
  } else {
    state.target = Vantor::Vec3();
    state.spin.x = def.best_elevation;
    state.spin.y = def.best_azimuth;
  }
  state.spin.z += def.best_rot_z;
  // A negative time step tells the follow functions to snap, so the target does not glide in from
  // the old pose.
  tickThirdPerson(-1);
}

void Camera::save(Serialize& fout) const {
  fout.setEntry(SaveLayout::camera);
  // load reads the same fields in the same order; change both together.
  fout.write(state.range, state.spin, state.target, inter.target, inter.rotOffset, origin, angles, veloTrans,
             userRange);
}

void Camera::load(Serialize& fin, Npc* pl) {
  // Reset first, so that a save of version 54 or older, or one without a camera entry, still
  // leaves a usable pose.
  reset(pl);
  if (fin.version() <= 54) return;
  if (!fin.setEntry(SaveLayout::camera)) return;
  fin.read(state.range, state.spin, state.target, inter.target, inter.rotOffset, origin, angles, veloTrans,
           userRange);
}

void Camera::changeZoom(int delta) {
  if (fpEnable) return;
  // Only the sign of delta counts. A step is 0.02, so 50 steps cross the whole range, and a
  // smaller userRange means a shorter distance.
  userRange += delta > 0 ? -0.02f : 0.02f;
  userRange = std::clamp(userRange, 0.f, 1.f);
}

void Camera::rotateLeft(uint64_t dt) {
  // One degree per 15 ms, about 67 degrees a second.
  state.spin.y += float(dt) / 15.f;
}

void Camera::rotateRight(uint64_t dt) {
  state.spin.y -= float(dt) / 15.f;
}

// Moves one unit per millisecond whatever the pitch, as the three factors form a unit vector. Yaw
// 0 leads along +x, yaw 90 along +z, and a positive pitch leads downwards.
void Camera::moveForward(uint64_t dt) {
  const float d = float(dt);
  const float a = -angles.y * std::numbers::pi_v<float> / 180.f;
  const float b = angles.x * std::numbers::pi_v<float> / 180.f;
  origin.x += std::cos(a) * std::cos(b) * d;
  origin.y -= std::sin(b) * d;
  origin.z -= std::sin(a) * std::cos(b) * d;
}

void Camera::moveBack(uint64_t dt) {
  const float d = float(dt);
  const float a = -angles.y * std::numbers::pi_v<float> / 180.f;
  const float b = angles.x * std::numbers::pi_v<float> / 180.f;
  origin.x -= std::cos(a) * std::cos(b) * d;
  origin.y += std::sin(b) * d;
  origin.z += std::sin(a) * std::cos(b) * d;
}

// Pitch is left out, so sideways steps stay level.
void Camera::moveLeft(uint64_t dt) {
  const float d = float(dt);
  const float a = -angles.y * std::numbers::pi_v<float> / 180.f;
  origin.x += std::sin(a) * d;
  origin.z += std::cos(a) * d;
}

void Camera::moveRight(uint64_t dt) {
  const float d = float(dt);
  const float a = -angles.y * std::numbers::pi_v<float> / 180.f;
  origin.x -= std::sin(a) * d;
  origin.z -= std::cos(a) * d;
}

void Camera::reAim(const skarda::ICamera& def) {
  if (const Npc* pl = player()) {
    state.spin = Vantor::Vec3(def.best_elevation, pl->rotation() + def.best_azimuth, def.best_rot_z);
  } else {
    // Without a player there is no heading to start from, so the angles are added to the spin that
    // is there.
    state.spin += Vantor::Vec3(def.best_elevation, def.best_azimuth, def.best_rot_z);
  }
}

void Camera::setMode(Mode m) {
  if (m == camMod) return;
  const bool frozenOrFree = camDevMode == M_Freeze || camDevMode == M_Free;
  // Switching among these modes turns the camera but keeps the player's zoom and range.
  if (isCombatOrWalk(camMod) && isCombatOrWalk(m)) {
    camMod = m;
    if (!frozenOrFree) reAim(cameraDef());
    return;
  }
  // A cutscene drives origin and angles directly; the followed state takes them over so that the
  // next mode starts from the last shot.
  if (camMod == Cutscene) {
    state.spin   = angles;
    state.target = origin;
    inter.target = origin;
  }
  camMod = m;
  if (frozenOrFree) return;
  if (m == FirstPerson) {
    if (const Npc* pl = player()) state.spin = Vantor::Vec3(0, pl->rotation(), 0);
    return;
  }
  const skarda::ICamera& def = cameraDef();
  state.range                = def.best_range;
  // Zeroed because reAim adds to the spin when there is no player.
  state.spin                 = Vantor::Vec3();
  userRange                  = bestZoom(def);
  reAim(def);
}

void Camera::setDevMode(DevMode m) {
  if (m == camDevMode) return;
  if (m == M_Pinned) {
    // Stores the eye in the player's frame; tick projects it back through the current frame, so
    // the eye rides along. The angles stay in world terms.
    Vantor::Matrix4x4 frame = Vantor::Matrix4x4::mkIdentity();
    if (const Npc* pl = player()) frame = pl->cameraMatrix(false);
    frame.inverse();
    pin.origin = origin;
    frame.project(pin.origin);
    pin.spin = angles;
  }
  if (m == M_Free) {
    // Starts the wished spin at the current angles, otherwise the free camera would swing away at
    // once.
    state.spin   = angles;
    state.target = origin;
    inter.target = origin;
  }
  camDevMode = m;
}

void Camera::setLookBack(bool lb) {
  if (lb != lbEnable) lbEnable = lb;
}

void Camera::onRotateMouse(const Vantor::PointF& d) {
  // No limits here; the tick clamps the spin in the modes that need it.
  state.spin.x += d.x;
  state.spin.y += d.y;
}

float Camera::azimuth() const {
  // fmod leaves a value between -360 and 360, so one correction is enough: spin 350 against angle
  // 10 gives 340, then -20.
  float a = std::fmod(state.spin.y - angles.y, 360.f);
  if (a < -180) a += 360;
  if (a > 180) a -= 360;
  return a;
}
