#include "npc.h"

#include "game/gamescript.h"
#include "utils/saturate.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <cmath>
#include <numbers>

namespace {
// The script's perception kind of a spell cast at the character; the player answers it even
// without a handler of its own.
constexpr int32_t percAssessMagic = 27;
constexpr int32_t senseSee        = 1;
constexpr int32_t senseSmell      = 4;
}  // namespace

float Npc::qDistTo(const Item& it) const {
  return qDistTo(it.midPosition());
}

float Npc::qDistTo(const Interactive& obj) const {
  return qDistTo(obj.position());
}

bool Npc::canSeeNpc(const Npc& other, bool freeLos) const {
  return canRayHitPoint(other.centerPosition(), freeLos, 0);
}

bool Npc::canSeeItem(const Item& it, bool freeLos) const {
  const float r = sensesRangeOf();
  if (qDistTo(it) > r * r) return false;
  return canRayHitPoint(it.midPosition(), freeLos, 0);
}

int32_t Npc::canSenseNpc(const Npc& other, bool freeLos, float extRange) const {
  const float r = sensesRangeOf() + extRange;
  if ((other.position() - position()).quadLength() > r * r) return 0;
  const int32_t senses = hasScriptRecord() ? hnpc->senses : (senseSee | senseSmell);
  int32_t ret          = senses & senseSmell;
  if ((senses & senseSee) != 0 && canRayHitPoint(other.position(), freeLos, extRange)) ret |= senseSee;
  return ret;
}

bool Npc::canSeeSource() const {
  // The world sound does not report its sources yet: only the look-at character counts.
  return currentLookAtNpc != nullptr && canSeeNpc(*currentLookAtNpc, false);
}

bool Npc::hasScriptRecord() const {
  return hnpc != nullptr && hnpc->symbol_index() != uint32_t(-1);
}

bool Npc::isEnemy(const Npc& other) const {
  const GameScript* s = owner.script();
  return s != nullptr && s->personAttitude(*this, other) == ATT_HOSTILE;
}

bool Npc::isTargetableBySpell(int32_t targetType) const {
  if ((targetType & (TARGET_TYPE_ALL | TARGET_TYPE_NPCS)) != 0) return true;
  return (targetType & raceBits) != 0;
}

float Npc::sensesRangeOf() const {
  return hasScriptRecord() ? float(hnpc->senses_range) : sensesRange;
}

bool Npc::perceptionProcess(Npc& other, Npc* victim, float quadDist, int32_t perc) {
  GameScript* s = owner.script();
  if (s == nullptr) return false;
  // A state entered but not started yet hears nothing: its handlers are not set up.
  if (aiState.funcIni.isValid() && !aiState.started) return false;
  const float r = float(s->percRanges().at(size_t(uint32_t(perc)), saturateCast<int32_t>(sensesRangeOf())));
  if (quadDist > r * r) return false;
  const ScriptFn fn = perceptionHandler(perc);
  if (fn.isValid()) {
    s->invokeState(this, &other, victim, fn);
    return true;
  }
  if (perc != percAssessMagic || !isPlayer()) return false;
  const ScriptFn magic = s->playerPercAssessMagic();
  if (magic.isValid()) s->invokeState(this, &other, victim, magic);
  return true;
}

void Npc::setPerceptionEnable(int32_t perc, size_t fn) {
  if (perc < 1 || perc >= int32_t(PERC_Count)) return;
  perception[size_t(perc)].func = ScriptFn(fn);
  perceptionsOff &= ~(uint64_t(1) << perc);
}

ScriptFn Npc::perceptionHandler(int32_t perc) const {
  if (perc < 1 || perc >= int32_t(PERC_Count)) return ScriptFn();
  if ((perceptionsOff & (uint64_t(1) << perc)) != 0) return ScriptFn();
  return perception[size_t(perc)].func;
}

Interactive* Npc::detectedMob() const {
  if (currentInteract != nullptr) return currentInteract;
  if (moveMob != nullptr && (position() - moveMobAt).quadLength() < 100.f) return moveMob;
  return nullptr;
}

int32_t Npc::activeSpellLevel() const {
  const int32_t lvl = int32_t(castLevel);
  if (lvl >= 16 && lvl <= 31) return lvl - 15;
  if (lvl >= 32 && lvl <= 47) return lvl - 31;
  return 0;
}

void Npc::setToFightMode(size_t cls) {
  Item* it = getItem(cls);
  if (it == nullptr) it = addItem(cls, 1);
  if (it == nullptr) return;
  invent.setMelee(it);
  invent.setActive(it);
  const uint32_t twoHanded =
      uint32_t(skarda::ItemFlag::TWO_HANDED_SWORD) | uint32_t(skarda::ItemFlag::TWO_HANDED_AXE);
  const bool two = (it->itemFlags() & twoHanded) != 0;
  weaponSt       = two ? WeaponState::W2H : WeaponState::W1H;
  if (hnpc != nullptr) hnpc->weapon = two ? 4 : 3;
}

void Npc::setToFistMode() {
  if (weaponSt == WeaponState::Fist) return;
  invent.setActive(nullptr);
  weaponSt      = WeaponState::Fist;
  if (hnpc != nullptr) hnpc->weapon = 1;
}
