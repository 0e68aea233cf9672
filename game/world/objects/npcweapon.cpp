// Drawing and sheathing weapons. A draw or sheathe animation only starts here: the weapon state
// flips when the animation's fight-mode event reaches implSetFightMode.
#include "npc.h"

#include "game/gamescript.h"
#include "npcweaponsound.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/npc.h>

namespace {

// The script's weapon field: 0 sheathed, 1 fists, else the state plus one. Nothing maps to 2.
int32_t scriptWeapon(WeaponState st) {
  if (st == WeaponState::NoWeapon) return 0;
  if (st == WeaponState::Fist) return 1;
  return int32_t(st) + 1;
}

bool isMelee(WeaponState st) {
  return st == WeaponState::Fist || st == WeaponState::W1H || st == WeaponState::W2H;
}

bool isRanged(WeaponState st) { return st == WeaponState::Bow || st == WeaponState::CBow; }

}  // namespace

// Only standing, walking, running, sneaking or no body state at all allow a switch.
// Unconsciousness is asked of both the character and the script, and either one forbids it.
bool Npc::canSwitchWeapon() const {
  if (isUnconscious()) return false;
  if (const GameScript* s = owner.script(); s != nullptr && s->isUnconscious(*this)) return false;
  const BodyState bs = bodyStateMasked();
  return bs == BS_STAND || bs == BS_WALK || bs == BS_RUN || bs == BS_SNEAK || bs == BS_NONE;
}

// Starts the draw animation towards st. A visual that is in st already gets no event, so the
// state is taken over at once.
static bool startDraw(Npc& npc, WeaponState st) {
  // False means that no animation started and nothing changed, so callers leave the inventory and
  // the script's weapon field alone.
  if (!npc.visual.startAnim(npc, st)) return false;
  if (npc.visual.fightMode() == st) npc.weaponSt = st;
  return true;
}

bool Npc::drawWeaponFist() {
  if (!canSwitchWeapon()) return false;
  const WeaponState st = weaponState();
  if (st == WeaponState::Fist) return true;
  // Another weapon has to go away first. This call only starts the sheathing and returns false;
  // the fists come out when the caller asks again with the state at NoWeapon.
  if (st != WeaponState::NoWeapon) {
    closeWeapon(false);
    return false;
  }
  if (!startDraw(*this, WeaponState::Fist)) {
    // Many creatures have no draw animation: they are ready to bite at once.
    if (!isMonster()) return false;
    // No animation means no fight-mode event, so the visual and the weapon state are both set here
    // by hand.
    if (visual.setToFightMode(WeaponState::Fist)) updateWeaponSkeleton();
    weaponSt = WeaponState::Fist;
  }
  invent.switchActiveWeaponFist();
  if (hnpc != nullptr) hnpc->weapon = scriptWeapon(WeaponState::Fist);
  return true;
}

bool Npc::drawWeaponMelee() {
  if (!canSwitchWeapon()) return false;
  const WeaponState st = weaponState();
  // Fists count as a melee weapon here, so a character with raised fists keeps them even when it
  // carries a sword.
  if (isMelee(st)) return true;
  Item* weapon = invent.currentMeleeWeapon();
  if (weapon == nullptr) return drawWeaponFist();
  if (st != WeaponState::NoWeapon) {
    closeWeapon(false);
    return false;
  }
  // An object in use must be let go before the draw; if it can't be left now, the draw fails with
  // nothing changed.
  if (currentInteract != nullptr && !setInteraction(nullptr, true)) return false;
  const WeaponState to = weapon->is2H() ? WeaponState::W2H : WeaponState::W1H;
  if (!startDraw(*this, to)) return false;
  invent.switchActiveWeapon(*this, 1);
  if (hnpc != nullptr) hnpc->weapon = scriptWeapon(to);
  return true;
}

// Works like drawWeaponMelee, except that a missing weapon counts as done: it returns true with
// the state unchanged, where melee falls back to fists. A true result is therefore no proof that a
// bow is out.
bool Npc::drawWeaponBow() {
  if (!canSwitchWeapon()) return false;
  const WeaponState st = weaponState();
  if (isRanged(st)) return true;
  Item* weapon = invent.currentRangedWeapon();
  if (weapon == nullptr) return true;
  if (st != WeaponState::NoWeapon) {
    closeWeapon(false);
    return false;
  }
  if (currentInteract != nullptr && !setInteraction(nullptr, true)) return false;
  const WeaponState to = weapon->isCrossbow() ? WeaponState::CBow : WeaponState::Bow;
  if (!startDraw(*this, to)) return false;
  invent.switchActiveWeapon(*this, 2);
  if (hnpc != nullptr) hnpc->weapon = scriptWeapon(to);
  return true;
}

// Has its own, looser test than canSwitchWeapon: only falling, swimming and casting forbid it.
// With magic already out it goes on, which lets the active spell change without sheathing first.
bool Npc::drawSpell(int32_t spell) {
  if (isFalling() || isSwim() || bodyStateMasked() == BS_CASTING) return false;
  const WeaponState st = weaponState();
  if (st != WeaponState::NoWeapon && st != WeaponState::Mage) {
    closeWeapon(false);
    return false;
  }
  if (currentInteract != nullptr && !setInteraction(nullptr, true)) return false;
  if (!startDraw(*this, WeaponState::Mage)) return false;
  invent.switchActiveSpell(spell, *this);
  if (hnpc != nullptr) hnpc->weapon = scriptWeapon(WeaponState::Mage);
  updateWeaponSkeleton();
  return true;
}

bool Npc::drawMage(uint8_t slot) {
  if (!canSwitchWeapon()) return false;
  // Slots 3 and up map to the numbered slots from 0, so slot 5 reads numbered slot 2. A slot below
  // 3 gives no item, and like an empty one it puts the weapon away.
  const Item* it = slot >= 3 ? invent.numberedSlot(size_t(slot) - 3) : nullptr;
  if (it == nullptr) {
    closeWeapon(false);
    return true;
  }
  return drawSpell(it->spellId());
}

// With noAnim the state drops at once. Otherwise the sheathing animation has to start, or the call
// returns false with everything unchanged; the weapon state then normally stays until the
// fight-mode event, while the active weapon, ammunition, script field and spell casting are
// cleared right away.
bool Npc::closeWeapon(bool noAnim) {
  if (weaponState() == WeaponState::NoWeapon) return true;
  if (!noAnim) {
    if (!visual.startAnim(*this, WeaponState::NoWeapon)) return false;
    // A visual already without a weapon gets no event that would finish the sheathing.
    if (visual.fightMode() == WeaponState::NoWeapon) weaponSt = WeaponState::NoWeapon;
  }
  setAnimRotate(0);
  invent.switchActiveWeapon(*this, Inventory::slotNone);
  invent.putAmmunition(*this, size_t(-1), "");
  if (noAnim) {
    visual.setToFightMode(WeaponState::NoWeapon);
    weaponSt = WeaponState::NoWeapon;
    updateWeaponSkeleton();
  }
  if (isPlayer()) setTarget(nullptr);
  if (hnpc != nullptr) hnpc->weapon = 0;
  castLevel        = CS_NoCast;
  currentSpellCast = uint64_t(-1);
  castNextTime     = 0;
  if (isPlayer()) owner.sendPassivePerc(*this, *this, PERC_ASSESSREMOVEWEAPON);
  return true;
}

void Npc::implSetFightMode(const Animation::EvCount& ev) {
  // Read before the visual changes, because the sheathing sound depends on which weapon was out.
  const WeaponState previous = weaponState();
  // When the visual doesn't take the mode, there is no sound, the torch is kept and the weapon
  // state stays.
  if (!visual.setFightMode(ev.weaponCh)) return;
  weaponSt = visual.fightMode();

  const std::string_view sound = weaponDrawSound(ev.weaponCh, previous, invent.currentMeleeWeapon());
  if (!sound.empty()) {
    Vantor::Vec3 at = position();
    at.y += visual.pose().rootHeight();
    sfxWeapon = Sound(owner, Sound::T_Regular, sound, at, 2500, false);
    sfxWeapon.play();
  }
  dropTorch(false);
  visual.stopDlgAnim(*this);
  updateWeaponSkeleton();
}

bool Npc::isTalk() const {
  const GameScript* s = owner.script();
  return s != nullptr && s->isTalk(*this);
}

bool Npc::isAttack() const {
  const GameScript* s = owner.script();
  return s != nullptr && s->isAttack(*this);
}
