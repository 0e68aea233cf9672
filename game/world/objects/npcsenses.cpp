#include "npc.h"

#include "gameedition.h"
#include "game/gamescript.h"
#include "graphics/mesh/skeleton.h"
#include "morrak.h"
#include "physics/dynamicworld.h"
#include "sound/worldsound.h"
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
using Vec3 = Vantor::Vec3;

// The script's perception kind of a spell cast at the character; the player answers it even
// without a handler of its own.
constexpr int32_t percAssessMagic = 27;
// cos(100 degrees): without an override a point passes within 80 degrees of the view.
constexpr double cosDefaultView = -0.1736481776669303;

// The eye: the head bone with a model that has one; without a model, head height above the feet
// (the visual's matrix may not have followed the position yet).
Vec3 eyeOf(const Npc& n) {
  const Skeleton* sk = n.visual.visualSkeleton();
  if (sk != nullptr && sk->BIP01_HEAD != Skeleton::none) return n.mapHeadBone();
  return n.position() + Vec3{0, 180, 0};
}

float viewOf(const Npc& n) {
  return n.visual.visualSkeleton() != nullptr ? n.visual.viewDirection() : n.rotation();
}

// The view test of a point `to` seen from `from`: the direction from the point back to the eye
// lies opposite the view, so c is about -1 straight ahead.
bool inView(const Npc& n, const Vec3& from, const Vec3& to, float angOverride) {
  if (angOverride >= 180) return true;
  const double dx  = double(from.x) - double(to.x);
  const double dz  = double(from.z) - double(to.z);
  const double dir = (dx == 0 && dz == 0) ? 0.0 : std::atan2(dz, dx) * 180.0 / std::numbers::pi;
  const double c   = std::cos((double(viewOf(n)) - dir) * std::numbers::pi / 180.0);
  const double lim = angOverride > 0 ? std::cos(double(angOverride) * std::numbers::pi / 180.0) : cosDefaultView;
  return c <= lim;
}

// Nothing of the level's physics between the two points; a level without physics hides nothing.
bool rayFree(const Npc& n, const Vec3& from, const Vec3& to) {
  const DynamicWorld* phys = n.world().physic();
  return phys == nullptr || !phys->ray(from, to).hasCol;
}
}  // namespace

bool Npc::canRayHitPoint(const Vec3& from, const Vec3& to, float angOverride, float extRange) const {
  const float range = sensesRangeOf() + extRange;
  if ((to - centerPosition()).quadLength() > range * range) return false;
  if (!inView(*this, from, to, angOverride)) return false;
  return rayFree(*this, from, to);
}

bool Npc::canRayHitPoint(const Vec3& to, float angOverride, float extRange) const {
  return canRayHitPoint(eyeOf(*this), to, angOverride, extRange);
}

float Npc::qDistTo(const Item& it) const {
  return qDistTo(it.midPosition());
}

float Npc::qDistTo(const Interactive& obj) const {
  return qDistTo(obj.position());
}

bool Npc::canSeeNpc(const Npc& other, bool freeLos) const {
  const float ang = freeLos ? 180.f : -1.f;
  const Vec3 eye  = eyeOf(*this);
  if (canRayHitPoint(eye, other.collosionCenter(), ang, 0)) return true;
  // Behind a low wall the body is hidden while the head still shows.
  const Skeleton* sk = other.visual.visualSkeleton();
  return sk != nullptr && sk->BIP01_HEAD != Skeleton::none && canRayHitPoint(eye, other.mapHeadBone(), ang, 0);
}

bool Npc::canSeeItem(const Item& it, bool freeLos) const {
  const Vec3 eye   = eyeOf(*this);
  const Vec3 mid   = it.midPosition();
  const float r    = sensesRangeOf();
  const float dist = (mid - eye).length();
  if (dist > r) return false;
  if (!freeLos && !inView(*this, eye, mid, -1.f)) return false;
  Vec3 end = mid;
  if (const Vec3* box = it.bBox(); box != nullptr && dist > 0) {
    // The ray ends where the line of sight enters the item's box, so the item's own body does
    // not hide it.
    const Vec3 dir = (mid - eye) / dist;
    end            = eye + dir * DynamicWorld::rayBox(eye, dir, dist, it.transform(), box[0], box[1], 0);
  }
  return rayFree(*this, eye, end);
}

SensesBit Npc::canSenseNpc(const Npc& other, bool freeLos, float extRange) const {
  // A character makes no noise of its own: smelt and seen at its root.
  return canSenseNpc(other.centerPosition(), freeLos, false, extRange);
}

SensesBit Npc::canSenseNpc(const Vec3& pos, bool freeLos, bool isNoisy, float extRange) const {
  const float r = sensesRangeOf() + extRange;
  if ((pos - centerPosition()).quadLength() > r * r) return SENSE_NONE;
  const int32_t senses = hasScriptRecord() ? hnpc->senses : (SENSE_SEE | SENSE_SMELL);
  int32_t ret          = senses & (SENSE_SMELL | (isNoisy ? SENSE_HEAR : 0));
  if ((senses & SENSE_SEE) != 0 && canRayHitPoint(pos, freeLos ? 180.f : -1.f, extRange)) ret |= SENSE_SEE;
  return SensesBit(ret);
}

bool Npc::canSeeSource() const {
  if (owner.sound().canSeeSource(eyeOf(*this))) return true;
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
  const bool q2   = secondEdition();
  const int32_t g = trueGuild();
  if ((targetType & TARGET_TYPE_HUMANS) != 0 && scriptGuild() <= 15) return true;
  if ((targetType & TARGET_TYPE_ORCS) != 0 && g > (q2 ? 58 : 37)) return true;
  if ((targetType & TARGET_TYPE_UNDEAD) != 0) {
    if (q2 && (g == 20 || g == 21 || (g >= 31 && g <= 34) || g == 37)) return true;
    if (!q2 && g >= 30 && g <= 32) return true;
  }
  return false;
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
  if (invent.itemCount(cls) == 0) addItem(cls, 1);
  invent.equip(cls, *this, true);
  invent.switchActiveWeapon(*this, 1);
  // The script may name a class that did not go into the melee slot: the character stays as it is.
  const Item* weapon = invent.currentMeleeWeapon();
  if (weapon == nullptr || weapon->clsId() != cls) return;
  const bool two       = weapon->is2H();
  const WeaponState st = two ? WeaponState::W2H : WeaponState::W1H;
  // No draw animation: the sword is in hand at once, so the attachments move now.
  if (visual.setToFightMode(st)) updateWeaponSkeleton();
  weaponSt = st;
  if (hnpc != nullptr) hnpc->weapon = two ? 4 : 3;
}

void Npc::setToFistMode() {
  if (weaponState() == WeaponState::Fist) return;
  invent.switchActiveWeaponFist();
  if (visual.setToFightMode(WeaponState::Fist)) updateWeaponSkeleton();
  weaponSt = WeaponState::Fist;
  if (hnpc != nullptr) hnpc->weapon = 1;
}
