/*
 * Decides what the player's attention rests on: one character, item or usable object, or nothing.
 * The weapon in hand selects a script record of ranges, cone and priorities; the registries are
 * searched with it kind by kind, and the priorities settle which find is kept. The previous focus
 * is handed to each search, and a focus held over from earlier can be checked against the
 * registries, since its objects may have gone.
 */
#include "world.h"

#include "game/gamescript.h"
#include "game/spellidcheck.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"

#include <skarda/addon/focus.h>
#include <skarda/addon/spell.h>

#include <algorithm>

namespace {

using Flg = WorldObjects::SearchFlg;

// Without a script every range is 0 and nothing is found.
const skarda::IFocus& noFocusRecord() {
  // Static, because the callers hold a reference to it after the return.
  static const skarda::IFocus none;
  return none;
}

// One find per kind, null where the search was skipped or came back empty.
struct Found {
  Npc* n          = nullptr;
  Item* i         = nullptr;
  Interactive* m  = nullptr;
};

// The kind of highest priority wins if it was found. With character 1, item 3 and mob 2 the item
// comes first; without one, 1 < 2 passes over the character and leaves the mob.
Focus pick(const Found& f, int32_t pn, int32_t pi, int32_t pm) {
  auto ofM = [&]() { return f.m != nullptr ? Focus(*f.m) : Focus(); };
  if (pn < pi) {
    // With the character lowest, a tie goes to the mob: priorities 1, 2, 2 try the mob before the
    // item.
    if (pm >= pi) {
      if (f.m != nullptr) return Focus(*f.m);
      return f.i != nullptr ? Focus(*f.i) : Focus();
    }
    if (f.i != nullptr) return Focus(*f.i);
    if (f.n != nullptr && pn >= pm) return Focus(*f.n);
    return ofM();
  }
  if (pn < pm) {
    if (f.m != nullptr) return Focus(*f.m);
    if (f.n == nullptr) return f.i != nullptr ? Focus(*f.i) : Focus();
    return Focus(*f.n);
  }
  if (f.n != nullptr) return Focus(*f.n);
  // Reached only when no character was found; here a tie between item and mob goes to the item.
  if (f.i != nullptr && pi >= pm) return Focus(*f.i);
  return ofM();
}

}  // namespace

// Each pointer is checked on its own, so a vanished item does not cost the focus its character.
Focus World::validateFocus(const Focus& f) const {
  Focus ret;
  if (wobj.validateInteractive(f.interactive)) ret.interactive = f.interactive;
  if (wobj.validateNpc(f.npc)) ret.npc = f.npc;
  if (wobj.validateItem(f.item)) ret.item = f.item;
  return ret;
}

// Reaches 100 units, one metre, whichever way the character faces: NoAngle goes with the cone of
// 0.
Interactive* World::findInteractive(Npc& pl) {
  WorldObjects::SearchOpt opt;
  opt.rangeMin    = 0;
  opt.rangeMax    = 100;
  opt.azi         = 0;
  opt.collectAlgo = TARGET_COLLECT_CASTER;
  opt.collectType = TARGET_TYPE_ALL;
  opt.flags       = WorldObjects::NoAngle;
  return wobj.findInteractive(pl, nullptr, opt);
}

const skarda::IFocus& World::searchPolicy(const Npc& pl, TargetCollect& coll, int32_t& type, Flg& flg) const {
  // The outputs get their defaults before the first return, so callers can use them without a
  // script or a known spell too.
  coll = TARGET_COLLECT_FOCUS;
  type = TARGET_TYPE_ALL;
  flg  = WorldObjects::NoFlg;
  if (gscript == nullptr) return noFocusRecord();
  switch (pl.weaponState()) {
    case WeaponState::Fist:
    case WeaponState::W1H:
    case WeaponState::W2H:
      flg = WorldObjects::NoDeath;
      return gscript->focusMelee();
    case WeaponState::Bow:
    case WeaponState::CBow:
      flg = WorldObjects::NoDeath | WorldObjects::NoUnconscious;
      return gscript->focusRange();
    case WeaponState::Mage: {
      flg = WorldObjects::NoDeath | WorldObjects::NoUnconscious;
      // The focus is asked every frame: a spell id the script's table lacks keeps the plain
      // collection.
      const Item* spell = pl.invent.activeWeapon();
      if (spell != nullptr && SpellIdCheck::known(*gscript, spell->spellId())) {
        const skarda::ISpell& sp = gscript->spellDesc(spell->spellId());
        coll                     = TargetCollect(sp.target_collect_algo);
        type                     = sp.target_collect_type;
      }
      return gscript->focusMage();
    }
    case WeaponState::NoWeapon:
      break;
  }
  return gscript->focusNorm();
}

Focus World::findFocus(Npc& pl, const Focus& previous) {
  TargetCollect coll = TARGET_COLLECT_NONE;
  int32_t type       = TARGET_TYPE_ALL;
  Flg flg            = WorldObjects::NoFlg;
  const skarda::IFocus& policy = searchPolicy(pl, coll, type, flg);

  WorldObjects::SearchOpt optNpc{policy.npc_range1, policy.npc_range2, policy.npc_azi, coll, type, flg};
  // Mobs are searched with every target type and no flags, so a spell's type narrows only
  // characters and items.
  WorldObjects::SearchOpt optMob{policy.mob_range1, policy.mob_range2, policy.mob_azi, coll, TARGET_TYPE_ALL,
                                 WorldObjects::NoFlg};
  WorldObjects::SearchOpt optItm{policy.item_range1, policy.item_range2, policy.item_azi, coll, type,
                                 WorldObjects::NoFlg};
  // With no weapon drawn the longer range counts: 1000 and 2000 give 2000.
  if (pl.weaponState() == WeaponState::NoWeapon) optNpc.rangeMax = std::max(policy.npc_range2, policy.npc_longrange);

  Found f;
  // A negative priority switches its kind off: no search is made and the null in Found stays.
  if (policy.npc_prio >= 0) f.n = wobj.findNpcNear(pl, previous.npc, optNpc);
  if (policy.item_prio >= 0) f.i = wobj.findItem(pl, previous.item, optItm);
  if (policy.mob_prio >= 0) f.m = wobj.findInteractive(pl, previous.interactive, optMob);
  if (pl.weaponState() == WeaponState::Bow || pl.weaponState() == WeaponState::CBow) {
    // Aiming a bow, only mobs made to be shot at take the focus, seen or not.
    WorldObjects::SearchOpt aim = optMob;
    aim.flags                   = WorldObjects::NoRay | WorldObjects::FcOverride;
    // Replaces the ordinary mob find, even by null.
    f.m                         = wobj.findInteractive(pl, previous.interactive, aim);
  }
  return pick(f, policy.npc_prio, policy.item_prio, policy.mob_prio);
}

// A player who is using an object has no focus.
Focus World::findFocus(const Focus& previous) {
  if (npcPlayer_ == nullptr || npcPlayer_->currentInteract != nullptr) return Focus();
  return findFocus(*npcPlayer_, previous);
}

// Puts a single character to the test with the policy of the player's present weapon, without
// searching.
bool World::testFocusNpc(Npc* candidate) {
  if (npcPlayer_ == nullptr) return false;
  TargetCollect coll = TARGET_COLLECT_NONE;
  int32_t type       = TARGET_TYPE_ALL;
  Flg flg            = WorldObjects::NoFlg;
  const skarda::IFocus& policy = searchPolicy(*npcPlayer_, coll, type, flg);
  const WorldObjects::SearchOpt opt{policy.npc_range1, policy.npc_range2, policy.npc_azi, coll, type, flg};
  return wobj.testFocusNpc(*npcPlayer_, candidate, opt);
}
