// Shooting a bow or crossbow: the arrow leaves the inventory and flies with the shooter's chances.
#include "npc.h"

#include "game/damagecalculator.h"
#include "morrak.h"
#include "world/bullet/bullet.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

bool Npc::shootBow(Interactive* focOverride) {
  const Item* weapon = activeWeapon();
  if (weapon == nullptr) return false;
  const BodyState bs = bodyStateMasked();
  if (bs != BS_AIMNEAR && bs != BS_AIMFAR && bs != BS_STAND && bs != BS_HIT) {
    // Not ready to shoot: the request is handled by going back to the ready stance.
    setAnimAngGet(AnimationSolver::Idle);
    return true;
  }
  const int32_t munition = weapon->handle().munition;
  if (munition < 0 || itemCount(size_t(munition)) == 0) return false;
  if (setAnimAngGet(AnimationSolver::Attack) == nullptr) return false;
  const Item* arrow = invent.getItem(size_t(munition));
  if (arrow == nullptr) return false;

  const bool crossbow = weapon->isCrossbow();
  Bullet& b           = owner.shootBullet(*arrow, *this, currentTarget, focOverride);
  invent.delItem(size_t(munition), 1, *this);
  b.setOrigin(this);
  b.setDamage(DamageCalculator::rangeDamageValue(*this));

  const Morrak* game = Morrak::inst();
  if (game == nullptr || game->version().game == 2) {
    b.setHitChance(float(hitChance(crossbow ? TALENT_CROSSBOW : TALENT_BOW)) / 100.f);
  } else {
    b.setHitChance(float(attribute(ATR_DEXTERITY)) / 100.f);
    b.setCritChance(float(talentValue(crossbow ? TALENT_CROSSBOW : TALENT_BOW)) / 100.f);
  }
  return true;
}
