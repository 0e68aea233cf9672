/*
 * Reads a character's body state and starts, stops and queries its animations through the visual.
 * State queries combine the script, the interactive object in use and the pose. Most animation
 * starts pass along the fight mode, a walk mode adjusted for water and a direction code towards
 * the current target. The turning helpers decide when the body may rotate, while the look-at
 * functions ease the head a limited step further on each call.
 */
#include "npc.h"

#include "game/gamescript.h"
#include "graphics/mesh/skeleton.h"
#include "world/objects/interactive.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float pi = 3.1415927f;

}  // namespace

BodyState Npc::bodyState() const {
  // Order matters: dead or unconscious in the script overrides everything, and an object in use
  // overrides the pose, which may still be playing something else.
  if (const GameScript* script = owner.script()) {
    if (script->isDead(*this)) return BS_DEAD;
    if (script->isUnconscious(*this)) return BS_UNCONSCIOUS;
  }
  if (currentInteract != nullptr) return currentInteract->stateMask();
  return visual.pose().bodyState();
}

// Keeps the low five bits and bits 15 and 16. The flag bits between them are dropped, so the
// result can be compared with plain states such as BS_STAND.
BodyState Npc::bodyStateMasked() const { return BodyState(uint32_t(bodyState()) & 0x1801F); }

bool Npc::hasState(BodyState bs) const {
  if (visual.pose().hasState(bs)) return true;
  return currentInteract != nullptr && currentInteract->stateMask() == bs;
}

bool Npc::hasStateFlag(BodyState flag) const {
  if (visual.pose().hasStateFlag(flag)) return true;
  // The object's state is cut down to bits 7 to 11, 15 and 16 and must then equal the flag
  // exactly; a state carrying two of these bits does not match either one alone.
  return currentInteract != nullptr && (uint32_t(currentInteract->stateMask()) & 0x18F80) == uint32_t(flag);
}

WalkBit Npc::animWalkMode() const {
  // Deepest water first: the first match wins, and the stored walk mode counts only on dry ground.
  if (isDive()) return WM_Dive;
  if (isSwim()) return WM_Swim;
  if (isInWater()) return WM_Water;
  return wlkMode;
}

const Animation::Sequence* Npc::setAnimAngGet(AnimationSolver::Anim a, uint8_t comb) {
  return visual.startAnimAndGet(*this, a, comb, visual.fightMode(), animWalkMode());
}

const Animation::Sequence* Npc::setAnimAngGet(AnimationSolver::Anim a) {
  return setAnimAngGet(a, calcAniComb());
}

const Animation::Sequence* Npc::playAnimByName(std::string_view name, BodyState bs) {
  return visual.startAnimAndGet(*this, name, calcAniComb(), bs);
}

uint8_t Npc::calcAniComb() const {
  // Without a target there is no direction to choose a variant by, so the base one, 0, is used.
  if (currentTarget == nullptr) return 0;
  return Pose::calcAniComb(currentTarget->position() - position(), angle);
}

bool Npc::hasAnim(AnimationSolver::Anim a) const { return visual.hasAnim(a, visual.fightMode(), animWalkMode()); }

bool Npc::hasAnim(std::string_view name) const { return visual.hasAnim(name); }

bool Npc::hasSwimAnimations() const { return hasAnim("S_SWIM") && hasAnim("S_SWIMF"); }

bool Npc::stopItemStateAnim() { return visual.stopItemStateAnim(*this); }

void Npc::stopDlgAnim() { visual.stopDlgAnim(*this); }

void Npc::setAnimRotate(int r) { visual.setAnimRotate(*this, r); }

Vantor::Vec3 Npc::animMoveSpeed(uint64_t dt) const {
  return visual.pose().animMoveSpeed(owner.tickCount(), dt);
}

void Npc::stopWalkAnimation() {
  // At an interactive object the running animation belongs to that object and is left alone; only
  // the turning animation ends.
  if (currentInteract == nullptr) visual.stopWalkAnim(*this);
  setAnimRotate(0);
}

bool Npc::setAnimItem(std::string_view scheme, int state) {
  // No scheme means nothing to play, which counts as success.
  if (scheme.empty()) return true;
  // Item animations start only from standing. Otherwise Idle is requested and false reports that
  // the item animation has not begun.
  if (bodyStateMasked() != BS_STAND) {
    setAnimAngGet(AnimationSolver::Idle);
    return false;
  }
  const auto* sq = visual.startAnimItem(*this, scheme, state);
  if (sq == nullptr) return false;
  // The wait is only ever extended: with a wait until 5000, a 600 ms sequence started at 4000
  // leaves it at 5000.
  aniWaitTime = std::max(aniWaitTime, owner.tickCount() + uint64_t(sq->totalTime()));
  return true;
}

bool Npc::prepareTurn() {
  // stopWalkAnim may change the pose, so the state has to be read before it.
  if (currentInteract != nullptr) return true;
  // The state asked about is the one the character was in when it wanted to turn.
  const BodyState bs = bodyStateMasked();
  visual.stopWalkAnim(*this);
  // A character that was walking or sneaking only stops in this call; false says the turn itself
  // has to wait.
  if (bs == BS_WALK || bs == BS_SNEAK) {
    setAnimRotate(0);
    return false;
  }
  stopDlgAnim();
  return true;
}

bool Npc::isFinishingMove() const {
  const Pose& pose = visual.pose();
  return visual.fightMode() != WeaponState::NoWeapon && (pose.isInAnim("T_1HSFINISH") || pose.isInAnim("T_2HSFINISH"));
}

bool Npc::isRotationAllowed() const {
  if (currentInteract != nullptr) return false;
  if (isFinishingMove()) return false;
  const BodyState bs = bodyStateMasked();
  if (bs == BS_CLIMB || bs == BS_LIE) return false;
  // The player may still turn in a jump, other characters may not; a deep fall blocks both.
  if ((!isPlayer() && isInAir()) || isFallingDeep()) return false;
  return true;
}

bool Npc::isFallingDeep() const {
  // The fall animation alone is not enough: the body must also be in the air or falling according
  // to the movement code.
  if (!isInAir() && !mvAlgo.isFalling()) return false;
  const Pose& pose = visual.pose();
  return pose.isInAnim("S_FALL") || pose.isInAnim("S_FALLB");
}

bool Npc::isStanding() const { return visual.isStanding(); }

bool Npc::isJumpAnim() const { return visual.pose().isJumpAnim(); }

bool Npc::isFlyAnim() const { return visual.pose().isFlyAnim(); }

bool Npc::implLookAt(float dx, float dy, float dz, uint64_t dt) {
  // The head's turn is the view direction minus the target's heading, wrapped into -180 to 180.
  // View 350 and heading -20 give 370, which becomes 10.
  float yaw = visual.viewDirection();
  if (dx != 0 || dz != 0) yaw -= std::atan2(dz, dx) * 180.f / pi;
  while (yaw > 180) yaw -= 360;
  while (yaw < -180) yaw += 360;
  float pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * 180.f / pi;

  // More than 80 degrees to either side is out of the neck's reach, so the head goes back to
  // centre instead of stopping at the limit.
  if (yaw < -80 || yaw > 80) {
    yaw   = 0;
    pitch = 0;
  } else {
    pitch = std::clamp(pitch, -20.f, 20.f);
  }

  // At most 200 degrees per second: a 16 ms tick moves the head by up to 3.2 degrees. The approach
  // helper stops at the target value, so the head does not swing past it.
  const float step = float(dt) * 200.f / 1000.f;
  auto approach    = [step](float from, float to) {
    if (to > from) return std::min(to, from + step);
    return std::max(to, from - step);
  };
  const auto cur = visual.headRotation();
  // The visual keeps the pair as (yaw, pitch).
  visual.setHeadRotation(approach(cur.x, yaw), approach(cur.y, pitch));
  // Returned in every case, so the result does not tell whether the head has reached its target.
  return false;
}

bool Npc::implLookAtNpc(uint64_t dt) {
  if (currentLookAtNpc == nullptr) return false;
  // Measured from head to head, so the pitch follows differences in height and pose.
  const auto d = currentLookAtNpc->mapHeadBone() - mapHeadBone();
  return implLookAt(d.x, d.y, d.z, dt);
}

bool Npc::implLookAtWp(uint64_t dt) {
  if (currentLookAt == nullptr) return false;
  const auto d = currentLookAt->position() - mapHeadBone();
  return implLookAt(d.x, d.y, d.z, dt);
}

bool Npc::implPointAt(const Vantor::Vec3& point) {
  // The direction code comes from the given point, not from currentTarget as in calcAniComb.
  const uint8_t comb = Pose::calcAniComb(point - position(), angle);
  return visual.startAnimAndGet(*this, AnimationSolver::PointAt, comb, visual.fightMode(), wlkMode) != nullptr;
}
