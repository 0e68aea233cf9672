// The weapon, attack, spell and dialogue members the player control calls, in their least form
// until the fight, casting and perception code owns them: each plays the animation the move
// stands for and reports whether it started, spells are never begun and nobody is talked to.
#include "world/objects/npc.h"

#include "world/objects/item.h"

#include <skarda/addon/item.h>

bool Npc::drawMage(uint8_t slot) {
  if (!canSwitchWeapon()) return false;
  Item* it = slot >= 3 ? invent.numberedSlot(size_t(slot) - 3) : nullptr;
  if (it == nullptr) {
    closeWeapon(false);
    return true;
  }
  return drawSpell(it->spellId());
}

bool Npc::swingSword() { return activeWeapon() != nullptr && setAnim(AnimationSolver::Attack); }

bool Npc::swingSwordL() { return activeWeapon() != nullptr && setAnim(AnimationSolver::AttackL); }

bool Npc::swingSwordR() { return activeWeapon() != nullptr && setAnim(AnimationSolver::AttackR); }

bool Npc::blockSword() { return activeWeapon() != nullptr && setAnim(AnimationSolver::AttackBlock); }

bool Npc::fistShoot() {
  if (weaponState() == WeaponState::NoWeapon || weaponState() == WeaponState::Mage || isSwim()) return false;
  setAnimRotate(0);
  return setAnim(AnimationSolver::Attack);
}

bool Npc::blockFist() {
  if (weaponState() != WeaponState::Fist) return false;
  setAnimRotate(0);
  return setAnim(AnimationSolver::AttackBlock);
}

bool Npc::aimBow() {
  if (activeWeapon() == nullptr) return false;
  const BodyState bs = bodyStateMasked();
  if (bs != BS_AIMNEAR && bs != BS_AIMFAR && bs != BS_HIT && bs != BS_STAND) {
    setAnim(AnimationSolver::Idle);
    return false;
  }
  if (!setAnim(AnimationSolver::AimBow)) return false;
  setAnimRotate(0);
  return true;
}

bool Npc::shootBow(Interactive*) {
  if (activeWeapon() == nullptr) return false;
  const BodyState bs = bodyStateMasked();
  if (bs != BS_AIMNEAR && bs != BS_AIMFAR && bs != BS_STAND && bs != BS_HIT) {
    setAnim(AnimationSolver::Idle);
    return true;
  }
  // No projectile flies until the world shoots them.
  return false;
}

bool Npc::hasAmmunition() const {
  const Item* w = activeWeapon();
  if (w == nullptr) return false;
  const int32_t munition = w->handle().munition;
  return munition >= 0 && itemCount(size_t(munition)) > 0;
}

Npc::BeginCastResult Npc::beginCastSpell() { return BC_No; }

void Npc::endCastSpell(bool) {}

void Npc::startDialog(Npc&) {}
