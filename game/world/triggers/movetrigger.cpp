/*
 * Moves an object along the key poses of its record and fires its target on arrival. Trigger,
 * untrigger and key messages choose a state and a target key; preProcessTrigger starts or reverses
 * the motion. Each tick adds to frameTime, places the object between two keys and steps frame once
 * the segment's time is used up. When frame equals targetFrame, the next tick finishes in
 * postProcessTrigger, which can hold the mover open before it closes. frame is the key last
 * reached and frameTime the time since then, so both must change together.
 */
#include "movetrigger.h"

#include "game/serialize.h"
#include "graphics/mesh/animmath.h"
#include "graphics/mesh/objvisual.h"
#include "resources.h"
#include "world/objects/sound.h"
#include "world/triggers/triggertime.h"
#include "world/world.h"

#include <skarda/vobs/misc.h>
#include <skarda/world/vob.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
using Vec3 = Vantor::Vec3;

Vec3 toVec(const skarda::Vec3& v) {
  return {v.x, v.y, v.z};
}

// These curves keep 0 at 0 and 1 at 1, so easing never shifts a key pose. At 0.5 they give 0.375,
// 0.625 and 0.5; the slope is zero at the end named as slow, and at both ends for smooth.
float slowStart(float a) { return a * a * (2 - a); }
float slowEnd(float a) { return a * (1 + a - a * a); }
float smooth(float a) { return a * a * (3 - 2 * a); }
}  // namespace

MoveTrigger::MoveTrigger(Vob* parent, World& owner, const skarda::VMover& rec, Flags flags)
    : AbstractTrigger(parent, owner, rec, flags),
      moverKeyFrames(rec.keyframes),
      behavior(rec.behavior),
      speedType(rec.speed_mode),
      lerpType(rec.lerp_mode),
      autoRotate(rec.auto_rotate),
      sfxOpenStart(rec.sfx_open_start),
      sfxOpenEnd(rec.sfx_open_end),
      sfxCloseStart(rec.sfx_close_start),
      sfxCloseEnd(rec.sfx_close_end),
      sfxMoving(rec.sfx_transitioning),
      visualName(rec.visual != nullptr ? rec.visual->name : std::string()),
      stayOpenTime(msFromSeconds(rec.stay_open_time_sec)) {
  const size_t n = moverKeyFrames.size();
  keyframes.resize(n);
  const float s = rec.speed;
  if (s > 0) {
    // keyframes[i].ticks is the time in milliseconds from key i to the next, the last key wrapping
    // to the first. A distance of 500 at speed 0.25 takes 2000.
    for (size_t i = 0; i < n; ++i) {
      const auto& ki = moverKeyFrames[i];
      const auto& kj = moverKeyFrames[(i + 1) % n];
      const float d  = (toVec(kj.position) - toVec(ki.position)).length();
      double t       = 0;
      if (d > 0.01f) {
        t = double(d) / double(s);
      } else {
        // Keys at the same place are timed by their turn. 2 * dot * dot - 1 is the cosine of the
        // angle between the rotations, whatever the signs of the quaternions. A quarter turn at
        // speed 0.005, scaled to 1.5, takes 0.25 * 1000 / 1.5, cut to 166.
        const double dot = double(ki.rotation.x) * kj.rotation.x + double(ki.rotation.y) * kj.rotation.y +
                           double(ki.rotation.z) * kj.rotation.z + double(ki.rotation.w) * kj.rotation.w;
        const double angle = std::acos(std::clamp(2 * dot * dot - 1, -1.0, 1.0)) * 180.0 / std::numbers::pi;
        t                  = angle / 360.0 * 1000.0 / double(scaleRotSpeed(s));
      }
      // Cut, at least 1, and within range whatever the file says.
      const double cut = std::isfinite(t) ? std::floor(t) : 0;
      // Converting a double beyond the range of uint64_t is undefined in C++; 1.8e19 lies just
      // below that limit of about 1.845e19.
      keyframes[i].ticks = cut < 1 ? 1 : cut >= 1.8e19 ? uint64_t(-1) : uint64_t(cut);
    }
  }
  if (rec.cd_static || rec.cd_dynamic) {
    const ProtoMesh* proto = Resources::loadMesh(visualName);
    if (proto != nullptr && owner.physic() != nullptr) physic.emplace(*proto, *owner.physic(), true);
  }
  // pos0 takes the first key out of the placed transform, so pos0 times the pose of key 0 gives
  // the level's placement again, and the other keys move relative to it.
  Vantor::Matrix4x4 k0 = n > 0 ? mkMatrix(moverKeyFrames[0]) : transform();
  k0.inverse();
  pos0 = localTransform() * k0;
  invalidateView();
  moveEvent();
}

// Affects turns on the spot only; travel between keys uses the speed as it is.
float MoveTrigger::scaleRotSpeed(float speed) const {
  if (world.name() == "newworld.zen" && vobName.size() > 15 && std::string_view(vobName).starts_with("NW_HARBOUR_BOAT_"))
    return speed * 7;
  return speed < 0.006f ? speed * 300 : speed;
}

// The message handlers and tick ask this before they index keys or use nextFrame and prevFrame,
// which need at least one key.
bool MoveTrigger::canRun() const {
  return moverKeyFrames.size() >= 2 && keyframes[0].ticks > 0;
}

// A loop wraps around, while other behaviors stop at the last key: from key 3 of 4 the next is 0
// or again 3.
uint32_t MoveTrigger::nextFrame(uint32_t i) const {
  const uint32_t n = uint32_t(moverKeyFrames.size());
  if (behavior == skarda::MoverBehavior::LOOP) return (i + 1) % n;
  return std::min(i + 1, n - 1);
}

uint32_t MoveTrigger::prevFrame(uint32_t i) const {
  const uint32_t n = uint32_t(moverKeyFrames.size());
  if (behavior == skarda::MoverBehavior::LOOP) return (i + n - 1) % n;
  return i == 0 ? 0 : i - 1;
}

void MoveTrigger::onTrigger(const TriggerEvent&) {
  if (!canRun()) return;
  const State previous = state;
  switch (behavior) {
    case skarda::MoverBehavior::TOGGLE:
      // At rest on key 0 or while closing it opens; from another position or while opening it
      // closes.
      state = (state == Idle && frame == 0) || state == Close ? Open : Close;
      break;
    case skarda::MoverBehavior::TRIGGER_CONTROL:
      if (state == Idle && frame == 0) state = Open;
      break;
    // A trigger during the hold restarts the waiting time, and one during closing opens the mover
    // again.
    case skarda::MoverBehavior::OPEN_TIME:
      if (state == OpenTimed)
        frameTime = 0;
      else
        state = Open;
      break;
    case skarda::MoverBehavior::LOOP:
      state = Loop;
      break;
    default:
      break;
  }
  preProcessTrigger(previous);
}

void MoveTrigger::onUntrigger(const TriggerEvent&) {
  if (!canRun()) return;
  // Closes only from rest and away from key 0; an untrigger that arrives in motion is not kept for
  // later.
  if (behavior != skarda::MoverBehavior::TRIGGER_CONTROL || state != Idle || frame == 0) return;
  state       = Close;
  targetFrame = 0;
  emitSound(sfxCloseStart, true);
  invalidateView();
  enableTicks();
}

void MoveTrigger::onGotoMsg(const TriggerEvent& evt) {
  if (!canRun() || behavior != skarda::MoverBehavior::SINGLE_KEYS || state != Idle) return;
  const uint32_t n = uint32_t(moverKeyFrames.size());
  // The key is checked for each message kind, even those that do not use it.
  if (evt.move.key < 0 || uint32_t(evt.move.key) >= n) return;
  state = SingleKey;
  switch (skarda::MoverMessageType(evt.move.msg)) {
    case skarda::MoverMessageType::NEXT:
      targetFrame = std::min(frame + 1, n - 1);
      break;
    case skarda::MoverMessageType::FIXED_DIRECT:
    case skarda::MoverMessageType::FIXED_ORDER:
      targetFrame = uint32_t(evt.move.key);
      break;
    case skarda::MoverMessageType::PREVIOUS:
      targetFrame = frame == 0 ? 0 : frame - 1;
      break;
    default:
      break;
  }
  preProcessTrigger(Idle);
}

void MoveTrigger::preProcessTrigger(State previous) {
  // An unchanged state means the message had no effect, so a running motion goes on undisturbed.
  if (state == previous || state == Idle) return;
  const uint32_t n = uint32_t(moverKeyFrames.size());
  if (state == Open || state == Close) {
    const bool opening = state == Open;
    targetFrame        = opening ? n - 1 : 0;
    emitSound(opening ? sfxOpenStart : sfxCloseStart, true);
    // With 300 of 1000 ms run from key 0, closing continues from key 1 with 700 ms. calcProgress
    // then yields 1 - 0.7 = 0.3, the same place as before, so the mover does not jump.
    if (previous == (opening ? Close : Open)) {
      // Back over the segment it is crossing, with the time run on it given back.
      if (opening && frame > 0) {
        frame     = frame - 1;
        frameTime = keyframes[frame].ticks > frameTime ? keyframes[frame].ticks - frameTime : 0;
      } else if (!opening && frame < n - 1) {
        frameTime = keyframes[frame].ticks > frameTime ? keyframes[frame].ticks - frameTime : 0;
        frame     = frame + 1;
      } else {
        frameTime = 0;
      }
      // A reversed mover already has its moving view and its ticks.
      return;
    }
  }
  invalidateView();
  enableTicks();
}

void MoveTrigger::postProcessTrigger() {
  if (!target.empty()) world.triggerEvent(TriggerEvent(target, vobName, TriggerEvent::T_Trigger));
  // The sounds depend on the state just finished, so they come before it changes.
  if (state == Open) emitSound(sfxOpenEnd, true);
  if (state == Close) emitSound(sfxCloseEnd, true);
  // Ticks stay on during the hold, since tick measures it with frameTime.
  if (behavior == skarda::MoverBehavior::OPEN_TIME && state == Open) {
    state     = OpenTimed;
    frameTime = 0;
    return;
  }
  state = Idle;
  invalidateView();
  disableTicks();
}

void MoveTrigger::tick(uint64_t dt) {
  if (!canRun()) {
    // A loaded save may ask a mover that cannot run to move.
    state = Idle;
    invalidateView();
    disableTicks();
    return;
  }
  frameTime = saturatingAdd(frameTime, dt);
  if (state == OpenTimed) {
    if (frameTime <= stayOpenTime) return;
    state       = Close;
    targetFrame = 0;
    // Time beyond the hold counts toward closing: with a hold of 2000, a frameTime of 2016 leaves
    // 16.
    frameTime -= stayOpenTime;
    if (frame == 0) {
      postProcessTrigger();
      return;
    }
  } else if (frame == targetFrame) {
    postProcessTrigger();
    return;
  }
  // The pose is set before frame moves on. Progress is capped at 1, so a tick that overruns the
  // segment still puts the mover exactly on the key; the other order would start the next segment
  // too early.
  advanceAnim();
  updateFrame();
  emitSound(sfxMoving, true);
}

void MoveTrigger::advanceAnim() {
  const uint32_t n = uint32_t(moverKeyFrames.size());
  uint32_t from = frame, to = nextFrame(frame);
  // Closing from key 2 uses the segment from 1 to 2, the same one as opening, and calcProgress
  // runs it backward. On key 0 the pair stays 0 and 1.
  if (state == Close) {
    if (behavior == skarda::MoverBehavior::LOOP) {
      from = prevFrame(frame);
      to   = (from + 1) % n;
    } else {
      from = frame == 0 ? 0 : frame - 1;
      to   = std::min(std::max(frame, 1u), n - 1);
    }
  }
  setLocalTransform(pos0 * calcTransform(from, to, calcProgress(from, to)));
}

void MoveTrigger::updateFrame() {
  if (state != Close) {
    if (frameTime >= keyframes[frame].ticks) {
      frame     = nextFrame(frame);
      // At most one key is passed per tick, and the time beyond the segment is dropped: 1010 of
      // 1000 ms starts the next one at 0.
      frameTime = 0;
    }
    return;
  }
  // When closing, the segment being crossed belongs to the key before, so its ticks count.
  const uint32_t k = prevFrame(frame);
  if (frameTime >= keyframes[k].ticks) {
    frame     = k;
    frameTime = 0;
  }
}

float MoveTrigger::calcProgress(uint32_t from, uint32_t to) const {
  const uint64_t len = keyframes[from].ticks;
  const float d      = len == 0 ? 1.f : std::min(1.f, float(double(frameTime) / double(len)));
  // Segments always run from the lower key to the higher, so closing turns the fraction around: a
  // quarter of the time gives 0.75.
  const float a      = state == Close ? 1 - d : d;
  const uint32_t n   = uint32_t(moverKeyFrames.size());
  // The modes without SEGMENT ease just the outer ends of the whole path, which a loop does not
  // have. With two keys, one segment is both first and last and gets smooth.
  const bool start   = from == 0 && state != Loop;
  const bool end     = to == n - 1 && state != Loop;
  float v            = a;
  switch (speedType) {
    case skarda::MoverSpeedType::CONSTANT:
      break;
    case skarda::MoverSpeedType::SLOW_START_END:
      v = start && end ? smooth(a) : start ? slowStart(a) : end ? slowEnd(a) : a;
      break;
    case skarda::MoverSpeedType::SLOW_START:
      v = start ? slowStart(a) : a;
      break;
    case skarda::MoverSpeedType::SLOW_END:
      v = end ? slowEnd(a) : a;
      break;
    case skarda::MoverSpeedType::SEGMENT_SLOW_START_END:
      v = smooth(a);
      break;
    case skarda::MoverSpeedType::SEGMENT_SLOW_START:
      v = slowStart(a);
      break;
    case skarda::MoverSpeedType::SEGMENT_SLOW_END:
      v = slowEnd(a);
      break;
  }
  return std::min(1.f, v);
}

Vantor::Matrix4x4 MoveTrigger::calcTransform(uint32_t from, uint32_t to, float a) const {
  const auto& k1 = moverKeyFrames[from];
  const auto& k2 = moverKeyFrames[to];
  skarda::AnimationSample s;
  Vec3 dir;
  if (lerpType == skarda::MoverLerpType::LINEAR) {
    s   = mix(k1, k2, a);
    dir = toVec(k2.position) - toVec(k1.position);
  } else {
    const Vec3 p0 = toVec(moverKeyFrames[prevFrame(from)].position), p1 = toVec(k1.position),
               p2 = toVec(k2.position), p3 = toVec(moverKeyFrames[nextFrame(to)].position);
    // A cubic from p1 at a = 0 to p2 at a = 1, with slopes p2 - p0 and p3 - p1. Neighboring
    // segments thus share the slope at their common key. At an end without wrapping, the missing
    // neighbor is the end key itself.
    const Vec3 A = p1 - p0 - p2 + p3, B = 2.f * p0 - 2.f * p1 + p2 - p3, C = p2 - p0;
    const Vec3 p = p1 + C * a + B * (a * a) + A * (a * a * a);
    // The derivative of p, which gives the heading for autoRotate.
    dir          = C + 2.f * a * B + 3.f * a * a * A;
    s.position   = {p.x, p.y, p.z};
    s.rotation   = slerp(k1.rotation, k2.rotation, a);
  }
  if (!autoRotate) return mkMatrix(s);
  const float len = dir.length();
  if (len > 0) dir = dir / len;
  // With autoRotate the heading replaces the rotation of the keys. A nearly vertical one is almost
  // parallel to the y axis, where the cross product would shrink toward zero, so the x axis serves
  // as up.
  Vec3 up = std::abs(dir.y) >= 0.999f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  Vec3 side = Vec3::crossProduct(up, dir);
  if (const float l = side.length(); l > 0) side = side / l;
  up = Vec3::crossProduct(dir, side);
  return Vantor::Matrix4x4(side.x, up.x, dir.x, s.position.x, side.y, up.y, dir.y, s.position.y, side.z, up.z, dir.z,
                           s.position.z, 0, 0, 0, 1);
}

void MoveTrigger::emitSound(const std::string& name, bool freeSlot) {
  if (name.empty()) return;
  Sound snd(world, Sound::T_Regular, name, position(), 0, freeSlot);
  snd.play();
}

void MoveTrigger::invalidateView() {
  // Drawn as a moving mesh only while it moves, so at rest it joins the static geometry.
  viewDynamic            = state != Idle;
  const ProtoMesh* proto = Resources::loadMesh(visualName);
  setView(viewDynamic ? world.addView(proto) : world.addStaticView(proto, true));
}

void MoveTrigger::setView(MeshObjects::Mesh&& m) {
  view = std::move(m);
  // A new view must be given the current transform, as no move may follow to set it.
  view.setObjMatrix(transform());
}

// The touch zone, the drawn mesh and the collision body follow the object together; the body
// exists only if the record asked for collision and the mesh was found.
void MoveTrigger::moveEvent() {
  AbstractTrigger::moveEvent();
  view.setObjMatrix(transform());
  if (physic) physic->setObjMatrix(transform());
}

void MoveTrigger::save(Serialize& fout) const {
  AbstractTrigger::save(fout);
  fout.write(pos0, uint8_t(state), frameTime, frame, targetFrame);
}

void MoveTrigger::load(Serialize& fin) {
  if (!fin.setEntry("worlds/", world.name(), "/mobsi/", vobObjectID, "/data")) return;
  AbstractTrigger::load(fin);
  uint8_t st = 0;
  fin.read(pos0, st, frameTime, frame);
  // Saves before version 50 hold no target key, so the present one stays.
  if (fin.version() >= 50) fin.read(targetFrame);
  state = st <= SingleKey ? State(st) : Idle;
  // Damaged saves must not index past the keys.
  const uint32_t n = uint32_t(moverKeyFrames.size());
  frame            = n == 0 ? 0 : std::min(frame, n - 1);
  // 0xFFFFFFFF is let through as it is, since clamping would turn it into the last key.
  if (targetFrame != 0xFFFFFFFF) targetFrame = n == 0 ? 0 : std::min(targetFrame, n - 1);
  // A mover at rest needs no new view here; one saved in motion has to be drawn as moving and
  // receive ticks again.
  if (state != Idle) {
    invalidateView();
    ticksEnabled = false;
    enableTicks();
  }
}
