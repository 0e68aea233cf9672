// The receiving side of a fight: the entries of a melee blow, a projectile and a spell, and the
// one damage path they share.
#include "npc.h"

#include "game/damagecalculator.h"
#include "game/gamescript.h"
#include "game/spellidcheck.h"
#include "world/bullet/bullet.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/npc.h>
#include <skarda/addon/spell.h>

#include <cmath>
#include <numbers>

namespace {

// Spells of this type trigger the victim's damage reaction in the shared path; other types skip
// it.
constexpr int32_t SPELL_BAD  = 2;
// Damage types are bits numbered by protection index; this one decides whether the victim is
// thrown.
constexpr int32_t flyDamage = 1 << PROT_FLY;

}  // namespace

// Entry for blows and projectiles. It settles whether a blow is parried and then hands over to the
// shared path with every collision effect allowed. False means that no hit was processed.
bool Npc::takeDamage(Npc& attacker, const Bullet* bullet) {
  if (isDown()) return false;

  const uint64_t now = owner.tickCount();
  const Pose& pose   = visual.pose();
  // A jump back avoids a blow by any attacker, provided the angle between the two fits.
  bool parried       = pose.isJumpBack(now) && FightAlgo::isInJumpBackAngle(*this, attacker);
  // A defending pose helps only against an attacker who is not a monster or who holds a weapon;
  // the bare attack of a monster cannot be blocked this way.
  if (!parried && (!attacker.isMonster() || attacker.activeWeapon() != nullptr))
    parried = FightAlgo::isInFocusAngle(*this, attacker) && pose.isDefence(now);

  // Recorded before the outcome is used, so even a parried blow names its attacker and is heard as
  // fighting.
  lastHit = &attacker;
  if (!isPlayer()) setOther(&attacker);
  owner.sendPassivePerc(*this, attacker, *this, PERC_ASSESSFIGHTSOUND);

  // Projectiles ignore the parry; only a direct blow can end at this point.
  if (!parried || bullet != nullptr) return takeDamage(attacker, bullet, COLL_DOEVERYTHING, 0, false);
  // A jump back can succeed with empty hands, and then there is no weapon to show a block with.
  if (activeWeapon() != nullptr) visual.emitBlockEffect(*this, attacker);
  return false;
}

// Spell entry: the script's collision mask decides how much of the spell takes hold. The attacker
// and spell are recorded first, so they stay on record even when the spell turns out to be
// unknown.
bool Npc::takeDamage(Npc& attacker, const Bullet* bullet, const VisualFx* vfx, int32_t spellId) {
  if (isDown()) return false;
  GameScript* script = owner.script();
  if (script == nullptr) return false;

  lastHit      = &attacker;
  lastHitSpell = spellId;
  if (!isPlayer()) setOther(&attacker);

  // A spell the script's tables do not know hurts nobody.
  if (!SpellIdCheck::known(*script, spellId)) return false;
  const int32_t mask = script->canNpcCollideWithSpell(*this, &attacker, spellId);
  // A zero mask suppresses the impact effect only; the shared path below still runs and receives
  // the zero.
  if (mask != 0) Effect::onCollide(owner, vfx, position(), this, &attacker, spellId);
  return takeDamage(attacker, bullet, mask, spellId, true);
}

bool Npc::takeDamage(Npc& attacker, const Bullet* bullet, int32_t mask, int32_t spellId, bool isSpell) {
  GameScript* script = owner.script();
  if (script == nullptr) return false;

  const float dx    = attacker.x - x;
  const float dz    = attacker.z - z;
  const float toAtk = (dx == 0 && dz == 0) ? 0.f : float(std::atan2(dz, dx) * 180.0 / std::numbers::pi);
  // 'A' means struck from behind, 'B' from the front; stumbling, falling and death animations
  // follow it. Facing 0 with the attacker at dx = -100 gives 180 degrees, a cosine of -1 and so
  // 'A'.
  lastHitType       = std::cos((toAtk - angle) * float(std::numbers::pi) / 180.f) < 0 ? 'A' : 'B';

  // A direct blow never kills by itself here, nor does a hit whose mask forbids it. Projectiles
  // and other spells may kill.
  const bool nonLethal = (bullet == nullptr && spellId == 0 && !isSpell) || (mask & COLL_DONTKILL) != 0;
  // A swimmer cannot be knocked out, so a blow that would only fell someone on land is deadly in
  // the water.
  const bool allowUnconscious = nonLethal && !isSwim();

  int32_t damageType = DamageCalculator::damageTypeMask(attacker);
  const uint64_t now = owner.tickCount();
  // Runs before the damage is worked out. The perception may run script code that brings the
  // victim down, which is why isDown is asked again twice below.
  const auto react   = [&]() {
    perceptionProcess(attacker, this, 0, PERC_ASSESSDAMAGE);
    fghAlgo.onTakeHit();
    faiWaitTime          = now;
    aiState.loopNextTime = now;
  };

  DamageCalculator::Val hit;
  if (isSpell) {
    const skarda::ISpell* spl = &script->spellDesc(spellId);
    DamageCalculator::Damage record;
    for (size_t i = 0; i < DamageCalculator::damageCount; ++i)
      if ((spl->damage_type & (1 << i)) != 0) record[i] = spl->damage_per_level;
    damageType = spl->damage_type;
    if (spl->spell_type == SPELL_BAD) react();
    hit = DamageCalculator::damageValue(attacker, *this, bullet, true, record, mask);
  } else {
    react();
    hit = DamageCalculator::damageValue(attacker, *this, bullet, false, DamageCalculator::Damage(), mask);
    if (!isDown() && hit.hasHit) {
      Sound snd = owner.addWeaponHitEffect(attacker, bullet, *this);
      snd.play();
    }
  }

  // The hit points are not touched again here; the blow only decides between death and another
  // knockout.
  if (isDown()) {
    // Down already, through its own reaction: harm that may kill kills, non-lethal harm knocks out again.
    onNoHealth(!allowUnconscious, HS_NoSound);
    return true;
  }

  if (hit.hasHit) {
    const bool fly  = (damageType & flyDamage) != 0;
    const auto fall = [&]() { mvAlgo.accessDamFly(x - attacker.x, z - attacker.z, lastHitType); };
    const BodyState bs = bodyStateMasked();
    // Someone using an object does not stumble, but a throwing hit still moves them.
    if (currentInteract != nullptr) {
      if (fly) fall();
    } else if (hasStateFlag(BS_FLAG_INTERRUPTABLE) || bs == BS_RUN || bs == BS_NONE) {
      // The script can forbid breaking off the current animation; the stumble or the throw follows
      // all the same.
      if (hnpc == nullptr || hnpc->bodystate_interruptable_override == 0) visual.interrupt();
      if (fly)
        fall();
      else
        setAnim(lastHitType == 'A' ? AnimationSolver::StumbleA : AnimationSolver::StumbleB);
    } else if (fly) {
      fall();
    }
  }

  if (hit.value >= 1) {
    // Set before the hit points change, because checkHealth asks for the victim's attitude to
    // currentOther when choosing between unconscious and dead.
    currentOther = &attacker;
    changeAttribute(ATR_HITPOINTS, -hit.value, allowUnconscious);
    // Witnesses are told after the change, so defeat and murder reflect the state the blow led to.
    // A spell whose mask has neither bit stays unnoticed.
    if ((mask & (COLL_DOEVERYTHING | COLL_APPLYVICTIMSTATE)) != 0) {
      owner.sendPassivePerc(*this, attacker, *this, PERC_ASSESSOTHERSDAMAGE);
      if (isUnconscious()) owner.sendPassivePerc(*this, attacker, *this, PERC_ASSESSDEFEAT);
      if (isDead()) owner.sendPassivePerc(*this, attacker, *this, PERC_ASSESSMURDER);
      if (!isUnconscious() && !isDead() && script->rand(2) == 0) emitSoundSVM("SVM_%d_AARGH");
    }
  }
  // True means the hit was processed, even when it took no hit points.
  return true;
}

void Npc::commitDamage() {
  Npc* target        = currentTarget;
  GameScript* script = owner.script();
  if (target == nullptr || script == nullptr) return;
  // Range and angle are tested when the blow lands, so a target that has stepped away or to the
  // side is not hit.
  if (!FightAlgo::isInAttackRange(*this, *target, *script)) return;
  if (!FightAlgo::isInFocusAngle(*this, *target)) return;
  if (target->isDown()) return;
  target->takeDamage(*this, nullptr);
}
