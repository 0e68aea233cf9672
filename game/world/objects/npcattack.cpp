// Attacks, blocks, aiming, the finishing blow and turning to the opponent.
#include "npc.h"

#include "game/fightalgo.h"
#include "game/gamescript.h"
#include "world/objects/interactive.h"
#include "world/world.h"

#include <skarda/addon/npc.h>

// Common gate of the armed moves: refuses without a weapon, with magic or while swimming. True
// means the animation solver accepted the move as a start or continuation of a combo.
bool Npc::doAttack(AnimationSolver::Anim anim, BodyState bs) {
  const WeaponState ws = weaponState();
  if (ws == WeaponState::NoWeapon || ws == WeaponState::Mage || isSwim()) return false;
  // A parade already held, by the pose or by the object in use, is not started a second time.
  if (bs == BS_PARADE) {
    if (visual.pose().hasState(BS_PARADE)) return false;
    if (currentInteract != nullptr && currentInteract->stateMask() == BS_PARADE) return false;
  }
  setAnimRotate(0);
  const WalkBit wlk = isInWater() ? WM_Water : wlkMode;
  return visual.continueCombo(*this, anim, bs, ws, wlk) != nullptr;
}

bool Npc::swingSword() {
  if (activeWeapon() == nullptr) return false;
  return doAttack(AnimationSolver::Attack, BS_HIT);
}

bool Npc::swingSwordL() {
  if (activeWeapon() == nullptr) return false;
  return doAttack(AnimationSolver::AttackL, BS_HIT);
}

bool Npc::swingSwordR() {
  if (activeWeapon() == nullptr) return false;
  return doAttack(AnimationSolver::AttackR, BS_HIT);
}

bool Npc::blockSword() {
  if (activeWeapon() == nullptr) return false;
  return doAttack(AnimationSolver::AttackBlock, BS_PARADE);
}

// The player's plain attack: no parade checks. Whether it started is only for the caller's log.
bool Npc::fistShoot() {
  const WeaponState ws = weaponState();
  if (ws == WeaponState::NoWeapon || ws == WeaponState::Mage || isSwim()) return false;
  setAnimRotate(0);
  const WalkBit wlk = isInWater() ? WM_Water : wlkMode;
  return visual.continueCombo(*this, AnimationSolver::Attack, BS_HIT, ws, wlk) != nullptr;
}

// Bare hands have no active weapon, so blockSword would refuse them; this asks for the block
// animation directly.
bool Npc::blockFist() {
  if (weaponState() != WeaponState::Fist) return false;
  setAnimRotate(0);
  return setAnimAngGet(AnimationSolver::AttackBlock) != nullptr;
}

bool Npc::aimBow() {
  if (activeWeapon() == nullptr) return false;
  const BodyState bs = bodyStateMasked();
  // Aiming starts only from these four body states. From any other the character is sent to Idle
  // and the answer is false, so the caller has to ask again.
  if (bs == BS_AIMNEAR || bs == BS_AIMFAR || bs == BS_HIT || bs == BS_STAND) {
    if (setAnimAngGet(AnimationSolver::AimBow) == nullptr) return false;
    setAnimRotate(0);
    return true;
  }
  setAnimAngGet(AnimationSolver::Idle);
  return false;
}

bool Npc::hasAmmunition() const {
  const Item* weapon = activeWeapon();
  if (weapon == nullptr) return false;
  const int32_t munition = weapon->handle().munition;
  // The sign is tested before the cast: -1 would otherwise become a huge item class.
  return munition >= 0 && itemCount(size_t(munition)) > 0;
}

bool Npc::canFinish(Npc& victim) {
  const WeaponState ws = weaponState();
  if (ws != WeaponState::W1H && ws != WeaponState::W2H) return false;
  if (!victim.isUnconscious()) return false;
  GameScript* script = owner.script();
  return script != nullptr && FightAlgo::isInFinishRange(*this, victim, *script);
}

// The order matters: the victim's hit points are zeroed only after the blow has started,
// checkHealth then acts on the zero, and the murder is announced to others last. A refused blow
// leaves the victim untouched.
bool Npc::finishingMove() {
  Npc* victim = currentTarget;
  if (victim == nullptr || !canFinish(*victim)) return false;
  if (!doAttack(AnimationSolver::AttackFinish, BS_HIT)) return false;
  if (victim->hnpc != nullptr) victim->hnpc->attribute[ATR_HITPOINTS] = 0;
  victim->checkHealth(true, false);
  owner.sendPassivePerc(*this, *this, *victim, PERC_ASSESSMURDER);
  return true;
}

bool Npc::implTurnToFai(uint64_t dt) {
  if (currentTarget == nullptr) return false;
  return implTurnToFai(*currentTarget, dt);
}

bool Npc::implTurnToFai(Npc& other, uint64_t dt) {
  if (&other == this || other.isDown() || weaponState() == WeaponState::NoWeapon) return false;
  const Npc* target = currentTarget;
  if (target == nullptr) return false;
  const Vantor::Vec3 from = position() + physic.centerAsym();
  const Vantor::Vec3 to   = target->position() + target->physic.centerAsym();

  float step = turnSpeed();
  // Outside a hit the turn is twice as fast: a turn speed of 50 becomes 100, which is above 99, so
  // the character turns without animation and is reported as done. During a hit it stays 50 and
  // the turn is reported.
  if (bodyStateMasked() != BS_HIT) step *= 2;
  const WeaponState ws = weaponState();
  const bool noAnim = ws == WeaponState::Bow || ws == WeaponState::CBow || ws == WeaponState::Mage || step > 99;
  const bool turning =
      rotateTo(to.x - from.x, to.z - from.z, step, noAnim ? AnimationSolver::None : AnimationSolver::Std, dt);
  // A fast turner is never reported as busy turning: its attack goes on at once.
  return step > 99 ? false : turning;
}
