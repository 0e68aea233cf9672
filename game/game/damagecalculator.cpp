/*
 * Turns a blow, shot, spell or fall into an amount of damage plus two flags, hit and immune.
 * damageValue picks the melee or the ranged path; for a projectile, the ranged path first settles
 * distance, hit and critical, then hands the damage record to the overload that subtracts
 * protection kind by kind. On both paths a negative protection means immunity to that kind, and
 * the sum is built in 64 bits and clamped at the end. Nothing is stored between calls, but rolls
 * draw on the script's random source, so adding or reordering one shifts later results.
 */
#include "damagecalculator.h"

#include "gameedition.h"
#include "game/gamescript.h"
#include "morrak.h"
#include "world/bullet/bullet.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <skarda/addon/guild_values.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A roll of the fight code: 0..99 from the game script's source; 0 without a script.
int32_t roll100(const Npc& npc) {
  GameScript* s = npc.world().script();
  return s != nullptr ? int32_t(s->rand(100)) : 0;
}

// Without a script the factor is 1, so a critical hit deals the same as a normal one.
int32_t criticalMultiplier(const Npc& npc) {
  const GameScript* s = npc.world().script();
  return s != nullptr ? s->criticalDamageMultiplyer() : 1;
}

// Sums of script values may run past 32 bits in a broken script; they stop at the limits.
int32_t saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t npcDamage(const Npc& npc, size_t i) { return npc.hnpc != nullptr ? npc.hnpc->damage[i] : 0; }

}  // namespace

DamageCalculator::Val DamageCalculator::damageValue(Npc& attacker, Npc& victim, const Bullet* bullet, bool isSpell,
                                                    const Damage& spellDamage, int32_t mask) {
  Val ret;
  // A projectile takes precedence: isSpell and spellDamage are not looked at when one is given.
  // The melee path takes no mask.
  if (bullet != nullptr)
    ret = rangeDamage(attacker, victim, *bullet, mask);
  else if (isSpell)
    ret = rangeDamage(attacker, victim, spellDamage, mask);
  else
    ret = swordDamage(attacker, victim);
  // A hit that protection soaks up entirely still costs 5 here, while a miss or an immune victim
  // is left alone.
  if (secondEdition() && ret.hasHit && !ret.invincible) ret.value = std::max(ret.value, 5);
  return ret;
}

DamageCalculator::Val DamageCalculator::rangeDamage(Npc& attacker, Npc& victim, const Bullet& bullet, int32_t mask) {
  const float dist = bullet.pathLength();
  Damage dmg       = bullet.damage();

  // Immunity is settled before the hit roll so that a miss can report it too.
  bool invincible = true;
  for (size_t i = 0; i < damageCount; ++i)
    if (dmg[i] > 0 && victim.protection(Protection(i)) >= 0) invincible = false;

  if (bullet.isSpell()) {
    if (dist > spellRange) return Val(0, false, invincible);
  } else {
    const bool q2     = secondEdition();
    const float roll  = float(roll100(attacker));
    const float hitCh = arrowHitChance(dist, bullet.hitChance(), q2);
    // Rolls run from 0 to 99, so a chance of 0.75 hits on 0..74, which is 75 times in 100.
    if (dist >= arrowRange || roll / 100.f >= hitCh) return Val(0, false, invincible);

    if (!q2 && !invincible) {
      const int32_t crit = int32_t(std::lround(double(bullet.critChance()) * 100.0));
      if (roll100(attacker) < crit) {
        // Multiplying as unsigned makes an oversized product wrap, where signed overflow would be
        // undefined.
        const uint32_t m = uint32_t(criticalMultiplier(attacker));
        for (auto& v : dmg.val) v = int32_t(uint32_t(v) * m);
      }
    }
  }

  // A mask with none of these bits, such as COLL_DONTKILL alone, connects but reports immunity,
  // which also keeps damageValue from raising the 0 to its minimum.
  if (invincible || (mask & (COLL_DOEVERYTHING | COLL_APPLYDAMAGE | COLL_APPLYHALVEDAMAGE | COLL_APPLYDOUBLEDAMAGE)) == 0)
    return Val(0, true, true);
  return rangeDamage(attacker, victim, dmg, mask);
}

DamageCalculator::Val DamageCalculator::rangeDamage(Npc&, Npc& victim, Damage damage, int32_t mask) {
  // Doubling comes before halving, so with both bits set 7 becomes 14 and then 7 again; the other
  // order would give 6.
  if ((mask & COLL_APPLYDOUBLEDAMAGE) != 0)
    for (auto& v : damage.val) v = saturate(int64_t(v) * 2);
  if ((mask & COLL_APPLYHALVEDAMAGE) != 0)
    for (auto& v : damage.val) v = v / 2;

  int64_t value   = 0;
  bool invincible = true;
  for (size_t i = 0; i < damageCount; ++i) {
    if (damage[i] == 0) continue;
    const int32_t p = victim.protection(Protection(i));
    if (p < 0) continue;
    invincible = false;
    // Each kind is floored at 0 by itself, so spare protection never offsets another kind: damage
    // 30 and 10 against protection 20 and 50 gives 10 + 0.
    value += std::max<int64_t>(0, int64_t(damage[i]) - p);
  }
  return Val(saturate(value), true, invincible);
}

DamageCalculator::Val DamageCalculator::swordDamage(Npc& attacker, Npc& victim) {
  const int32_t mask = damageTypeMask(attacker);
  if ((mask & 0xFF) == 0) return Val(0, true, true);

  const int64_t s    = attacker.attribute(ATR_STRENGTH);
  int32_t roll       = roll100(attacker);
  const Item* weapon = attacker.activeWeapon();
  const size_t k     = weapon == nullptr ? 0 : (weapon->is2H() ? 2 : 1);

  int64_t value   = 0;
  bool invincible = true;
  if (secondEdition()) {
    // A roll of -1 lies below every chance from 0 up, so an unarmed monster lands the full amount.
    if (attacker.isMonster() && weapon == nullptr) roll = -1;
    const int32_t chance = attacker.hitChance(Talent(k));
    for (size_t j = 0; j < damageCount; ++j) {
      if ((mask & (1 << j)) == 0) continue;
      const int32_t p = victim.protection(Protection(j));
      if (p < 0) continue;
      // Strength counts once per kind in the mask. Strength 50, damage 20 and protection 30 give
      // 40 on a roll below the chance, otherwise 39 / 10 = 3; an amount of 0 stays 0 because the
      // division truncates.
      const int64_t a = std::max<int64_t>(0, s + npcDamage(attacker, j) - p);
      value += roll < chance ? a : (a - 1) / 10;
      invincible = false;
    }
  } else {
    const int64_t m    = criticalMultiplier(attacker);
    const bool critical = roll < attacker.talentValue(Talent(k));
    for (size_t j = 0; j < damageCount; ++j) {
      if ((mask & (1 << j)) == 0) continue;
      int64_t d = npcDamage(attacker, j);
      // Only the character's damage is multiplied, not strength: strength 50, damage 20, factor 2
      // and protection 30 give 60 instead of 40.
      if (critical) d *= m;
      const int32_t p = victim.protection(Protection(j));
      if (p < 0) continue;
      value += std::max<int64_t>(0, s + d - p);
      invincible = false;
    }
  }
  return Val(saturate(value), true, invincible);
}

int32_t DamageCalculator::damageTypeMask(const Npc& npc) {
  if (const Item* w = npc.activeWeapon()) return w->handle().damage_type;
  return npc.hnpc != nullptr ? npc.hnpc->damage_type : 0;
}

DamageCalculator::Damage DamageCalculator::rangeDamageValue(const Npc& shooter) {
  const int32_t mask  = damageTypeMask(shooter);
  const int64_t bonus = secondEdition() ? shooter.attribute(ATR_DEXTERITY) : 0;
  Damage ret;
  // The bonus goes to each kind in the mask in full, even where the shooter's own damage is 0.
  for (size_t i = 0; i < damageCount; ++i)
    if ((mask & (1 << i)) != 0) ret[i] = saturate(npcDamage(shooter, i) + bonus);
  return ret;
}

DamageCalculator::Val DamageCalculator::damageFall(Npc& npc, float speed) {
  const GameScript* script = npc.world().script();
  const int32_t prot       = npc.protection(PROT_FALL);
  if (script == nullptr) return Val(0, false, prot < 0);

  const auto& gv       = script->guildVal();
  const int32_t g      = npc.guild();
  const double gravity = 0.00098;
  const double t       = double(speed) / gravity;
  // The height of a free fall that ends at this speed, v * v / (2 * gravity): 1 cm/ms comes from
  // about 510 cm.
  const double h       = 0.5 * gravity * t * t;
  // Only the height above the guild's threshold counts, per 100 cm: a 1100 cm fall with threshold
  // 500, damage 10 and protection 20 gives 60 - 20 = 40.
  const double d       = (h - gv.falldown_height[g]) * gv.falldown_damage[g] / 100.0 - prot;
  // A landing speed from nowhere (NaN, infinite) deals nothing rather than an undefined amount.
  if (!(d > 0) || prot < 0) return Val(0, false, prot < 0);
  // The cap comes before the cast because converting a double outside the int32 range is
  // undefined. A fraction such as 0.7 truncates to 0 and is reported as no hit.
  const double capped = std::min(std::trunc(d), double(std::numeric_limits<int32_t>::max()));
  if (capped <= 0) return Val(0, false, false);
  return Val(int32_t(capped), true, false);
}

float DamageCalculator::arrowHitChance(float dist, float hitCh, bool q2) {
  const float ref = q2 ? 1500.f : 2000.f;
  if (dist >= arrowRange) return 0.f;
  // Two straight lines meet at the reference range. For a hit chance of 0.5 and a reference of
  // 1500, 750 cm gives 0.75, 1500 gives 0.5 and 3000 gives 0.25.
  if (dist < ref) return 1.f + (dist / ref) * (hitCh - 1.f);
  return hitCh + (dist - ref) / (arrowRange - ref) * (0.f - hitCh);
}
