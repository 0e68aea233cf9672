// Walk targets, turning, fleeing and ladders: the long actions that outlive the AI action that
// started them and that the tick carries on.
#include "npc.h"

#include "game/gamescript.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {
using Vec3 = Vantor::Vec3;
using Turn = AnimationSolver::TurnType;

// Serves two distances: how near a ladder's attach point the character must be to take hold, and
// how far from a crowded way point implGoTo stops.
constexpr float ladderReach = 165.f;

// The movement answers checkLastBounce with true once the pause after its last bounce is over;
// a bounce is recent while it answers false.
bool recentBounce(const MoveAlgo& m) { return !m.checkLastBounce(); }
}  // namespace

// A character and a way point exclude each other as goals: target and isClose ask npc first, so a
// leftover pointer would win over the new goal.
void Npc::GoTo::set(Npc* to, GoToHint hnt) {
  npc  = to;
  wp   = nullptr;
  flag = hnt;
}

void Npc::GoTo::set(const WayPoint* to, GoToHint hnt) {
  npc  = nullptr;
  wp   = to;
  flag = hnt;
}

void Npc::GoTo::set(const Item* to) {
  pos  = to->position();
  flag = GT_Item;
}

void Npc::GoTo::set(const Vec3& to) {
  pos  = to;
  flag = GT_Point;
}

// A character is asked for its centre on each call, so the goal moves along with it, while pos is
// the place stored when the goal was set.
Vec3 Npc::GoTo::target() const {
  if (npc != nullptr) return npc->centerPosition();
  if (wp != nullptr) return wp->position();
  return pos;
}

// For an enemy the goal is weapon range and dist is ignored. Without a script the range can't be
// judged, so the goal counts as not reached.
bool Npc::GoTo::isClose(const Npc& self, float dist) const {
  if (flag == GT_Enemy && npc != nullptr) {
    GameScript* s = self.world().script();
    return s != nullptr && FightAlgo::isInWRange(self, *npc, *s);
  }
  if (npc != nullptr) return MoveAlgo::isClose(self, *npc, dist);
  if (wp != nullptr) return MoveAlgo::isClose(self, *wp, dist);
  return MoveAlgo::isClose(self, pos, dist);
}

void Npc::stopWalking() {
  if (setAnim(AnimationSolver::Idle)) return;
  stopWalkAnimation();
}

// Answers true while there is more to turn. False means facing the direction, but also no
// direction given or rotation not allowed, so callers can't take it as proof of facing.
bool Npc::rotateTo(float dx, float dz, float step, Turn anim, uint64_t dt) {
  if (dx == 0 && dz == 0) {
    setAnimRotate(0);
    return false;
  }
  if (!isRotationAllowed()) return false;

  // step is in degrees per second and dt in milliseconds: step 100 with dt 20 turns 2 degrees in
  // this tick.
  const float s   = float(dt) / 1000.f * step;
  const float a   = std::atan2(dz, dx) * 180.f / std::numbers::pi_v<float>;
  const float d   = a - angle;
  const float rad = d * std::numbers::pi_v<float> / 180.f;
  const float sn  = std::sin(rad);

  if (anim == Turn::None || std::cos(rad) > 0) {
    // Snaps to the exact angle once within two ticks' turn, so the character doesn't swing to and
    // fro across it. With s = 2, a gap of 3.5 truncates to 3, which is under 4, and the turn ends.
    if (float(std::abs(int(d) % 360)) <= 2 * s) {
      setAnimRotate(0);
      setDirection(a);
      return false;
    }
    if (sn == 0) {
      setAnimRotate(0);
      return true;
    }
    const float r = sn > 0 ? -1.f : 1.f;
    if (anim == Turn::None) {
      setAnimRotate(0);
      setDirection(angle - r * s);
      return true;
    }
    // Std and Whirl within 90 degrees turn with their animation below.
  } else {
    // More than a quarter turn away: the character turns on the spot.
    visual.stopWalkAnim(*this);
    if (sn == 0) {
      setAnimRotate(0);
      return true;
    }
  }
  // Turn::None has returned by now. A positive sine gives r = -1, and subtracting r * s raises the
  // angle: from 10 towards 50 with s = 2 the next angle is 12.
  const int r = sn > 0 ? -1 : 1;
  if (anim == Turn::Whirl)
    visual.setAnimWhirl(*this, r);
  else
    setAnimRotate(r);
  setDirection(angle - float(r) * s);
  return true;
}

bool Npc::turnTo(float dx, float dz, bool noAnim, uint64_t dt) {
  return rotateTo(dx, dz, turnSpeed(), noAnim ? Turn::None : Turn::Std, dt);
}

bool Npc::implTurnTo(float dx, float dz, Turn anim, uint64_t dt) { return rotateTo(dx, dz, turnSpeed(), anim, dt); }

// Turns to the direction the way point itself faces, not towards where it lies.
bool Npc::implTurnTo(const WayPoint* wp, Turn anim, uint64_t dt) {
  if (wp == nullptr) return false;
  return rotateTo(wp->direction().x, wp->direction().z, turnSpeed(), anim, dt);
}

bool Npc::implTurnTo(const Npc& oth, Turn anim, uint64_t dt) {
  if (&oth == this) return false;
  return rotateTo(oth.x - x, oth.z - z, turnSpeed(), anim, dt);
}

bool Npc::implTurnTo(const Npc& oth, uint64_t dt) { return implTurnTo(oth, Turn::Std, dt); }

bool Npc::implWhirlTo(const Npc& oth, uint64_t dt) { return implTurnTo(oth, Turn::Whirl, dt); }

bool Npc::implTurnAway(const Npc& oth, uint64_t dt) {
  if (&oth == this) return false;
  return rotateTo(x - oth.x, z - oth.z, turnSpeed(), Turn::Std, dt);
}

// Picks the arrival distance, then walks. True means the walk still needs the next tick, false
// that there is no goal or it has been reached.
bool Npc::implGoTo(uint64_t dt) {
  float dist = MoveAlgo::closeToPointThreshold * (recentBounce(mvAlgo) ? 0.5f : 1.5f);
  if (go2.npc != nullptr) {
    GameScript* s = owner.script();
    dist = s != nullptr ? FightAlgo::prefferedAttackDistance(*this, *go2.npc, *s) : dist;
  } else if (go2.wp != nullptr && go2.wp->useCount > 1) {
    // Someone already stands on the point: stop near it instead of pushing in.
    dist = ladderReach;
  }
  if (go2.empty()) return false;
  // In the air or on a usable object only the movement runs; the goal is kept and taken up again
  // afterwards.
  if (isInAir() || currentInteract != nullptr) {
    mvAlgo.tick(dt, MoveAlgo::NoFlag);
    return true;
  }
  return implGoTo(dt, dist);
}

bool Npc::implGoTo(uint64_t dt, float destDist) {
  auto stop = [this]() {
    stopWalking();
    go2.clear();
    return false;
  };

  // Fleeing has no point to arrive at: the character runs where it faces until something else
  // changes go2.
  if (go2.flag == GT_Flee) {
    setAnim(AnimationSolver::Move);
    mvAlgo.tick(dt, MoveAlgo::NoFlag);
    return true;
  }

  if (go2.isClose(*this, destDist)) {
    if (go2.flag == GT_Way) {
      const WayPoint* next = wayPath.first();
      // A ladder point stays at the front of the path, because setGoToLadder acts only when go2.wp
      // is still the path's first point. Other points are taken off as they become the goal.
      if (next != nullptr && !(currentFp != nullptr && currentFp->hasLadderConn(next))) next = wayPath.pop();
      go2.wp = next;
      if (next == nullptr) return stop();
      attachToPoint(next);
      if (setGoToLadder()) {
        mvAlgo.tick(dt, MoveAlgo::NoFlag);
        return true;
      }
    } else if (go2.flag == GT_NextFp) {
      // On arrival the character first turns to the point's direction; the goal is cleared only
      // when that turn is done.
      if (go2.wp != nullptr && implTurnTo(go2.wp, Turn::Std, dt)) return true;
      return stop();
    } else {
      return stop();
    }
  } else {
    if (setGoToLadder()) {
      mvAlgo.tick(dt, MoveAlgo::NoFlag);
      return true;
    }
    if (recentBounce(mvAlgo)) {
      const Vec3 d = go2.target() - position();
      if (implTurnTo(d.x, d.z, Turn::Std, dt)) {
        mvAlgo.tick(dt, MoveAlgo::NoFlag);
        return true;
      }
    }
  }

  if (go2.empty()) return false;
  setAnim(AnimationSolver::Move);
  mvAlgo.tick(dt, MoveAlgo::NoFlag);
  return true;
}

// True means the ladder has used up this tick, by taking hold or by waiting; false lets the caller
// walk on. The first test also covers an empty path, since go2.wp is not null and must equal next.
bool Npc::setGoToLadder() {
  const WayPoint* next = wayPath.first();
  if (go2.wp == nullptr || go2.wp != next || next->ladder == nullptr) return false;
  Interactive* ladder = next->ladder;
  // Measured to the attach point the character would take, not to the model's origin.
  const Vec3 at       = ladder->nearestPoint(*this);
  if (!MoveAlgo::isClose(*this, at, ladderReach)) return false;
  if (ladder->isAvailable() || ladder->isAttached(*this)) {
    if (setInteraction(ladder, false)) {
      wayPath.pop();
      return true;
    }
    return false;
  }
  // Someone is on it: wait at the foot.
  setAnim(AnimationSolver::Idle);
  return true;
}

bool Npc::implAiFlee(uint64_t dt) {
  if (currentTarget == nullptr || mvAlgo.isFalling()) return true;
  const Npc& enemy   = *currentTarget;
  const Vec3 self    = centerPosition();
  const Vec3 enemyAt = enemy.centerPosition();

  const WayPoint* best = nullptr;
  float bestDist       = -1;
  // The filter answers no for every point: it only visits them and keeps the best flee point.
  owner.findWayPoint(position(), [&](const WayPoint& p) {
    if (p.useCount != 0 || p.underWater) return false;
    // quadLength is a squared distance, so the limit of 500 is squared too.
    if ((p.position() - self).quadLength() > 500.f * 500.f) return false;
    if (!canRayHitPoint(p.position() + Vec3{0, 10, 0}, 180.f, 0)) return false;
    const float d = (p.position() - enemyAt).quadLength();
    if (d > bestDist) {
      best     = &p;
      bestDist = d;
    }
    return false;
  });

  if (!go2.empty() && go2.flag != GT_Flee) {
    stopWalking();
    go2.clear();
  }
  const bool fleeing = go2.flag == GT_Flee;
  const Turn anim    = fleeing ? Turn::None : Turn::Std;

  Vec3 d = self - enemyAt;
  // The flee point is used only if it is at least as far from the enemy as the character is. With
  // the enemy 300 away and the point 200 from it, the character runs straight away instead.
  if (best != nullptr && (enemyAt - self).quadLength() <= (enemyAt - best->position()).quadLength())
    d = best->position() - self;
  // The first turn is made before the run starts, so it answers false; once running, the character
  // steers without a turn animation and answers true.
  if (rotateTo(d.x, d.z, turnSpeed(), anim, dt)) return fleeing;
  go2.setFlee();
  setAnim(AnimationSolver::Move);
  return true;
}
