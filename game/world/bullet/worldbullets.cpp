// The world's side of projectiles: launching arrows, bolts and spells, and the sound of a hit.
#include "world/world.h"

#include "game/itmflags.h"
#include "world/bullet/bullet.h"
#include "world/hiteffectnames.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/shotdirection.h"

#include <skarda/addon/item.h>

#include <cmath>

namespace {

// Arrows and bolts leave the bow at this speed, cm/ms; spells fly at 1.
constexpr float arrowSpeed = 3.f;
constexpr float spellSpeed = 1.f;

Bullet& launch(WorldObjects& wobj, const Item& itm, const Vantor::Vec3& origin, const Vantor::Vec3& dir,
               float targetRange, float speed) {
  Bullet& b       = wobj.shootBullet(itm, origin);
  const float len = dir.length();
  b.setDirection(len > 0 ? dir * (speed / len) : Vantor::Vec3{speed, 0, 0});
  b.setTargetRange(targetRange);
  return b;
}

}  // namespace

Sound World::addWeaponHitEffect(Npc& attacker, const Bullet* bullet, Npc& victim) {
  Vantor::Matrix4x4 at = Vantor::Matrix4x4::mkIdentity();
  at.translate((attacker.centerPosition() + victim.centerPosition()) * 0.5f);

  std::string_view armour = "FL";
  if (const Item* a = victim.currentArmor()) {
    if (a->handle().material == MAT_METAL) armour = "ME";
    if (a->handle().material == MAT_WOOD) armour = "WO";
  }

  if (bullet != nullptr && !bullet->isSpell())
    return addHitEffect(materialTag(ItemMaterial(bullet->itemMaterial())), armour, "IAM", at);
  if (const Item* w = attacker.activeWeapon())
    return addHitEffect(materialTag(ItemMaterial(w->handle().material)), armour, "IAM", at);
  return addHitEffect(attacker.isMonster() ? "JA" : "FI", armour, "MAM", at);
}

Bullet& World::shootBullet(const Item& munition, const Npc& shooter, const Npc* target, const Interactive* focus) {
  const Vantor::Vec3 origin = shooter.mapWeaponBone();
  Vantor::Vec3 aim;
  const Vantor::Vec3* aimAt = nullptr;
  if (target != nullptr) {
    aim   = target->collosionCenter();
    aimAt = &aim;
  } else if (focus != nullptr) {
    aim   = focus->position();
    aimAt = &aim;
  }
  const Vantor::Vec3 dir = arrowDirection(origin, aimAt, shooter.rotationRad());
  Bullet& b              = launch(wobj, munition, origin, dir, 0, arrowSpeed);
  b.setTarget(target);
  return b;
}

Bullet& World::shootSpell(const Item& spell, const Npc& caster, const Npc* target) {
  // The effect's own origin and target nodes and its target range come with the effect layer;
  // until then a spell flies from the caster's centre at the target's.
  Vantor::Vec3 origin = caster.collosionCenter();
  Vantor::Vec3 dir;
  if (target != nullptr) {
    dir = target->collosionCenter() - origin;
  } else {
    const float h = caster.rotationRad();
    dir           = {std::cos(h), 0, std::sin(h)};
    origin        = caster.mapWeaponBone();
  }
  Bullet& b = launch(wobj, spell, origin, dir, 0, spellSpeed);
  b.setTarget(target);
  return b;
}
