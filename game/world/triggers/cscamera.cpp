/*
 * Flies the game camera along timed key points and hands it back at the end. The constructor
 * builds one spline for the eye and one for the point looked at; onTrigger notes the start time,
 * makes this the world's current cut-scene camera and turns ticks on. Each tick derives the pose
 * afresh from the elapsed time, so no motion state builds up between frames. onUntrigger, sent
 * from outside or by tick itself, stops the ticks and returns the camera to normal mode if this
 * one is still current.
 */
#include "cscamera.h"

#include "camera.h"
#include "game/gamesession.h"
#include "morrak.h"
#include "world/triggers/triggertime.h"
#include "world/world.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <cmath>

namespace {
using Vec3 = Vantor::Vec3;

Camera* gameCamera(World& w) {
  GameSession* s = w.gameSession();
  return s != nullptr ? s->camera() : nullptr;
}
}  // namespace

CsCamera::KbSpline::KbSpline(const std::vector<std::shared_ptr<skarda::VCameraTrajectoryFrame>>& frames,
                             uint64_t /*duration*/, std::string_view name) {
  for (const auto& f : frames) {
    if (f == nullptr) continue;
    KeyFrame k;
    k.time           = f->time;
    const auto& t    = f->original_pose.columns[3];
    k.c[3]           = Vec3{t.x, t.y, t.z};
    k.motionType     = f->motion_type;
    if (k.time < 0) Vantor::Log::e("CsCamera: \"", name, "\" - negative frame duration");
    keyframe.push_back(k);
  }
  const size_t n = keyframe.size();
  if (n < 2) return;
  // A zero or negative span between keys (equal or falling times) drops that scaling: the
  // tangent stays unscaled instead of turning into a NaN.
  auto ratio = [](float num, float den) { return den > 0 && std::isfinite(num / den) ? num / den : 1.f; };
  // Each segment is a cubic through both its keys, stored on its first key; the last key has just
  // its point in c[3]. Inner tangents are scaled by the segment's share of the time, which keeps
  // the speed equal across a key: for x 0, 10, 40 at 0, 1, 3 s the middle key gets 40 / 3 = 13.3
  // on the 1 s side and 26.7 on the 2 s side.
  for (size_t k = 1; k < n; ++k) {
    const Vec3 p0 = keyframe[k - 1].c[3], p1 = keyframe[k].c[3];
    const float t0 = keyframe[k - 1].time, t1 = keyframe[k].time;
    const Vec3 T0  = k == 1 ? p1 - p0 : (p1 - keyframe[k - 2].c[3]) * ratio(t1 - t0, t1 - keyframe[k - 2].time);
    const Vec3 T1  = k + 1 < n ? (keyframe[k + 1].c[3] - p0) * ratio(t1 - t0, keyframe[k + 1].time - t0) : p1 - p0;
    auto& c        = keyframe[k - 1].c;
    c[0]           = 2.f * p0 - 2.f * p1 + T0 + T1;
    c[1]           = -3.f * p0 + 3.f * p1 - 2.f * T0 - T1;
    c[2]           = T0;
  }
  if (keyframe[0].time != 0) Vantor::Log::e("CsCamera: \"", name, "\" - invalid first frame");
}

Vec3 CsCamera::KbSpline::position(uint64_t t) const {
  if (keyframe.empty()) return {};
  if (keyframe.size() == 1) return keyframe[0].c[3];
  // Key times are in seconds, while t is in milliseconds.
  const double s = double(t) / 1000.0;
  if (s >= keyframe.back().time) return keyframe.back().c[3];
  // Finds the first key later than s, or the last key, and uses the segment that ends there.
  size_t k = 1;
  while (k + 1 < keyframe.size() && !(keyframe[k].time > s)) ++k;
  const KeyFrame& a = keyframe[k - 1];
  const KeyFrame& b = keyframe[k];
  const double span = double(b.time) - double(a.time);
  float u           = span > 0 ? float((s - a.time) / span) : 1.f;
  u                 = std::clamp(std::isfinite(u) ? u : 1.f, 0.f, 1.f);
  const bool slowA  = a.motionType == skarda::CameraMotion::SLOW;
  const bool slowB  = b.motionType == skarda::CameraMotion::SLOW;
  // Slightly bends the time near a slow key; the two exponents are reciprocals. Leaving a slow
  // key, u = 0.5 becomes about 0.498. If both keys are slow or neither is, u stays linear.
  if (slowA && !slowB) u = std::pow(u, 1.005f);
  if (slowB && !slowA) u = std::pow(u, 0.99502486f);
  return a.position(u);
}

CsCamera::CsCamera(Vob* parent, World& owner, const skarda::VirtualObject& rec, Flags flags)
    : AbstractTrigger(parent, owner, rec, flags) {
  auto* cam = dynamic_cast<const skarda::VCutsceneCamera*>(&rec);
  // A record refused here or below leaves the splines empty, and onTrigger then does nothing. The
  // negated comparison also refuses a NaN duration.
  if (cam == nullptr || cam->position_count <= 0 || !(cam->total_duration > 0)) return;
  if (cam->trajectory_for == skarda::CameraCoordinateReference::OBJECT ||
      cam->target_trajectory_for == skarda::CameraCoordinateReference::OBJECT) {
    Vantor::Log::d("Object camera not implemented, \"", vobName, "\"");
    return;
  }
  duration      = msFromSeconds(cam->total_duration);
  delay         = msFromSeconds(cam->auto_untrigger_last_delay);
  playerMovable = cam->auto_player_movable;
  autoUntrigger = cam->auto_untrigger_last;
  posSpline     = KbSpline(cam->trajectory_frames, duration, vobName);
  targetSpline  = KbSpline(cam->target_frames, duration, vobName);
}

// The subtraction is unsigned, so a start time ahead of the clock must give 0 instead of wrapping
// to a huge value.
uint64_t CsCamera::elapsed() const {
  const uint64_t now = world.tickCount();
  return now > timeTrigger ? now - timeTrigger : 0;
}

Vec3 CsCamera::position() const {
  if (posSpline.keyframe.size() == 1) return posSpline.keyframe[0].c[3];
  return posSpline.position(std::min(duration, elapsed()));
}

Vantor::PointF CsCamera::spin(Vec3& eye) const {
  Vec3 dir;
  if (targetSpline.keyframe.size() == 1) {
    dir = targetSpline.keyframe[0].c[3] - eye;
  } else if (targetSpline.keyframe.size() >= 2) {
    dir = targetSpline.position(std::min(duration, elapsed())) - eye;
  } else {
    // Without target keys the direction runs from the game camera's point, shake included, to the
    // eye; without a camera it is zero.
    Camera* cam = gameCamera(world);
    dir         = cam != nullptr ? eye - (cam->origin + cam->shake) : Vec3{};
  }
  eye             = dir;
  const float len = dir.length();
  // Looking up gives a negative x: direction (0, 1, 0) yields x = -90 and y = 0, while (0, 0, 1)
  // yields y = 90. The clamp keeps rounding from pushing asin out of its range.
  const float x   = len > 0 ? -std::asin(std::clamp(dir.y / len, -1.f, 1.f)) * 57.295776f : 0.f;
  const float y   = dir.x == 0 && dir.z == 0 ? 0.f : std::atan2(dir.z, dir.x) * 57.295776f;
  return {x, y};
}

void CsCamera::applyPose() {
  Camera* cam = gameCamera(world);
  if (cam == nullptr) return;
  Vec3 eye = position();
  cam->setPosition(eye);
  // spin overwrites its argument with the direction, so it gets a copy of the eye point.
  Vec3 dir         = eye;
  const auto angle = spin(dir);
  // A zero view direction has no angles; the previous ones stay.
  if (dir.length() > 0) cam->setAngles(angle);
}

void CsCamera::onTrigger(const TriggerEvent& evt) {
  if (hasTicksEnabled() || posSpline.keyframe.empty()) return;
  // The other camera must end before setCurrentCs, because its onUntrigger releases the game
  // camera only while it is still the current one.
  if (CsCamera* other = world.currentCs(); other != nullptr && other != this) other->onUntrigger(evt);
  timeTrigger = world.tickCount();
  world.setCurrentCs(this);
  enableTicks();
  Camera* cam = gameCamera(world);
  if (cam == nullptr || cam->isCutscene()) return;
  cam->setMode(Camera::Cutscene);
  applyPose();
}

void CsCamera::onUntrigger(const TriggerEvent&) {
  if (!hasTicksEnabled()) return;
  disableTicks();
  // When another camera has become current, only the ticks of this one stop; the game camera is no
  // longer its to reset.
  if (world.currentCs() != this) return;
  world.setCurrentCs(nullptr);
  if (Camera* cam = gameCamera(world)) {
    cam->setMode(Camera::Normal);
    if (Npc* pl = world.player())
      cam->reset(pl);
    else
      cam->setDevMode(Camera::M_Free);
  }
  if (Morrak* game = Morrak::inst(); game != nullptr && game->isBenchmarkMode()) game->onBenchmarkFinished();
}

void CsCamera::load(Serialize& fin) {
  AbstractTrigger::load(fin);
  // The flight's start time is not saved: a camera saved while flying would resume at a random
  // point, so it stays stopped.
  disableTicks();
}

void CsCamera::tick(uint64_t) {
  const uint64_t e = elapsed();
  // With duration 10000 and delay 2000, poses are set up to 10000, the last one holds, and the
  // first tick after 12000 ends the flight. Without automatic untrigger the pose holds until a
  // message ends it.
  if (e > saturatingAdd(duration, delay) && (autoUntrigger || vobName == "TIMEDEMO")) {
    onUntrigger(TriggerEvent("", "", TriggerEvent::T_Untrigger));
    return;
  }
  Camera* cam = gameCamera(world);
  if (e <= duration && cam != nullptr && cam->isCutscene()) applyPose();
}
