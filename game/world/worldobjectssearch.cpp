/*
 * Picks the character, item or interactive object in focus, passes perceptions on to nearby
 * characters and answers small queries over the world's object lists. The three finders first
 * re-test the previous pick and keep it if it passes, even when something else is nearer;
 * otherwise they run testObj over the candidates. testObj joins the checks of one object type with
 * testObjRange and a sight test, and shrinks the caller's rlen on success, so the last candidate
 * accepted is the nearest. A previous pick is looked up in the world's lists before it is read.
 */
#include "worldobjects.h"

#include "game/gamescript.h"
#include "morrak.h"
#include "utils/inlineparallelfor.h"
#include "utils/saturate.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <skarda/addon/npc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace {

// True if any bit of f is set. Only the low eight bits count, so a flag must fit in them.
bool hasFlag(WorldObjects::SearchFlg set, WorldObjects::SearchFlg f) {
  return (uint8_t(set) & uint8_t(f)) != 0;
}

// What the focus may never pick whatever the distance.
bool checkFlag(const Npc& n, WorldObjects::SearchFlg f) {
  if (n.hnpc != nullptr && n.hnpc->no_focus != 0) return false;
  if (hasFlag(f, WorldObjects::NoDeath) && n.isDead()) return false;
  if (hasFlag(f, WorldObjects::NoUnconscious) && n.isUnconscious()) return false;
  return true;
}

}  // namespace

void WorldObjects::sendImmediatePerc(Npc& self, Npc* other, Npc* victim, const Item* item, int32_t perc) {
  Npc* pl = owner.player();
  if (pl == nullptr) return;
  PerceptionMsg m;
  m.what   = perc;
  m.pos    = self.position();
  m.self   = &self;
  m.other  = other;
  m.victim = victim;
  // The all-ones value stands for "no item"; passivePerceptionProcess tests for the same value.
  m.item   = item != nullptr ? uint64_t(item->clsId()) : uint64_t(-1);
  // A reaction may send more; the near list stays as it is until the next tick.
  for (size_t i = 0; i < npcNear.size(); ++i) passivePerceptionProcess(m, *npcNear[i], *pl);
}

void WorldObjects::passivePerceptionProcess(const PerceptionMsg& msg, Npc& npc, Npc& player) {
  if (&npc == &player || npc.isPlayer() || npc.isDown()) return;
  if (npc.aiPolicy != NpcProcessPolicy::AiNormal || &npc == msg.self) return;
  GameScript* script = npc.world().script();
  const float d2     = (npc.position() - msg.pos).quadLength();
  const int32_t own  = saturateCast<int32_t>(npc.sensesRangeOf());
  // Without a script the character's own senses range decides; with one, that range is handed to
  // the table lookup along with the perception.
  const float range  = float(script != nullptr ? script->percRanges().at(size_t(uint32_t(msg.what)), own) : own);
  if (d2 > range * range) return;
  if (msg.other == nullptr) return;
  // Must run before perceptionProcess, so that the reaction already finds the item set.
  if (msg.item != uint64_t(-1) && script != nullptr) script->setInstanceItem(*msg.other, size_t(msg.item));
  npc.perceptionProcess(*msg.other, msg.victim, d2, msg.what);
}

bool WorldObjects::testObjRange(const Npc& searcher, float quadDist, const Vantor::Vec3& at, const SearchOpt& opt,
                                float& rlen) const {
  // Written as a negated "inside" test so that a NaN distance is rejected too. Both limits are
  // inclusive and compared as squares.
  if (!(quadDist >= opt.rangeMin * opt.rangeMin && quadDist <= opt.rangeMax * opt.rangeMax)) return false;
  if (!hasFlag(opt.flags, NoAngle)) {
    const Vantor::Vec3 from = searcher.position();
    const float dx          = at.x - from.x;
    const float dz          = at.z - from.z;
    const float off         = searcher.rotationRad() - std::atan2(dz, dx);
    // Comparing cosines makes the sign and full turns of the difference irrelevant: facing 350
    // degrees with the target at 10 gives 340, whose cosine equals that of 20, so an azi of 30
    // accepts it. Height plays no part, as only x and z enter the angle.
    if (std::cos(off) < std::cos(opt.azi * float(std::numbers::pi) / 180.f)) return false;
  }
  // Here rlen is a plain distance, not a square. After hits at 400 and 300, a candidate at 350
  // fails, and so does a second one at exactly 300.
  return std::sqrt(quadDist) < rlen;
}

// The sight test comes last, so it runs only for candidates that would win on distance. rlen
// changes only on success; a rejected character must not narrow the search for the others.
template <>
bool WorldObjects::testObj(Npc& c, const Npc& searcher, const SearchOpt& opt, float& rlen) const {
  if (&c == &searcher) return false;
  if (!checkFlag(c, opt.flags) || !c.isTargetableBySpell(opt.collectType)) return false;
  const float d2 = searcher.qDistTo(c);
  if (!testObjRange(searcher, d2, c.position(), opt, rlen)) return false;
  if (!hasFlag(opt.flags, NoRay) && !searcher.canSeeNpc(c, true)) return false;
  rlen = std::sqrt(d2);
  return true;
}

template <>
bool WorldObjects::testObj(Item& it, const Npc& searcher, const SearchOpt& opt, float& rlen) const {
  const float d2 = searcher.qDistTo(it);
  if (!testObjRange(searcher, d2, it.position(), opt, rlen)) return false;
  if (!hasFlag(opt.flags, NoRay) && !searcher.canSeeItem(it, true)) return false;
  rlen = std::sqrt(d2);
  return true;
}

template <>
bool WorldObjects::testObj(Interactive& obj, const Npc& searcher, const SearchOpt& opt, float& rlen) const {
  if (hasFlag(opt.flags, FcOverride) && !obj.overrideFocus()) return false;
  const float d2 = searcher.qDistTo(obj);
  if (!testObjRange(searcher, d2, obj.position(), opt, rlen)) return false;
  // The sight test is asked of the object towards the searcher, the reverse of the character and
  // item versions.
  if (!hasFlag(opt.flags, NoRay) && !obj.canSeeNpc(searcher, true)) return false;
  rlen = std::sqrt(d2);
  return true;
}

// The held character is tried before the view and collectAlgo are looked at, so those two
// conditions only stop the search for a new one.
Npc* WorldObjects::findNpcNear(const Npc& searcher, Npc* previous, const SearchOpt& opt) {
  if (previous != nullptr && validateNpc(previous)) {
    // A held focus stays while it remains in range, wherever the searcher turns.
    SearchOpt held = opt;
    held.flags     = held.flags | NoAngle | NoRay;
    float rlen     = opt.rangeMax * opt.rangeMax;
    if (testObj(*previous, searcher, held, rlen)) return previous;
  }
  if (owner.view() == nullptr || opt.collectAlgo <= TARGET_COLLECT_CASTER) return nullptr;
  Npc* best  = nullptr;
  float rlen = opt.rangeMax * opt.rangeMax;
  for (Npc* n : npcNear)
    if (testObj(*n, searcher, opt, rlen)) best = n;
  // Applies to a newly found character only: a dead one with nothing to ransack gives no focus
  // when hideFocus is on.
  if (best != nullptr && Morrak::options().hideFocus && best->isDead() &&
      !best->invent.iterator(Inventory::T_Ransack).isValid())
    return nullptr;
  return best;
}

// Unlike a held character, a held item is tested with the unchanged options, so it is dropped once
// it leaves the angle or the line of sight.
Item* WorldObjects::findItem(const Npc& searcher, Item* previous, const SearchOpt& opt) {
  if (previous != nullptr && items.hasObject(previous)) {
    float rlen = opt.rangeMax * opt.rangeMax;
    if (testObj(*previous, searcher, opt, rlen)) return previous;
  }
  if (owner.view() == nullptr || (opt.collectType & (TARGET_TYPE_ALL | TARGET_TYPE_ITEMS)) == 0) return nullptr;
  Item* best = nullptr;
  float rlen = opt.rangeMax * opt.rangeMax;
  items.find(searcher.position(), opt.rangeMax, [&](Item& it) {
    if (testObj(it, searcher, opt, rlen)) best = &it;
  });
  return best;
}

Interactive* WorldObjects::findInteractive(const Npc& searcher, Interactive* previous, const SearchOpt& opt) {
  if (previous != nullptr && validateInteractive(previous)) {
    float rlen = opt.rangeMax * opt.rangeMax;
    if (testObj(*previous, searcher, opt, rlen)) return previous;
  }
  if (owner.view() == nullptr || (opt.collectType & TARGET_TYPE_ALL) == 0) return nullptr;
  // Mobs are not in a spatial index yet: every one is asked, the range test drops the far ones.
  Interactive* best = nullptr;
  float rlen        = opt.rangeMax * opt.rangeMax;
  for (Interactive* obj : interactiveObj)
    if (obj != nullptr && testObj(*obj, searcher, opt, rlen)) best = obj;
  return best;
}

// Only null is caught here; any other candidate is read at once and must still exist.
bool WorldObjects::testFocusNpc(const Npc& searcher, Npc* candidate, const SearchOpt& opt) {
  if (candidate == nullptr) return false;
  float rlen = opt.rangeMax * opt.rangeMax;
  return testObj(*candidate, searcher, opt, rlen);
}

Interactive* WorldObjects::availableMob(const Npc& npc, std::string_view scheme) {
  // The object already in use wins at once when its scheme matches, without a distance or
  // isAvailable test.
  if (npc.currentInteract != nullptr && npc.currentInteract->checkMobName(scheme)) return npc.currentInteract;
  Interactive* best = nullptr;
  // A squared distance: objects 1000 units away or farther are never chosen, and of two equally
  // near the first in the list stays.
  float dist        = 1000.f * 1000.f;
  for (Interactive* obj : interactiveObj) {
    if (obj == nullptr || !obj->isAvailable() || !obj->checkMobName(scheme)) continue;
    const float d = npc.qDistTo(*obj);
    if (d < dist) {
      best = obj;
      dist = d;
    }
  }
  return best;
}

bool WorldObjects::isTargetedBy(const Npc& npc, const Npc& victim) {
  return npc.target() == &victim && npc.aiPolicy == NpcProcessPolicy::AiNormal &&
         npc.weaponState() != WeaponState::NoWeapon && npc.isAttack();
}

bool WorldObjects::isTargeted(const Npc& victim) {
  // A test is a few comparisons, about a nanosecond: waking the workers costs as much as a hundred
  // thousand of them, more characters than a level holds.
  constexpr size_t inlineUpTo = 1 << 17;
  std::atomic<bool> found{false};
  inlineParallelFor(npcArr, inlineUpTo, [&found, &victim](const std::unique_ptr<Npc>& n) {
    // Relaxed order is enough because the flag guards no other data and is only ever set to true.
    // Once it is set, the remaining characters skip their test.
    if (!found.load(std::memory_order_relaxed) && isTargetedBy(*n, victim)) found.store(true, std::memory_order_relaxed);
  });
  return found.load();
}

void WorldObjects::updateAnimation(uint64_t dt) {
  if (dt == 0) return;
  Workers::parallelTasks(npcArr, [dt](std::unique_ptr<Npc>& n) { n->updateAnimation(dt, false); });
  // Tasks may run at the same time, so each callback touches only its own element. The list can
  // hold null entries.
  Workers::parallelTasks(interactiveObj, [dt](Interactive* obj) {
    if (obj != nullptr) obj->updateAnimation(dt);
  });
}

// Compares addresses and never reads through npc, so a pointer to a character that is already gone
// may be passed.
bool WorldObjects::validateNpc(const Npc* npc) const {
  return npc != nullptr && std::any_of(npcArr.begin(), npcArr.end(), [npc](auto& n) { return n.get() == npc; });
}

bool WorldObjects::validateItem(const Item* it) const {
  return it != nullptr && std::any_of(itemArr.begin(), itemArr.end(), [it](auto& i) { return i.get() == it; });
}

// Null is refused first because the list itself may contain null entries, which the search would
// match.
bool WorldObjects::validateInteractive(const Interactive* obj) const {
  return obj != nullptr && std::find(interactiveObj.begin(), interactiveObj.end(), obj) != interactiveObj.end();
}
