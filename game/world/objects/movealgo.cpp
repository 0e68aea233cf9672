/*
 * Moves one character per tick as a state machine over ground, water, air and climbing. tick hands
 * over to the object in use or to implTick, which first moves the character, then probes ground
 * and water at the new place and lets tickLanding, tickGround or tickAir choose the next state.
 * Refused steps end in onMoveFailed, or in onGravityFailed while airborne or sliding. The states
 * share fallSpeed and fallCount, and the last probes stay cached for groundMaterial and the room
 * check, which rely on a probe made earlier.
 */
#include "movealgo.h"

#include "game/gamescript.h"
#include "game/serialize.h"
#include "graphics/effect.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/objects/pfxemitter.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <skarda/addon/guild_values.h>

#include <algorithm>
#include <cmath>

namespace {

using Vec3 = Vantor::Vec3;

constexpr float degToRad = 0.017453292f;
constexpr float pi       = 3.14159265358979f;

bool isZero(const Vec3& v) {
  return v.x == 0 && v.y == 0 && v.z == 0;
}

// Gravity's pull along a slope of normal n, downhill.
Vec3 downhill(const Vec3& n) {
  // For the normal (0.6, 0.8, 0) this gives (0.48, -0.36, 0), which is perpendicular to it; flat
  // ground gives zero.
  return Vec3{n.x * n.y, -(n.x * n.x + n.z * n.z), n.z * n.y};
}

bool isSwimOrDive(MoveAlgo::State s) {
  return s == MoveAlgo::Swim || s == MoveAlgo::Dive;
}

}  // namespace

// No water surface until the first probe: a character not yet probed stands on dry ground, not
// in water at height 0.
MoveAlgo::MoveAlgo(Npc& unit) : npc(unit) {
  cacheW.wdepth = -std::numeric_limits<float>::infinity();
}

uint64_t MoveAlgo::now() const {
  return npc.world().tickCount();
}

void MoveAlgo::setStateDirect(State s) {
  // Stamped on entering and on leaving a dive: during a dive it measures the time under water,
  // afterwards the pause of one second that startDive waits for.
  if ((s == Dive) != (flags == Dive)) diveStart = now();
  flags = s;
}

void MoveAlgo::setState(State s) {
  if (s == flags) return;
  // Relies on the airborne states lying side by side in the enum, from InAir to ClimbUp.
  const bool wasAirborne = flags >= InAir && flags <= ClimbUp;
  const bool isAirborne  = s >= InAir && s <= ClimbUp;
  if (wasAirborne && !isAirborne) {
    fallSpeed = {};
    fallCount = 0;
  }
  if (s == Swim) {
    npc.setAnim(AnimationSolver::Anim::NoAnim);
    if (uint8_t(npc.weaponState()) > uint8_t(WeaponState::Fist)) npc.closeWeapon(true);
    npc.dropTorch(true);
  }
  setStateDirect(s);
  // Pitch applies only to a diver, so the state is set first.
  if (s == Dive) npc.setDirectionY(-40);
}

// The two belong together: during a jump fallSpeed is a sum of steps and fallCount the
// milliseconds it covers.
void MoveAlgo::clearSpeed() {
  fallSpeed = {};
  fallCount = 0;
}

// Guild values. The script's table may be missing (a world without script): every value reads 0.
namespace {
const skarda::IGuildValues& guildValues(const Npc& npc) {
  static const skarda::IGuildValues none;
  GameScript* s = npc.world().script();
  return s != nullptr ? s->guildVal() : none;
}

size_t guildIndex(const Npc& npc) {
  // A negative guild turns into a huge unsigned number and so lands on the last row, like a guild
  // past the end.
  return std::min<size_t>(uint32_t(npc.guild()), skarda::IGuildValues::count - 1);
}
}  // namespace

float MoveAlgo::stepHeight() const {
  const int32_t v = guildValues(npc).step_height[guildIndex(npc)];
  return v > 0 ? float(v) : 50.f;
}

float MoveAlgo::waterDepthKnee() const {
  return float(guildValues(npc).water_depth_knee[guildIndex(npc)]);
}

float MoveAlgo::waterDepthChest() const {
  return float(guildValues(npc).water_depth_chest[guildIndex(npc)]);
}

float MoveAlgo::fallDownHeight() const {
  return float(guildValues(npc).falldown_height[guildIndex(npc)]);
}

float MoveAlgo::slideAngle() const {
  return float(guildValues(npc).slide_angle[guildIndex(npc)]);
}

float MoveAlgo::slideAngle2() const {
  return float(guildValues(npc).slide_angle2[guildIndex(npc)]);
}

bool MoveAlgo::canFlyOverWater() const {
  const auto& g  = guildValues(npc);
  const size_t i = guildIndex(npc);
  return float(g.water_depth_knee[i]) == flyOverWaterHint && float(g.water_depth_chest[i]) == flyOverWaterHint;
}

bool MoveAlgo::canFallByGravity() const {
  return guildValues(npc).falldown_height[guildIndex(npc)] != 9999;
}

uint64_t MoveAlgo::diveTime() const {
  // Outside a dive diveStart marks when the last one ended, so it must not be counted.
  if (flags != Dive) return 0;
  return now() - diveStart;
}

// lastBounce holds the end of a pause rather than the moment of a bounce, as onMoveFailed sets it
// 750 or 800 ms ahead.
bool MoveAlgo::checkLastBounce() const {
  return now() > lastBounce;
}

// Turns a step from the character's own axes to world axes and scales its horizontal part by
// mulSpeed. At rotation 0 and speed 1 the angle is 90 degrees, so forward (0, 0, 10) becomes (10,
// 0, 0).
void MoveAlgo::applyRotation(Vec3& out, const Vec3& d) const {
  const float a = npc.rotationRad() + pi / 2;
  float m       = mulSpeed;
  float y       = d.y;
  if (flags == Dive) {
    const float p = npc.rotationYRad();
    // A diver's step is tilted by the pitch: at -30 degrees a forward step of 10 sinks by 5 and
    // keeps 0.87 of its horizontal length.
    y             = d.length() * std::sin(p);
    m *= std::cos(p);
  }
  const float s = std::sin(a), c = std::cos(a);
  out.x = -m * (d.x * c - d.z * s);
  out.z = -m * (d.x * s + d.z * c);
  out.y = y;
}

void MoveAlgo::applyRotation(Vec3& out, const Vec3& d, float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  out.x = d.x * c - d.z * s;
  out.z = d.x * s + d.z * c;
  out.y = d.y;
}

Vec3 MoveAlgo::animMoveSpeed(uint64_t dt) const {
  Vec3 d;
  applyRotation(d, npc.animMoveSpeed(dt));
  return d;
}

Vec3 MoveAlgo::go2NpcMoveSpeed(const Vec3& dp, const Npc& tg) const {
  const Vec3 d   = tg.position() - npc.position();
  const float l2 = d.x * d.x + d.z * d.z;
  const float q  = dp.x * dp.x + dp.z * dp.z;
  if (q <= 0.01f) return dp;
  // Shortens a step that would pass the target: with a step of 10 and 4 left, q is 100, l2 is 16
  // and the factor 0.4. The early return keeps q from being zero here.
  const float k = std::sqrt(std::min(q, l2) / q);
  return Vec3{dp.x * k, dp.y, dp.z * k};
}

Vec3 MoveAlgo::npcMoveSpeed(uint64_t dt, MvFlags fl) const {
  Vec3 d = animMoveSpeed(dt);
  if (fl & WaitMove) return d;

  const Npc::GoTo& go = npc.go2;
  // The target is a character first, then a waypoint, then a bare point; with none of them the
  // animation's step stands.
  Vec3 target;
  if (go.npc != nullptr)
    target = go.npc->position();
  else if (go.wp != nullptr)
    target = go.wp->position();
  else if (!go.empty())
    target = go.pos;
  else
    return d;

  const Vec3 left = target - npc.position();
  const float l2  = left.x * left.x + left.z * left.z;
  const float q   = d.x * d.x + d.z * d.z;
  if (q > 0.01f) {
    const float k = std::sqrt(std::min(q, l2) / q);
    d.x *= k;
    d.z *= k;
  }
  return d;
}

// The result is a reference to the single cached probe: a call for another place overwrites it, so
// copy what must outlast the next call.
const DynamicWorld::RayLandResult& MoveAlgo::rayMain(const Vec3& pos) const {
  if (std::abs(cache.x - pos.x) < eps && std::abs(cache.y - pos.y) < eps && std::abs(cache.z - pos.z) < eps)
    return cache;

  const DynamicWorld* phys = npc.world().physic();
  if (phys == nullptr) {
    // A level without physics carries its characters where they stand.
    static_cast<DynamicWorld::RayLandResult&>(cache) = DynamicWorld::RayLandResult{};
    cache.v      = pos;
    cache.n      = Vec3{0, 1, 0};
    cache.hasCol = true;
  } else {
    const float o = npc.physic.groundOffset() + 1;
    const Vec3 from{pos.x, pos.y + o, pos.z};
    static_cast<DynamicWorld::RayLandResult&>(cache) = phys->landRay(from, fallSpeed.y >= 0 ? o + 100 : 0);
  }
  cache.x = pos.x;
  cache.y = pos.y;
  cache.z = pos.z;
  return cache;
}

// Returns the world height of the surface, not a depth. Minus infinity stands for no water, which
// lets comparisons such as w > g fail by themselves.
float MoveAlgo::waterRay(const Vec3& pos) const {
  if (std::abs(cacheW.x - pos.x) < eps && std::abs(cacheW.y - pos.y) < eps && std::abs(cacheW.z - pos.z) < eps)
    return cacheW.wdepth;

  const DynamicWorld* phys = npc.world().physic();
  if (phys == nullptr) {
    cacheW.wdepth = -std::numeric_limits<float>::infinity();
    cacheW.hasCol = false;
  } else {
    static_cast<DynamicWorld::RayWaterResult&>(cacheW) = phys->waterRay(pos, stepHeight());
  }
  cacheW.x = pos.x;
  cacheW.y = pos.y;
  cacheW.z = pos.z;
  return cacheW.wdepth;
}

float MoveAlgo::dropRay(const Vec3& pos, bool& hasCol) const {
  const auto& r = rayMain(pos);
  hasCol        = r.hasCol;
  return r.v.y;
}

Vec3 MoveAlgo::normalRay(const Vec3& pos) const {
  return rayMain(pos).n;
}

// Reads the caches without probing. Water counts when its surface is less than a step below the
// ground: with ground 100 and step 50, a surface at 60 gives WATER and one at 40 the ground's own
// material.
skarda::MaterialGroup MoveAlgo::groundMaterial() const {
  if (cacheW.wdepth + stepHeight() > cache.v.y) return skarda::MaterialGroup::WATER;
  return cache.mat;
}

bool MoveAlgo::testSlide(const Vec3& pos, DynamicWorld::CollisionTest& result) const {
  return testSlide(pos, normalRay(pos), result);
}

bool MoveAlgo::testSlide(const Vec3& pos, const Vec3& n, DynamicWorld::CollisionTest& result) const {
  result.normal = n;
  // For a unit normal n.y is the cosine of the slope. With slideAngle 40 and slideAngle2 30 the
  // limits are 0.5 and 0.77, so slopes between 40 and 60 degrees slide, while flatter and steeper
  // ones do not.
  const float lo = std::sin(slideAngle2() * degToRad);
  const float hi = std::min(1.f, std::sin((90.f - slideAngle()) * degToRad));
  if (!(lo < n.y && n.y < hi)) return false;
  // The slide needs room as well: a short trial step downhill must be free.
  return npc.testMove(pos + downhill(n) * (gravity * 0.15f));
}

// 0.8 is the cosine of about 37 degrees, the widest angle that still counts.
bool MoveAlgo::testMoveDirection(const Vec3& dp, const Vec3& dir) const {
  Vec3 d;
  applyRotation(d, dir);
  // Both sides normalised: the speed multiplier must not widen what counts as forward.
  return Vec3::dotProduct(Vec3::normalize(dp), Vec3::normalize(d)) > 0.8f;
}

bool MoveAlgo::isForward(const Vec3& dp) const {
  return testMoveDirection(dp, Vec3{0, 0, 1});
}

bool MoveAlgo::isBackward(const Vec3& dp) const {
  return testMoveDirection(dp, Vec3{0, 0, -1});
}

bool MoveAlgo::isClose(const Npc& npc, const Npc& other, float dist) {
  return npc.qDistTo(other) < dist * dist;
}

bool MoveAlgo::isClose(const Npc& npc, const WayPoint& p) {
  return isClose(npc, p, p.useCount >= 2 ? 140.f : closeToPointThreshold);
}

bool MoveAlgo::isClose(const Npc& npc, const WayPoint& p, float dist) {
  return (npc.position() - p.groundPos).quadLength() < dist * dist;
}

bool MoveAlgo::isClose(const Npc& npc, const Vec3& p, float dist) {
  const Vec3 d = npc.centerPosition() - p;
  if (d.quadLength() < dist * dist) return true;
  // Catches a point well above or below, which the distance test may not accept: being within 1
  // unit horizontally is enough.
  const Vec3 at = npc.position() - p;
  return at.x * at.x + at.z * at.z < 1.f;
}

bool MoveAlgo::tryMove(float dx, float dy, float dz) {
  return npc.tryMove(Vec3{dx, dy, dz});
}

bool MoveAlgo::tryMove(float dx, float dy, float dz, DynamicWorld::CollisionTest& out) {
  return npc.tryMove(Vec3{dx, dy, dz}, out);
}

void MoveAlgo::tick(uint64_t dt, MvFlags fl) {
  if (npc.isDown() && isSwimOrDive(flags)) setStateDirect(InAir);

  if (Interactive* mob = npc.currentInteract) {
    if (!mob->isStaticState()) tickMobsi(dt);
    return;
  }

  if (!implTick(dt, fl)) return;
  const char* sector = cache.sector;
  if (sector == nullptr || portal == sector) return;
  formerPortal = portal;
  portal       = sector;
  if (npc.isPlayer() && npc.bodyStateMasked() != BS_SNEAK)
    npc.world().sendImmediatePerc(npc, npc, npc, PERC_ASSESSENTERROOM);
}

void MoveAlgo::tickMobsi(uint64_t dt) {
  Interactive& mob = *npc.currentInteract;
  Vec3 d           = npc.animMoveSpeed(dt);
  if (mob.isLadder()) {
    // Projecting the step adds the object's position as well, so that is taken off again to leave
    // just the turned step.
    Vec3 p = d;
    mob.transform().project(p);
    d = p - mob.position();
  } else {
    Vec3 r;
    applyRotation(r, d);
    d   = r;
    d.y = 0;
  }
  // A door is passed with collision tests; at other objects the animation sets the place directly.
  if (mob.isTrueDoor(npc))
    npc.tryMove(d);
  else
    npc.setPosition(npc.position() + d);
  setState(Run);
}

void MoveAlgo::tickClimb(uint64_t dt) {
  if (npc.bodyStateMasked() == BS_CLIMB) {
    const Vec3 d = animMoveSpeed(dt);
    Vec3 pos     = npc.position();
    // Rises no higher than the ledge: from 195 with a step of 8 and a ledge at 200 it stops at
    // 200.
    if (pos.y < climbHeight) pos.y = std::min(climbHeight, pos.y + d.y);
    pos.x += d.x;
    pos.z += d.z;
    npc.setPosition(pos);
    return;
  }

  if (GameScript* s = npc.world().script()) s->fixNpcPosition(npc, 0, 0);
  setState(Run);
  const float h = npc.rotationRad();
  const Vec3 ahead{climbPos0.x + climbMove * std::cos(h), climbHeight, climbPos0.z + climbMove * std::sin(h)};
  // When the way ahead is blocked, the character is first put at ledge height above its start, and
  // the forward step is tried once more.
  if (npc.tryTranslate(ahead)) return;
  npc.tryTranslate(Vec3{climbPos0.x, climbHeight, climbPos0.z});
  npc.tryTranslate(ahead);
}

void MoveAlgo::tickJumpup(uint64_t dt) {
  // Asked again in each tick of the rise, so an edge that comes within reach turns the jump into a
  // climb.
  const JumpStatus js = npc.tryJump();
  if (js.anim == AnimationSolver::Anim::JumpHang) {
    climbHeight = npc.position().y;
    npc.tryTranslate(Vec3{climbPos0.x, climbHeight, climbPos0.z});
    startClimb(js);
    return;
  }

  const Vec3 pos = npc.position();
  if (pos.y < climbHeight) {
    const float y = std::min(climbHeight, pos.y + fallSpeed.y * float(dt));
    fallSpeed.y -= gravity * float(dt);
    if (!npc.tryTranslate(Vec3{pos.x, y, pos.z})) climbHeight = y;
    return;
  }
  npc.tryTranslate(Vec3{climbPos0.x, climbHeight, climbPos0.z});
  setStateDirect(InAir);
  fallSpeed = {};
  fallCount = 0;
}

bool MoveAlgo::startClimb(JumpStatus js) {
  const Animation::Sequence* sq = npc.setAnimAngGet(js.anim);
  if (sq == nullptr) return false;

  climbStart  = now();
  climbPos0   = npc.position();
  climbHeight = js.height;
  // An animation of no length would divide by zero: take it as one millisecond long.
  const float len = std::max(1.f, float(sq->totalTime()));
  fallSpeed       = Vec3{0, (js.height - climbPos0.y) / len, 0};
  fallCount       = 0;

  using A = AnimationSolver::Anim;
  if (js.anim == A::JumpUp) {
    if (js.height <= climbPos0.y) return false;
    setStateDirect(JumpUp);
    const float dh = js.height - climbPos0.y;
    // Equals sqrt(2 * gravity * dh), the launch speed whose rise ends at the ledge: with gravity 1
    // and 50 to climb it is 10, and 10 * 10 / 2 is 50.
    fallSpeed.y    = std::sqrt(2 * dh / gravity) * gravity;
    return true;
  }
  if (js.anim == A::JumpUpLow || js.anim == A::JumpUpMid) {
    if (flags != ClimbUp) setStateDirect(ClimbUp);
    return true;
  }
  if (js.anim == A::JumpHang && flags == JumpUp) {
    setStateDirect(ClimbUp);
    return true;
  }
  return false;
}

void MoveAlgo::startDive() {
  if (flags != Swim) return;
  if (now() - diveStart <= 1000) return;
  setState(Dive);
  const Vec3 pos = npc.position();
  const float w  = waterRay(pos);
  const float c  = canFlyOverWater() ? 0.f : waterDepthChest();
  if (!std::isfinite(w)) return;
  // Puts the character one chest depth under the surface: surface 100 and depth 30 give height 70.
  // An infinite surface height has to be ruled out first.
  npc.tryMove(Vec3{0, w - c - pos.y, 0});
}

bool MoveAlgo::accessDamFly(float dx, float dz, char hitType) {
  if (flags != Run && flags != InAir && flags != Falling) return false;
  if (npc.bodyStateMasked() == BS_LIE || npc.isDead()) return false;
  if (!npc.setInteraction(nullptr, true)) return false;
  using A = AnimationSolver::Anim;
  if (npc.setAnimAngGet(hitType == 'A' ? A::FallDeepA : A::FallDeepB) == nullptr) return false;
  npc.setAnimRotate(0);
  // The lift is half the horizontal length, and after normalising only the direction of dx and dz
  // counts: (3, 4) gets a lift of 2.5 and is then scaled to a total speed of 0.75.
  const float y = std::sqrt(dx * dx + dz * dz) / 2;
  fallSpeed     = Vec3::normalize(Vec3{dx, y, dz}) * 0.75f;
  fallCount     = 0;
  setStateDirect(InAir);
  return true;
}

void MoveAlgo::emitWaterSplash(float y) {
  World& w       = npc.world();
  const Vec3 pos = npc.position();
  Effect e(PfxEmitter(w, "PFX_WATERSPLASH"), "");
  Vantor::Matrix4x4 m;
  m.identity();
  m.translate(pos.x, y, pos.z);
  e.setObjMatrix(m);
  e.setActive(true);
  w.runEffect(std::move(e));
  npc.emitSoundEffect("CS_INTRO_WATERSPLASH.WAV", 2500, false);
}

void MoveAlgo::onGravityFailed(const DynamicWorld::CollisionTest& info) {
  Vec3 n        = info.normal;
  const float r = std::sqrt(n.x * n.x + n.z * n.z);
  // On surfaces flatter than 45 degrees the horizontal and vertical parts of the normal trade
  // sizes, which throws the character further sideways: (0.6, 0.8, 0) becomes (0.8, 0.6, 0).
  if (1 - r * r >= 0 && r > 0.001f && r < std::abs(n.y)) {
    const float s = std::sqrt(1 - r * r);
    if (s > 0.001f) n = Vec3{n.x * s / r, n.y * r / s, n.z * s / r};
  }
  const Vec3 v = fallSpeed;
  // Moving with the normal, or falling straight, keeps the full speed along it. Moving against it
  // bounces with three quarters left: off a wall with normal (1, 0, 0), (-2, -1, 0) becomes (1.5,
  // -0.75, 0).
  if (n.x * v.x + n.z * v.z >= 0) {
    fallSpeed = n * v.length();
  } else {
    const float d = 2 * Vec3::dotProduct(n, v);
    fallSpeed     = (v - n * d) * 0.75f;
  }
  fallCount = 0;
}

// Decides how a character reacts to a refused step: look for a free direction, turn away, climb,
// or give up the goal. preFall, set for ledges, water too deep and walkers at a sliding slope,
// bars probing and climbing.
void MoveAlgo::onMoveFailed(const Vec3& dp, const DynamicWorld::CollisionTest& info, uint64_t dt) {
  // A zero step has no direction to normalise.
  if (isZero(dp)) return;
  const Vec3 u = Vec3::normalize(dp);
  const Vec3 ortho{-u.z, 0, u.x};
  // The sign tells which side the obstacle faces, and up to 0.4 either way counts as head-on.
  const float v       = Vec3::dotProduct(ortho, info.normal);
  const float turn    = 360.f * float(dt) / 1000.f;
  const bool forward  = isForward(dp);
  const uint64_t time = now();
  const uint64_t L    = lastBounce;
  const uint64_t wait = info.npc != nullptr ? 800 : 750;

  if (!forward) {
    if (!npc.isPlayer() && time > L) lastBounce = time + wait;
    return;
  }

  if (info.vob != nullptr && info.vob != npc.currentInteract) {
    npc.setDetectedMob(info.vob);
    npc.perceptionProcess(npc, nullptr, 0, int32_t(PERC_MOVEMOB));
    if (npc.go2.empty()) return;
  }

  if (!info.preFall && info.npc == npc.target() && npc.bodyStateMasked() == BS_HIT) {
    npc.implFaiWait(0);
    return;
  }

  bool probe = false;
  if (!npc.isPlayer()) {
    if (time > L) {
      lastBounce = time + wait;
      probe      = std::abs(v) >= 0.4f && !info.preFall;
    }
  } else {
    probe = std::abs(v) >= 0.4f && !info.preFall && time > L;
  }

  if (probe) {
    const Vec3 pos = npc.position();
    // Tries 5 degrees to one side, then to the other, and widens to 35; the first free direction
    // wins. That is at most 14 tests, and for characters other than the player lastBounce keeps
    // them from running every tick.
    for (int i = 5; i <= 35; i += 5) {
      for (int a : {i, -i}) {
        Vec3 d;
        applyRotation(d, Vec3{dp.x, 0, dp.z}, float(a) * degToRad);
        if (npc.testMove(pos + d)) {
          npc.setDirection(npc.rotation() + float(a));
          return;
        }
      }
    }
  }

  if (!info.preFall && npc.isAttackAnim()) return;
  npc.setAnimRotate(0);
  // Turns towards the normal, away from the obstacle: heading along x with a normal leaning to +z
  // gives v > 0 and a growing angle.
  if (v < -0.4f) {
    npc.setDirection(npc.rotation() - turn);
    return;
  }
  if (v > 0.4f) {
    npc.setDirection(npc.rotation() + turn);
    return;
  }
  switch (npc.go2.flag) {
    case Npc::GoToHint::GT_No:
      npc.setAnim(AnimationSolver::Anim::Idle);
      break;
    case Npc::GoToHint::GT_Way:
    case Npc::GoToHint::GT_Enemy:
    case Npc::GoToHint::GT_Point:
    case Npc::GoToHint::GT_EnemyG:
      // Climbing is tried against solid obstacles, not against another character or a refused
      // ledge.
      if (info.npc == nullptr && !info.preFall) {
        const JumpStatus js = npc.tryJump();
        if (!js.noClimb && npc.startClimb(js)) return;
      }
      npc.setDirection(npc.rotation() + turn);
      break;
    case Npc::GoToHint::GT_Item:
    case Npc::GoToHint::GT_Flee:
      npc.setDirection(npc.rotation() + turn);
      break;
    case Npc::GoToHint::GT_NextFp:
      npc.clearGoTo();
      break;
  }
}

void MoveAlgo::slideDir() {
  const float a = std::atan2(fallSpeed.x, fallSpeed.z);
  // The sine makes angles wrap cleanly: a difference of 350 degrees counts as -10.
  npc.setAnim(std::sin(a - npc.rotationRad()) > 0 ? AnimationSolver::Anim::SlideA : AnimationSolver::Anim::SlideB);
}

void MoveAlgo::tickSlide(float dY, float h, uint64_t dt) {
  const Vec3 pos = npc.position();
  const Vec3 n   = normalRay(pos);
  DynamicWorld::CollisionTest info;
  if (!testSlide(pos, n, info)) {
    setState(Run);
    return;
  }
  // Takes effect in the next tick, when implTick moves the character by fallSpeed.
  fallSpeed += downhill(n) * (gravity * float(dt));
  if (std::abs(dY) < h) npc.tryMove(Vec3{0, -dY, 0});
  npc.setAnimRotate(0);
  slideDir();
}

// Applies the rules of standing ground. p0 is the place before this tick's step, to which a
// refused step returns, and false tells the caller that it did.
bool MoveAlgo::tickGround(const Vec3& p0, const Vec3& dp, float g, float w, float dY, float h, const Vec3& n,
                          bool walkMode, bool dead, uint64_t dt, bool landed) {
  const Vec3 pos = npc.position();
  if (w > g + waterDepthChest() && !npc.hasSwimAnimations()) {
    npc.setPosition(p0);
    DynamicWorld::CollisionTest info;
    info.preFall = true;
    onMoveFailed(dp, info, dt);
    return false;
  }

  DynamicWorld::CollisionTest info;
  if (!dead && testSlide(pos, n, info)) {
    if (flags == InWater || flags == Swim) {
      npc.setPosition(p0);
      return false;
    }
    // The landing has set the state to Run already; a landing from the air still slides.
    if ((flags == InAir || landed) && pos.y <= g) {
      npc.tryMove(Vec3{0, -dY, 0});
      npc.setAnim(AnimationSolver::Anim::SlideA);
    } else if (flags != InAir && !landed && Vec3::dotProduct(n, dp) < 0.45f) {
      // The normal leans downhill, so a small or negative product means a step up or across the
      // slope.
      npc.setPosition(p0);
      info.preFall = false;
      onMoveFailed(dp, info, dt);
      return false;
    }
    if (!walkMode) {
      setStateDirect(Slide);
      return true;
    }
    npc.setPosition(p0);
    info.preFall = true;
    // With the step itself as normal, the sideways product in onMoveFailed is zero, so the refusal
    // is treated as head-on.
    info.normal  = dp;
    onMoveFailed(dp, info, dt);
    return false;
  }

  // Still more than h above the ground, or rising: the state is left alone.
  if (dY > h || fallSpeed.y > 0) return true;
  if (w >= std::max(g, npc.position().y) + waterDepthKnee())
    setState(InWater);
  else
    setState(Run);
  if (pos.y != g) npc.tryMove(Vec3{0, -dY, 0});
  return true;
}

bool MoveAlgo::tickAir(const Vec3& p0, const Vec3& dp, float dY, bool walkMode, bool dead, uint32_t bs,
                       uint64_t dt) {
  // A wader stepping off into deep water swims on below; one that cannot swim must not enter it
  // (it would float at chest depth without a swim state to keep it there): the ledge refuses.
  if (flags == InWater && !dead && !npc.hasSwimAnimations()) {
    npc.setPosition(p0);
    DynamicWorld::CollisionTest info;
    info.preFall = true;
    info.normal  = dp;
    onMoveFailed(dp, info, dt);
    return false;
  }
  // A walker does not step off a drop: the player at any that gets this far, others from three
  // quarters of their fall height, so 375 out of 500.
  if (walkMode && (dY >= 0.75f * fallDownHeight() || npc.isPlayer())) {
    npc.setPosition(p0);
    DynamicWorld::CollisionTest info;
    info.preFall = true;
    info.normal  = dp;
    onMoveFailed(dp, info, dt);
    return false;
  }
  if (dead) return true;

  // Speed over gravity is the time spent falling from rest, and 0.00049 * t * t approximates the
  // distance: 1000 ms give 490. Past the guild's fall height the character enters the deep fall.
  const float t = fallSpeed.y / gravity;
  if (0.00049f * t * t > fallDownHeight()) {
    npc.setAnim(AnimationSolver::Anim::FallDeep);
    npc.setAnimRotate(0);
    setStateDirect(Falling);
    return true;
  }
  if (fallSpeed.y < -0.3f && bs != BS_JUMP && bs != BS_FALL) {
    npc.setAnim(AnimationSolver::Anim::Fall);
  } else if (flags == InWater) {
    npc.setAnimRotate(0);
    setState(Swim);
    return true;
  }
  npc.setAnimRotate(0);
  setStateDirect(InAir);
  return true;
}

bool MoveAlgo::tickLanding(const Vec3& p0, const Vec3& dp, float g, float w, bool hasCol, float dY, float h,
                           const Vec3& n, bool walkMode, bool dead, uint32_t bs, uint64_t dt) {
  const Vec3 pos = npc.position();
  // implTick passes h as 0 for a falling character, so landing needs contact; on foot h is the
  // step height, so walking down stairs does not start a fall.
  if (hasCol && (pos.y <= g || dY < h)) {
    if (flags == Slide && !npc.isDown()) {
      tickSlide(dY, h, dt);
      return true;
    }
    const bool landed = flags == InAir || flags == Falling;
    if (landed) {
      // Must come before setState, which clears the speed that is handed over here.
      npc.takeFallDamage(fallSpeed);
      setState(Run);
    }
    return tickGround(p0, dp, g, w, dY, h, n, walkMode, dead, dt, landed);
  }
  // So a wader reaches tickAir only where no ground was found at all.
  if (hasCol && flags == InWater) return tickGround(p0, dp, g, w, dY, h, n, walkMode, dead, dt, false);
  return tickAir(p0, dp, dY, walkMode, dead, bs, dt);
}

// Runs one tick of free movement; false means a refused or idle step. state is what the tick began
// with, while flags may change on the way, so the two are not interchangeable below.
bool MoveAlgo::implTick(uint64_t dt, MvFlags fl) {
  const uint32_t bs   = npc.bodyStateMasked();
  const bool dead     = npc.isDead();
  const Vec3 p0       = npc.position();
  const State state   = flags;
  bool walkMode       = (npc.wlkMode & WM_Walk) != 0 && state == Run;
  const float fdt     = float(dt);

  if (state == ClimbUp) {
    tickClimb(dt);
    return true;
  }
  if (state == JumpUp) {
    tickJumpup(dt);
    return true;
  }

  Vec3 dp;
  float h = stepHeight();
  if (state == InAir || state == Falling || state == Slide) {
    if (fallCount > 0) {
      // Turns the sum gathered during a jump into a speed per millisecond: 16 units over 32 ms
      // give 0.5.
      fallSpeed /= fallCount;
      fallCount = 0;
    }
    dp = fallSpeed * fdt;
    DynamicWorld::CollisionTest info;
    const bool moved = npc.tryMove(dp, info);
    if (state == Slide) {
      if (!moved) {
        onGravityFailed(info);
        setStateDirect(InAir);
      }
    } else {
      if (!moved) onGravityFailed(info);
      fallSpeed.y -= gravity * fdt;
      h = 0;
    }
    walkMode = false;
  } else {
    dp = npcMoveSpeed(dt, fl);
    DynamicWorld::CollisionTest info;
    if (!npc.tryMove(dp, info)) {
      info.preFall = false;
      onMoveFailed(dp, info, dt);
      return false;
    }
  }

  const Vec3 pos            = npc.position();
  const auto& ground        = rayMain(pos);
  const float g             = ground.v.y;
  const bool hasCol         = ground.hasCol;
  const Vec3 n              = ground.n;
  const float w             = waterRay(pos);
  const float C             = waterDepthChest();
  const float K             = waterDepthKnee();
  const bool swimAnim       = npc.hasSwimAnimations();

  // Height above whatever carries the character. For a swimmer that is the floating level w - C:
  // surface 300, chest depth 100 and position 210 give 10, and the result is capped at h.
  float dY = pos.y - g;
  if (canFlyOverWater() && w > g)
    dY = pos.y - w;
  else if (std::isfinite(w) && w > g + C && swimAnim && !npc.isDown())
    dY = std::min(h, pos.y + C - w);

  if (isZero(dp) && pos.y == g && state != Slide && state != Jump) return false;

  // While the animation runs, steps and milliseconds are summed; the first airborne tick averages
  // them, so the character leaves the jump at the animation's speed.
  const auto jumpAnim = [&] {
    if (npc.isJumpAnim()) {
      fallSpeed += dp;
      fallCount += fdt;
      return true;
    }
    if (!dead) setStateDirect(InAir);
    return true;
  };
  if (bs == BS_JUMP && state != InAir) {
    if (state != Jump) {
      setStateDirect(Jump);
      return true;
    }
    return jumpAnim();
  }
  if (state == Jump) return jumpAnim();

  const auto landing = [&] { return tickLanding(p0, dp, g, w, hasCol, dY, h, n, walkMode, dead, bs, dt); };
  // Keeps a diver under: one deep enough is left alone, a higher one is put back at w - C and
  // becomes a swimmer once 2000 ms have passed. Without a finite surface there is no height to put
  // it at.
  const auto diveRule = [&] {
    if (flags != Dive) return landing();
    if (pos.y + C <= w || !std::isfinite(w)) return true;
    npc.tryTranslate(Vec3{pos.x, w - C, pos.z});
    if (now() - diveStart > 2000) setState(Swim);
    return true;
  };

  if (canFlyOverWater()) {
    if (!dead && w > g) {
      setState(Run);
      npc.tryTranslate(Vec3{pos.x, w, pos.z});
      return true;
    }
    if (flags == Swim) {
      if (dead || !std::isfinite(w)) setState(Run);
      return true;
    }
    return diveRule();
  }

  if (dead) {
    if (flags == Swim) {
      setState(Run);
      return true;
    }
    return diveRule();
  }
  if (w <= g) {
    if (flags == Swim) {
      if (!std::isfinite(w)) setState(Run);
      return true;
    }
    return diveRule();
  }

  float J = std::max(g, npc.position().y);
  if (flags == Swim) {
    npc.tryTranslate(Vec3{pos.x, std::max(g, w - C), pos.z});
    // The lift may have been refused, so the height is read again.
    J = std::max(g, npc.position().y);
    if (w >= J + 3 * C) return true;
  } else if (w >= J + 3 * C) {
    // At three chest depths or more below the surface the character is not pulled up into
    // swimming.
    if (flags == Dive) return diveRule();
    return landing();
  }

  // A character that is down sinks: it must not be taken back into swimming.
  if (w + 0.01f >= J + C && swimAnim && !npc.isDown()) {
    // The 0.01 above absorbs rounding, since a floating swimmer sits right at w - C.
    if (flags == Dive) return diveRule();
    if (flags == Swim) return true;
    // Judged before setState, which can clear fallSpeed.
    const bool splash = state == InAir || state == Falling || fallSpeed.quadLength() >= 1;
    setState(Swim);
    if (splash) emitWaterSplash(w);
    return true;
  }

  if (w < J + K) {
    switch (flags) {
      case Dive:
        return diveRule();
      case InWater:
        setState(Run);
        return landing();
      case Swim:
        setState(Run);
        return true;
      default:
        return landing();
    }
  }

  // Between knee and chest depth a swimmer stands up, unless the bottom is so steep that it would
  // slide; then the step is undone.
  switch (flags) {
    case Dive:
      return diveRule();
    case Swim: {
      DynamicWorld::CollisionTest info;
      if (testSlide(pos, n, info)) {
        npc.setPosition(p0);
        onMoveFailed(dp, info, dt);
        return false;
      }
      setState(Run);
      return true;
    }
    default:
      return landing();
  }
}

// The state is stored as its number, so the enum order is part of the save layout. The cached
// probes and lastBounce are not stored.
void MoveAlgo::save(Serialize& fout) const {
  fout.write(uint32_t(flags), mulSpeed, fallSpeed, fallCount, climbStart, climbPos0, climbHeight, jmp,
             std::string_view(portal), std::string_view(formerPortal), diveStart);
}

void MoveAlgo::load(Serialize& fin) {
  uint32_t st = 0;
  std::string p, fp;
  // The state is assigned directly below, since setStateDirect could overwrite the diveStart just
  // read.
  fin.read(st, mulSpeed, fallSpeed, fallCount, climbStart, climbPos0, climbHeight, jmp, p, fp, diveStart);
  // A state this code does not know would leave the character stuck: it stands instead.
  flags = st <= Dive ? State(st) : Run;

  if (const DynamicWorld* phys = npc.world().physic()) {
    portal       = phys->validateSectorName(p);
    formerPortal = phys->validateSectorName(fp);
  } else {
    portal       = {};
    formerPortal = {};
  }
  lastBounce    = 0;
  // The cached probes belong to the place before loading, so they are dropped.
  cache         = CacheLand{};
  cacheW        = CacheWater{};
  cacheW.wdepth = -std::numeric_limits<float>::infinity();
}
