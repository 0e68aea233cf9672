#pragma once

#include <cstddef>
#include <cstdint>

class Bullet;
class Npc;

// Which parts of a hit take effect; a bit set.
enum CollideMask : int32_t {
  COLL_DONOTHING         = 0,
  COLL_DOEVERYTHING      = 1,
  COLL_APPLYDAMAGE       = 2,
  COLL_APPLYHALVEDAMAGE  = 4,
  COLL_APPLYDOUBLEDAMAGE = 8,
  COLL_APPLYVICTIMSTATE  = 16,
  COLL_DONTKILL          = 32,
};

// The damage rules of both editions, as functions of the script values of the two sides. They
// compute an amount and whether it connected; applying it is the character's business. Every roll
// comes from the game script's random source.
class DamageCalculator {
 public:
  static constexpr size_t damageCount = 8;

  // Damage per damage kind, indexed like the protections.
  struct Damage {
    int32_t val[damageCount] = {};
    int32_t& operator[](size_t i) { return val[i]; }
    int32_t operator[](size_t i) const { return val[i]; }
  };

  struct Val {
    Val() = default;
    Val(int32_t v, bool hit, bool inv) : value(v), hasHit(hit), invincible(inv) {}
    int32_t value   = 0;
    bool hasHit     = false;
    // The victim is immune to every kind of damage that was dealt.
    bool invincible = true;
  };

  static Val damageValue(Npc& attacker, Npc& victim, const Bullet* bullet, bool isSpell, const Damage& spellDamage,
                         int32_t mask);
  static Val swordDamage(Npc& attacker, Npc& victim);
  static Val rangeDamage(Npc& attacker, Npc& victim, const Bullet& bullet, int32_t mask);
  static Val rangeDamage(Npc& attacker, Npc& victim, Damage damage, int32_t mask);
  // The drawn weapon's or spell's damage kinds, else the character's own.
  static int32_t damageTypeMask(const Npc& npc);
  // The damage record a shot of this shooter carries.
  static Damage rangeDamageValue(const Npc& shooter);
  // Landing at that speed, in cm/ms.
  static Val damageFall(Npc& npc, float speed);

  // The chance that an arrow or bolt hits after flying dist cm, from its own hit chance: 1 at the
  // bow, the arrow's chance at the reference range, none from 4500 on.
  static float arrowHitChance(float dist, float hitCh, bool secondEdition);
  // The range beyond which a magic projectile fizzles.
  static constexpr float spellRange = 3500.f;
  static constexpr float arrowRange = 4500.f;
};
