// Hit points and what follows from them: attribute changes, the up/unconscious/dead decision,
// falling unconscious and dying, falls, drowning and regeneration.
#include "npc.h"

#include "game/damagecalculator.h"
#include "game/gamescript.h"
#include "morrak.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/npc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Sums are formed in 64 bits and cut here: 2147483647 plus 10 stays 2147483647 instead of wrapping
// to a negative number.
int32_t saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Throws the held item of that class into the world at the hand, one fewer in the inventory.
void dropHeld(Npc& npc, const Item* held) {
  if (held == nullptr) return;
  // The class is read first, so the pointer is no longer needed once the inventory gives the item
  // up.
  const size_t cls = held->clsId();
  npc.world().addItemDyn(cls, npc.visual.transform(), npc.instanceSymbol());
  npc.invent.delItem(cls, 1, npc);
}

}  // namespace

// Central path for attribute changes. The index check keeps writes inside the attributes it
// covers, and a zero delta does nothing, so it triggers no health check either.
void Npc::changeAttribute(Attribute a, int32_t delta, bool allowUnconscious) {
  if (hnpc == nullptr || a > ATR_REGENERATEMANA || delta == 0) return;
  int32_t* atr = hnpc->attribute;

  if (a != ATR_HITPOINTS || delta > 0) {
    atr[a] = std::max(0, saturate(int64_t(atr[a]) + delta));
    // Healing stops at the maximum: 90 of 100 plus 30 gives 100. The inner max keeps a negative
    // maximum from producing negative hit points.
    if (a == ATR_HITPOINTS) atr[a] = std::min(atr[a], std::max(0, atr[ATR_HITPOINTSMAX]));
    if (a == ATR_MANA) atr[a] = std::min(atr[a], std::max(0, atr[ATR_MANAMAX]));
    if (a != ATR_HITPOINTS) {
      // A lower attribute may no longer meet the conditions of carried items, so they are
      // evaluated again.
      if (delta < 0) invent.invalidateCond(*this);
      return;
    }
  } else {
    const Morrak* game = Morrak::inst();
    // God mode and a running cutscene protect the player only; the immortal flag after it protects
    // any character.
    if (isPlayer() && ((game != nullptr && game->isGodMode()) || owner.currentCs() != nullptr)) return;
    if (isImmortal()) return;
    atr[a] = int32_t(std::clamp<int64_t>(int64_t(atr[a]) + delta, 0, std::max(0, atr[ATR_HITPOINTSMAX])));
    invent.invalidateCond(*this);
  }

  checkHealth(true, allowUnconscious);
  if (aiPolicy == NpcProcessPolicy::AiFar || aiPolicy == NpcProcessPolicy::AiFar2) aiState.started = true;
}

bool Npc::isImmortal() const { return hnpc != nullptr && (hnpc->flags & skarda::NpcFlag::IMMORTAL) != 0; }

// True means the character is up. Otherwise this starts a knockout or death through onNoHealth
// when one is due. With allowUnconscious set, someone already unconscious is left as they are.
bool Npc::checkHealth(bool onChange, bool allowUnconscious) {
  if (isDead()) return false;
  if (isUnconscious() && allowUnconscious) return false;

  // A monster is up with 1 hit point, while others need at least 2, because 1 is what onNoHealth
  // leaves an unconscious character with.
  const int32_t threshold = isMonster() ? 0 : 1;
  const int32_t hp        = attribute(ATR_HITPOINTS);
  if (hp > threshold) {
    physic.setEnable(true);
    return true;
  }

  GameScript* script = owner.script();
  // A knockout needs a known opponent, a guild below 16 and an attitude that is not hostile. If
  // any of these fails, only the hit points below decide.
  if (currentOther != nullptr && allowUnconscious && scriptGuild() < 16 && script != nullptr &&
      script->personAttitude(*this, *currentOther) != ATT_HOSTILE) {
    // Only a change of hit points knocks out; a plain check in the same situation treats the
    // character as up.
    if (onChange) {
      onNoHealth(false, HS_Dead);
      return false;
    }
    physic.setEnable(true);
    return true;
  }

  // A human at 1 hit point after a hostile blow is neither up nor dead.
  if (hp <= 0) onNoHealth(true, HS_Dead);
  return false;
}

// Disarms the character, ends what it was doing and starts the state and animation of death or
// unconsciousness. The weapon state is read before it is reset, since it decides which held items
// fall to the ground.
const Animation::Sequence* Npc::onNoHealth(bool death, HitSound hitSound) {
  invent.switchActiveWeapon(*this, 255);
  const WeaponState ws = weaponState();
  if (ws == WeaponState::W1H || ws == WeaponState::W2H) {
    dropHeld(*this, invent.currentMeleeWeapon());
    visual.setSword(MeshObjects::Mesh());
    dropHeld(*this, invent.currentShield());
    visual.setShield(MeshObjects::Mesh());
  } else if (ws == WeaponState::Bow || ws == WeaponState::CBow) {
    dropHeld(*this, invent.currentRangedWeapon());
    visual.setRangedWeapon(MeshObjects::Mesh());
  }
  dropTorch(false);
  visual.setToFightMode(WeaponState::NoWeapon);
  weaponSt = WeaponState::NoWeapon;
  updateWeaponSkeleton();

  GameScript* script = owner.script();
  if (lastHit != nullptr && script != nullptr && script->isTalk(*this) && !lastHit->isPlayer())
    Vantor::Log::e("unxepected perc acton");

  // The new state sees the last attacker as its opponent, and the queue is emptied so that no
  // earlier order runs on.
  currentOther = lastHit;
  clearAiQueue();
  currentFp     = nullptr;
  currentFpLock = FpLock();

  const char* state = death ? "ZS_Dead" : "ZS_Unconscious";
  // A blow may have taken the hit points to 0, which checkHealth would later treat as death; 1
  // keeps the unconscious alive.
  if (!death && hnpc != nullptr) hnpc->attribute[ATR_HITPOINTS] = 1;
  // Set before the state starts, so anything it runs already finds the character down.
  dead = death;
  down = true;
  const size_t fn = script != nullptr ? script->findSymbolIndex(state) : size_t(-1);
  startState(ScriptFn(fn), "", std::numeric_limits<gtime>::max(), true);

  // Whatever happens nearby, a character that is down has no perception function left to call.
  for (auto& p : perception) p.func = ScriptFn();

  if (hnpc != nullptr && hnpc->voice > 0 && hitSound == HS_Dead && !isDive())
    emitSoundSVM(death ? "SVM_%d_DEAD" : "SVM_%d_AARGH");

  if (currentInteract != nullptr) setInteraction(nullptr, true);
  invent.clearSlot(*this, "", false);

  if (death) {
    // Only the dead lose their collision; an unconscious body keeps it.
    physic.setEnable(false);
    return setAnimAngGet(lastHitType == 'A' ? AnimationSolver::DeadA : AnimationSolver::DeadB);
  }
  return setAnimAngGet(lastHitType == 'A' ? AnimationSolver::UnconsciousA : AnimationSolver::UnconsciousB);
}

void Npc::takeDrownDamage() {
  const int32_t maxHp = attribute(ATR_HITPOINTSMAX);
  // Taking the full maximum empties the hit points whatever their current value, and false rules
  // out a knockout, so drowning kills.
  if (maxHp != 0) changeAttribute(ATR_HITPOINTS, -maxHp, false);
}

void Npc::takeFallDamage(const Vantor::Vec3& fallSpeed) {
  if (bodyStateMasked() == BS_FALL) {
    if (isFallingDeep()) {
      // The direction the fall came from, opposite to the motion. Facing 0 and moving along +x it
      // is 180 degrees, which counts as 'A' just like a blow from behind. A nearly vertical drop,
      // with a horizontal speed below 0.1, is treated the same way.
      const float d = (fallSpeed.x == 0 && fallSpeed.z == 0)
                          ? 0.f
                          : float(std::atan2(-fallSpeed.z, -fallSpeed.x) * 180.0 / std::numbers::pi);
      const float horizontal = std::sqrt(fallSpeed.x * fallSpeed.x + fallSpeed.z * fallSpeed.z);
      if (std::cos((d - angle) * float(std::numbers::pi) / 180.f) < 0 || horizontal < 0.1f) {
        lastHitType = 'A';
        setAnim(AnimationSolver::FallenA);
      } else {
        lastHitType = 'B';
        setAnim(AnimationSolver::FallenB);
      }
    } else {
      setAnim(AnimationSolver::Idle);
    }
  }

  // Damage depends on the full speed and is worked out even when no fall animation was playing.
  const DamageCalculator::Val dmg = DamageCalculator::damageFall(*this, fallSpeed.length());
  if (!dmg.hasHit) return;
  // Only a survivor cries out and has its state cleared here; for a fatal fall, changeAttribute
  // leads to onNoHealth, which does its own clean-up.
  if (dmg.value < attribute(ATR_HITPOINTS)) {
    emitSoundSVM("SVM_%d_AARGH");
    clearState(true);
  }
  if (dmg.value != 0) changeAttribute(ATR_HITPOINTS, -dmg.value, false);
}

void Npc::tickRegen(uint64_t dt) {
  tickRegen(ATR_HITPOINTS, ATR_HITPOINTSMAX, ATR_REGENERATEHP, dt);
  tickRegen(ATR_MANA, ATR_MANAMAX, ATR_REGENERATEMANA, dt);
}

void Npc::tickRegen(Attribute value, Attribute maximum, Attribute perSecond, uint64_t dt) {
  if (hnpc == nullptr) return;
  const uint64_t t   = owner.tickCount();
  const int64_t rate = attribute(perSecond);
  // In the first moments the clock can be smaller than the tick, and a zero rate has nothing to
  // add.
  if (t < dt || rate == 0) return;
  // In 64 bits: a large script rate times a tick must not wrap. A tick longer than a day is
  // counted as a day, which only a broken clock could ask for.
  const int64_t step = int64_t(std::min<uint64_t>(dt, uint64_t(dayMilis)));
  const int64_t m    = int64_t(t % 1000);
  const int64_t was  = attribute(value);
  // Takes the difference of two rounded totals, so fractions are not lost between ticks. At rate 3
  // and 100 ms per tick, rounding each tick alone would give 0 forever; here the steps over one
  // second add up to 3. At m = 300 this tick yields 1 - 0 = 1.
  int64_t now        = was + (rate * (m + step)) / 1000 - (rate * m) / 1000;
  // A negative rate drains down to 0, and a value above the maximum is brought back to it.
  now                = std::max<int64_t>(std::min<int64_t>(now, attribute(maximum)), 0);
  if (now == was) return;
  hnpc->attribute[value] = saturate(now);
  // Regeneration can put a character back above the threshold, or kill one whose rate drains it,
  // since false excludes a knockout.
  checkHealth(true, false);
}
