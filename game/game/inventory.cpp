/*
 * Keeps what a character or an object carries, and everything that points into it. The items list
 * owns the Item objects; the equipment, numbered, model, ammunition and state slots hold bare
 * pointers to them, so an item has to leave its slots before it is freed. Requests to wear
 * something go through use, which picks a slot by the item's flags, and on to setSlot, which swaps
 * protection, weapon damage, models and script calls. The active slot is a number: 1 is melee, 2
 * is range, 3 to 10 are the numbered slots. Saves store pointers as indexes into the list, so
 * loading reads the items first.
 */
#include "inventory.h"

#include "game/gamescript.h"
#include "game/itmflags.h"
#include "game/serialize.h"
#include "morrak.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>
#include <skarda/script_errors.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {
// The save versions up to this one have no shield slot in the record.
constexpr uint16_t lastWithoutShield = 45;

MeshObjects::Mesh viewOf(World& w, const Item& it) {
  return w.addView(it.handle().visual, it.handle().visual_skin, 0, 0);
}

size_t saturatingAdd(size_t a, size_t b) {
  // Counts live in 32 bits in saves and scripts: a stack never wraps round.
  constexpr size_t maxCount = std::numeric_limits<uint32_t>::max();
  // Comparing b with the room left avoids an overflow in the test itself: 4294967290 + 10 gives
  // 4294967295.
  return a >= maxCount || b >= maxCount - a ? maxCount : a + b;
}
}  // namespace

Inventory::Inventory() = default;

Inventory::Inventory(Inventory&& other) noexcept {
  *this = std::move(other);
}

Inventory& Inventory::operator=(Inventory&& other) noexcept {
  // Without this test a self-move would end with the clearing below and lose every item.
  if (this == &other) return *this;
  // Only the owning pointers move; the Item objects keep their addresses, so the slot pointers
  // taken over below stay valid.
  items     = std::move(other.items);
  sorted    = std::exchange(other.sorted, false);
  mdlSlots  = std::move(other.mdlSlots);
  ammotSlot = std::move(other.ammotSlot);
  stateSlot = std::move(other.stateSlot);
  armor     = std::exchange(other.armor, nullptr);
  belt      = std::exchange(other.belt, nullptr);
  amulet    = std::exchange(other.amulet, nullptr);
  ringL     = std::exchange(other.ringL, nullptr);
  ringR     = std::exchange(other.ringR, nullptr);
  melee     = std::exchange(other.melee, nullptr);
  range     = std::exchange(other.range, nullptr);
  shield    = std::exchange(other.shield, nullptr);
  for (size_t i = 0; i < 8; ++i) numslot[i] = std::exchange(other.numslot[i], nullptr);
  // The active slot is a slot number, so it names the same slot of this inventory.
  active    = std::exchange(other.active, slotNone);
  curItem   = std::exchange(other.curItem, 0);
  stateItem = std::exchange(other.stateItem, 0);
  // A moved-from container may hold anything valid, so it is emptied to leave the source a usable,
  // empty inventory.
  other.items.clear();
  other.mdlSlots.clear();
  other.ammotSlot = {};
  other.stateSlot = {};
  return *this;
}

Inventory::~Inventory() = default;

Item* Inventory::addItem(size_t itemCls, size_t count, World& world) {
  if (count == 0) return nullptr;
  sorted = false;
  // One class makes one stack, which is why findByClass may stop at its first match.
  if (Item* it = findByClass(itemCls)) {
    it->setCount(saturatingAdd(it->count(), count));
    return it;
  }
  // Building an Item can run its script initialisation. A script error there is logged and gives
  // null instead of leaving this method.
  try {
    auto it = std::make_unique<Item>(world, itemCls, Item::T_Inventory);
    it->setCount(std::min<size_t>(count, std::numeric_limits<uint32_t>::max()));
    items.push_back(std::move(it));
    return items.back().get();
  } catch (const skarda::DaedalusScriptError&) {
    Vantor::Log::e("[invalid call in VM, while initializing item: ", itemCls, "]");
    return nullptr;
  }
}

Item* Inventory::addItem(std::string_view name, size_t count, World& world) {
  GameScript* gs = world.script();
  if (gs == nullptr) return nullptr;
  const size_t cls = gs->findSymbolIndex(name);
  if (cls == size_t(-1)) return nullptr;
  return addItem(cls, count, world);
}

Item* Inventory::addItem(std::unique_ptr<Item>&& it) {
  if (it == nullptr) return nullptr;
  sorted = false;
  it->clearView();
  // On a merge only the count and the owner fields are taken over. The incoming object stays in
  // the caller's pointer and is freed with it.
  if (Item* have = findByClass(it->clsId())) {
    have->setCount(saturatingAdd(have->count(), it->count()));
    have->handle().owner       = it->handle().owner;
    have->handle().owner_guild = it->handle().owner_guild;
    return have;
  }
  items.push_back(std::move(it));
  return items.back().get();
}

void Inventory::destroy(Item* it) {
  // The slots let go before the object is freed. No Npc is involved here, so callers that have one
  // must take off stats and models first.
  dropSlots(it);
  sorted = false;
  auto at = std::find_if(items.begin(), items.end(), [it](auto& p) { return p.get() == it; });
  if (at != items.end()) items.erase(at);
}

void Inventory::delItem(Item* it, size_t count, Npc& owner) {
  if (it == nullptr) return;
  // Part of a stack goes without touching any slot: 5 less 2 leaves 3. Asking for the full count
  // or more removes the object itself.
  if (it->count() > count) {
    it->setCount(it->count() - count);
    return;
  }
  // This has to happen while the item still exists: setSlot reads its protection, damage and
  // unequip script.
  if (isEquipped(it) || it->isEquipped()) unequip(it, owner);
  for (size_t i = 0; i < mdlSlots.size();) {
    if (mdlSlots[i].item != it) {
      ++i;
      continue;
    }
    owner.clearSlotItem(mdlSlots[i].slot);
    // The last entry fills the hole, so i stays where it is and that entry is looked at next.
    mdlSlots[i] = std::move(mdlSlots.back());
    mdlSlots.pop_back();
  }
  destroy(it);
}

void Inventory::delItem(size_t itemCls, size_t count, Npc& owner) {
  if (count == 0) return;
  delItem(findByClass(itemCls), count, owner);
}

// For use without a character: slots are cleared by destroy, but no stats, models or item scripts
// are touched.
void Inventory::delItem(size_t itemCls, size_t count) {
  Item* it = findByClass(itemCls);
  if (it == nullptr || count == 0) return;
  if (it->count() > count) {
    it->setCount(it->count() - count);
    return;
  }
  destroy(it);
}

Item* Inventory::findByClass(size_t cls) const {
  for (auto& i : items)
    if (i->clsId() == cls) return i.get();
  return nullptr;
}

size_t Inventory::itemCount(size_t cls) const {
  const Item* it = findByClass(cls);
  return it != nullptr ? it->count() : 0;
}

int32_t Inventory::priceOf(size_t cls) const {
  const Item* it = findByClass(cls);
  return it != nullptr ? it->cost() : 0;
}

int32_t Inventory::sellPriceOf(size_t cls) const {
  const Item* it = findByClass(cls);
  return it != nullptr ? it->sellCost() : 0;
}

size_t Inventory::goldCount() const {
  for (auto& i : items)
    if (i->isGold()) return i->count();
  return 0;
}

Item* Inventory::findByFlags(uint32_t mask, size_t n) const {
  // n counts from 1: 1 is the first match, 2 the second. The order is the list's current one,
  // which sortItems changes.
  if (n == 0) return nullptr;
  for (auto& i : items)
    if ((i->mainFlag() & mask) != 0 && --n == 0) return i.get();
  return nullptr;
}

bool Inventory::hasSpell(int32_t spell) const {
  return std::any_of(items.begin(), items.end(), [spell](auto& i) { return i->spellId() == spell; });
}

bool Inventory::hasMissionItems() const {
  return std::any_of(items.begin(), items.end(), [](auto& i) { return i->isMission(); });
}

bool Inventory::hasRangedWeaponWithAmmo() const {
  for (auto& i : items) {
    const int32_t mun = i->handle().munition;
    // One piece of the munition is enough; a weapon that names no munition does not count here.
    if (mun > 0 && findByClass(size_t(mun)) != nullptr) return true;
  }
  return false;
}

bool Inventory::hasStateItem() const {
  return stateSlot.item != nullptr || stateItem != 0;
}

uint32_t Inventory::indexOf(const Item* it) const {
  if (it == nullptr) return uint32_t(-1);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == it) return uint32_t(i);
  // The all-ones index stands for no item in saves too; readItem turns it back into null.
  return uint32_t(-1);
}

Item* Inventory::activeWeapon() const {
  if (active == 1) return melee;
  if (active == 2) return range;
  // Numbers 3 to 10 map to indexes 0 to 7, so 5 is numslot[2].
  if (active >= 3 && active <= 10) return numslot[active - 3];
  return nullptr;
}

Item** Inventory::activePtr() {
  // Gives the slot rather than the item, so setSlot can tell whether it works on the active slot
  // even when that slot is empty.
  if (active == 1) return &melee;
  if (active == 2) return &range;
  if (active >= 3 && active <= 10) return &numslot[active - 3];
  return nullptr;
}

uint8_t Inventory::slotNumber(Item* const* slot) const {
  // Compares addresses of slots, not items, so callers must pass the member itself. Armor, belt,
  // amulet, rings and shield have no number and give slotNone.
  if (slot == &melee) return 1;
  if (slot == &range) return 2;
  for (uint8_t i = 0; i < 8; ++i)
    if (slot == &numslot[i]) return uint8_t(3 + i);
  return slotNone;
}

bool Inventory::isEquipped(const Item* it) const {
  if (it == nullptr) return false;
  // Looks at the slots only. Item::isEquipped is the item's own mark, and several callers test
  // both.
  for (const Item* s : {armor, belt, amulet, ringL, ringR, melee, range, shield})
    if (s == it) return true;
  return std::find(std::begin(numslot), std::end(numslot), it) != std::end(numslot);
}

void Inventory::setActive(Item* it) {
  if (it == nullptr) {
    active = slotNone;
    return;
  }
  if (it == melee) {
    active = 1;
    return;
  }
  if (it == range) {
    active = 2;
    return;
  }
  for (uint8_t i = 0; i < 8; ++i)
    if (numslot[i] == it) {
      active = uint8_t(3 + i);
      return;
    }
  // An item that is in no weapon slot takes the first free numbered one. With all eight taken, the
  // active slot stays as it was.
  for (uint8_t i = 0; i < 8; ++i)
    if (numslot[i] == nullptr) {
      numslot[i] = it;
      active     = uint8_t(3 + i);
      return;
    }
}

void Inventory::dropSlots(const Item* it) {
  // Must come first: activeWeapon reads the slots that are emptied next.
  if (activeWeapon() == it) active = slotNone;
  for (Item** slot : {&armor, &belt, &amulet, &ringL, &ringR, &melee, &range, &shield})
    if (*slot == it) *slot = nullptr;
  for (Item*& s : numslot)
    if (s == it) s = nullptr;
  std::erase_if(mdlSlots, [it](const MdlSlot& s) { return s.item == it; });
  if (ammotSlot.item == it) ammotSlot = {};
  if (stateSlot.item == it) stateSlot = {};
}

void Inventory::applyArmor(Item& it, Npc& owner, int32_t sign) {
  for (size_t i = 0; i < PROT_MAX; ++i) {
    const auto p = Protection(i);
    // The same sum with sign 1 and -1, so taking an item off undoes exactly what putting it on
    // added.
    owner.changeProtection(p, owner.protection(p) + sign * it.handle().protection[i]);
  }
}

void Inventory::applyWeaponStats(Npc& owner, Item& weapon, int32_t sign) {
  if (owner.hnpc == nullptr) return;
  const skarda::IItem& w = weapon.handle();
  for (size_t i = 0; i < 8; ++i) {
    owner.hnpc->damage[i] += sign * w.damage[i];
    // The total counts once for every type bit: damage_type 6 with damage_total 40 adds 40 to
    // damage[1] and to damage[2], on top of the single values.
    if ((w.damage_type & (1 << i)) != 0) owner.hnpc->damage[i] += sign * w.damage_total;
  }
}

// Returns true only when next was put on; emptying a slot returns false even though it worked. The
// slot must be passed as the member itself, because its address decides which model to update and
// whether weapon damage applies.
bool Inventory::setSlot(Item*& slot, Item* next, Npc& owner, bool force) {
  GameScript* gs = owner.world().script();
  // force skips both the conditions and their error messages. A refused item returns here, before
  // the old one is touched.
  if (next != nullptr && !force) {
    int32_t atr = 0, nv = 0, cPl = 0, cIt = 0;
    if (!next->checkCondUse(owner, atr, nv)) {
      if (gs != nullptr) gs->printCannotUseError(owner, atr, nv);
      return false;
    }
    if (!next->checkCondRune(owner, cPl, cIt)) {
      if (gs != nullptr) gs->printCannotCastError(owner, cPl, cIt);
      return false;
    }
  }
  if (next == nullptr && slot == nullptr) return false;

  Item** act = activePtr();
  if (Item* old = slot) {
    applyArmor(*old, owner, -1);
    old->setAsEquipped(false);
    // Weapon damage is on the character only while its slot is active; protection counts for any
    // worn item.
    if (act == &slot) applyWeaponStats(owner, *old, -1);
    // Emptied before the unequip script runs, so a script that looks at the inventory finds the
    // item already off.
    slot = nullptr;
    if (&slot == &shield)
      owner.setShield(MeshObjects::Mesh());
    else if (&slot == &armor)
      owner.updateArmor();
    else if (&slot == &melee)
      owner.setSword(MeshObjects::Mesh());
    else if (&slot == &range)
      owner.setRangedWeapon(MeshObjects::Mesh());
    if (gs != nullptr && old->handle().on_unequip != 0) gs->invokeItem(&owner, ScriptFn(size_t(old->handle().on_unequip)));
    // The script may have taken the item away; the old slot must not come back.
  }
  if (next == nullptr) return false;

  slot = next;
  next->setAsEquipped(true);
  next->setSlot(slotNumber(&slot));
  applyArmor(*next, owner, 1);
  updateArmorView(owner);
  updateSwordView(owner);
  updateBowView(owner);
  updateShieldView(owner);
  if (act == &slot) {
    updateRuneView(owner);
    applyWeaponStats(owner, *next, 1);
  }
  // Called last, so the script sees the slot, stats and models already in their new state.
  if (gs != nullptr && next->handle().on_equip != 0) gs->invokeItem(&owner, ScriptFn(size_t(next->handle().on_equip)));
  return true;
}

bool Inventory::equipNumSlot(Item* next, uint8_t slotHint, Npc& owner, bool force) {
  // Hints outside the numbered slots mean "the first free one".
  if (slotHint >= 3 && slotHint <= 10) return setSlot(numslot[slotHint - 3], next, owner, force);
  for (Item*& s : numslot)
    if (s == nullptr) return setSlot(s, next, owner, force);
  return false;
}

bool Inventory::use(size_t cls, Npc& owner, uint8_t slotHint, bool force) {
  Item* it = findByClass(cls);
  if (it == nullptr) return false;
  const uint32_t main  = it->mainFlag();
  const uint32_t flags = it->itemFlag();
  // The order of these tests decides for items with several flags: a shield that also has the
  // melee category goes to the shield slot.
  if ((flags & ITM_SHIELD) != 0) return setSlot(shield, it, owner, force);
  if ((main & ITM_CAT_NF) != 0) return setSlot(melee, it, owner, force);
  if ((main & ITM_CAT_FF) != 0) return setSlot(range, it, owner, force);
  if ((main & ITM_CAT_RUNE) != 0) {
    if (it->isEquipped()) {
      // A rune asked for in the slot it already has is left alone. For another slot it is taken
      // off first, so it never sits in two.
      if (it->slot() == slotHint) return false;
      unequip(it, owner);
    }
    return equipNumSlot(it, slotHint, owner, force);
  }
  if ((main & ITM_CAT_ARMOR) != 0) return setSlot(armor, it, owner, force);
  if ((flags & ITM_BELT) != 0) return setSlot(belt, it, owner, force);
  if ((flags & ITM_AMULET) != 0) return setSlot(amulet, it, owner, force);
  if ((flags & ITM_RING) != 0) {
    // The first ring goes left, the second right; a third is refused until one comes off.
    if (ringL == nullptr) return setSlot(ringL, it, owner, force);
    if (ringR == nullptr) return setSlot(ringR, it, owner, force);
    return false;
  }

  // A state item: its animation runs with the item in hand.
  bool deleteLater = false;
  if ((flags & ITM_TORCH) != 0) {
    if (owner.weaponState() != WeaponState::NoWeapon) return false;
    // When toggleTorch returns false the request is finished, with no animation and no torch used
    // up.
    if (!owner.toggleTorch()) return true;
    deleteLater = true;
  }
  const bool ret = owner.setAnimItem(it->handle().scheme_name, -1);
  if (!ret) return false;
  // Remembered so that a later putCurrentToSlot knows which item to show.
  curItem = int32_t(cls);
  const int32_t onState = it->handle().on_state[0];
  if (GameScript* gs = owner.world().script(); gs != nullptr && onState != 0)
    gs->invokeItem(&owner, ScriptFn(size_t(onState)));
  // One torch is used up, but only after the animation and the state script have worked with the
  // item.
  if (deleteLater) owner.delItem(cls, 1);
  return ret;
}

bool Inventory::equip(size_t cls, Npc& owner, bool force) {
  Item* it = findByClass(cls);
  if (it == nullptr || it->isEquipped()) return false;
  return use(cls, owner, slotNone, force);
}

bool Inventory::equipArmor(int32_t cls, Npc& owner) {
  if (cls < 1) return false;
  Item* it = findByClass(size_t(cls));
  if (it == nullptr || !it->isArmor() || it->isEquipped()) return false;
  // Forced: the character's conditions are not checked for armor put on this way.
  return use(size_t(cls), owner, slotNone, true);
}

void Inventory::unequip(Item* it, Npc& owner) {
  if (it == nullptr) return;
  for (Item** slot : {&armor, &belt, &amulet, &ringL, &ringR, &melee, &range, &shield})
    if (*slot == it) {
      setSlot(*slot, nullptr, owner, false);
      break;
    }
  for (Item*& s : numslot)
    if (s == it) setSlot(s, nullptr, owner, false);
  if (it->isEquipped() && indexOf(it) != uint32_t(-1)) {
    Vantor::Log::e("[", owner.displayName(), "] inconsistent inventory state");
    // The item is marked as worn but sits in no slot. A local pointer serves as the slot: its
    // address matches no member, so setSlot takes off protection and the mark without touching a
    // model or weapon damage.
    Item* tmp = it;
    setSlot(tmp, nullptr, owner, false);
  }
}

bool Inventory::unequip(size_t cls, Npc& owner) {
  Item* it = findByClass(cls);
  if (it == nullptr || !it->isEquipped()) return false;
  unequip(it, owner);
  return true;
}

void Inventory::unequipWeapons(GameScript&, Npc& owner) {
  unequip(melee, owner);
  unequip(range, owner);
  unequip(shield, owner);
}

void Inventory::unequipArmor(GameScript&, Npc& owner) {
  unequip(armor, owner);
}

Item* Inventory::bestItem(Npc& owner, uint32_t flags) {
  Item* best = nullptr;
  for (auto& p : items) {
    Item& it = *p;
    if ((it.mainFlag() & flags) == 0 || !it.checkCond(owner)) continue;
    const int32_t mun = it.handle().munition;
    // A weapon whose munition is not in the inventory is passed over, however strong it is.
    if (mun > 0 && findByClass(size_t(mun)) == nullptr) continue;
    if (best == nullptr) {
      best = &it;
      continue;
    }
    const auto& a = it.handle();
    const auto& b = best->handle();
    // Damage decides, then value: 40 damage worth 150 beats 40 damage worth 100. On a full tie the
    // earlier item stays.
    if (a.damage_total > b.damage_total || (a.damage_total == b.damage_total && a.value > b.value)) best = &it;
  }
  return best;
}

Item* Inventory::bestArmor(Npc& owner) {
  return bestItem(owner, ITM_CAT_ARMOR);
}

Item* Inventory::bestMeleeWeapon(Npc& owner) {
  return bestItem(owner, ITM_CAT_NF);
}

Item* Inventory::bestRangedWeapon(Npc& owner) {
  return bestItem(owner, ITM_CAT_FF);
}

void Inventory::equipBestArmor(Npc& owner) {
  // With no suitable item the slot keeps what it has; the same holds for the two weapon methods
  // below.
  if (Item* a = bestArmor(owner)) setSlot(armor, a, owner, false);
}

void Inventory::equipBestMeleeWeapon(Npc& owner) {
  if (Item* a = bestMeleeWeapon(owner)) setSlot(melee, a, owner, false);
}

void Inventory::equipBestRangedWeapon(Npc& owner) {
  if (Item* a = bestRangedWeapon(owner)) setSlot(range, a, owner, false);
}

void Inventory::autoEquipWeapons(Npc& owner) {
  if (owner.isMonster()) return;
  equipBestMeleeWeapon(owner);
  equipBestRangedWeapon(owner);
}

void Inventory::invalidateCond(Npc& owner) {
  // Worn items are checked again only for the player; other characters keep theirs.
  if (!owner.isPlayer()) return;
  for (Item** slot : {&armor, &belt, &amulet, &ringL, &ringR, &melee, &range, &shield}) invalidateCond(*slot, owner);
  for (Item*& s : numslot) invalidateCond(s, owner);
}

void Inventory::invalidateCond(Item*& slot, Npc& owner) {
  // The slot comes in by reference, so setSlot still recognises which member it empties.
  if (slot != nullptr && !slot->checkCond(owner)) setSlot(slot, nullptr, owner, false);
}

void Inventory::switchActiveWeapon(Npc& owner, uint8_t slot) {
  // The old weapon's damage has to come off while active still names it. Choosing an empty or
  // unknown slot then leaves no slot active.
  if (Item* old = activeWeapon()) applyWeaponStats(owner, *old, -1);
  active = slotNone;
  Item* next = nullptr;
  if (slot == 1)
    next = melee;
  else if (slot == 2)
    next = range;
  else if (slot >= 3 && slot <= 10)
    next = numslot[slot - 3];
  if (next == nullptr) return;
  active = slot;
  applyWeaponStats(owner, *next, 1);
}

void Inventory::switchActiveWeaponFist() {
  active = active == 1 ? slotNone : uint8_t(1);
}

void Inventory::switchActiveSpell(int32_t spell, Npc& owner) {
  for (uint8_t i = 0; i < 8; ++i) {
    Item* s = numslot[i];
    if (s != nullptr && s->isSpellOrRune() && s->spellId() == spell) {
      active = uint8_t(3 + i);
      updateRuneView(owner);
      return;
    }
  }
  // The spell is in no numbered slot: the first match in the list is forced into numslot[0], which
  // is slot number 3, replacing what was there.
  for (auto& p : items)
    if (p->isSpellOrRune() && p->spellId() == spell) {
      if (p->isEquipped()) unequip(p.get(), owner);
      setSlot(numslot[0], p.get(), owner, true);
      active = 3;
      break;
    }
  updateRuneView(owner);
}

int32_t Inventory::currentSpellSlot() const {
  // This is the slot number from 3 to 10, not an index into numslot.
  return active >= 3 && active <= 10 ? int32_t(active) : -1;
}

void Inventory::putAmmunition(Npc& owner, size_t cls, std::string_view slot) {
  Item* it = findByClass(cls);
  if (it == nullptr) {
    ammotSlot = {};
    owner.setAmmoItem(MeshObjects::Mesh(), "");
    return;
  }
  ammotSlot.slot = slot;
  ammotSlot.item = it;
  owner.setAmmoItem(viewOf(owner.world(), *it), slot);
}

bool Inventory::putState(Npc& owner, size_t cls, int state) {
  Item* it = findByClass(cls);
  if (it == nullptr) {
    stateItem = 0;
    owner.stopItemStateAnim();
    return false;
  }
  const bool ok = owner.setAnimItem(it->handle().scheme_name, state);
  if (ok) {
    // putCurrentToSlot looks at curItem first, so it must be 0 for the state item to get its turn.
    curItem   = 0;
    stateItem = int32_t(cls);
  }
  return ok;
}

void Inventory::putToSlot(Npc& owner, size_t cls, std::string_view slot) {
  // Only the model slot is freed; the item that was shown there stays in the inventory.
  clearSlot(owner, slot, false);
  Item* it = findByClass(cls);
  // A class the character does not have is created, and that piece then really belongs to the
  // inventory.
  if (it == nullptr) it = addItem(cls, 1, owner.world());
  if (it == nullptr) return;
  auto at = std::find_if(mdlSlots.begin(), mdlSlots.end(), [slot](const MdlSlot& s) { return s.slot == slot; });
  if (at != mdlSlots.end())
    at->item = it;
  else
    mdlSlots.push_back({std::string(slot), it});
  owner.setSlotItem(viewOf(owner.world(), *it), slot);
}

void Inventory::putCurrentToSlot(Npc& owner, std::string_view slot) {
  if (curItem > 0) {
    putToSlot(owner, size_t(curItem), slot);
    // curItem is used up by one placing, while stateItem stays set and can be placed again.
    curItem = 0;
    return;
  }
  if (stateItem > 0) {
    Item* it = findByClass(size_t(stateItem));
    if (it == nullptr) return;
    stateSlot.slot = slot;
    stateSlot.item = it;
    owner.setStateItem(viewOf(owner.world(), *it), slot);
  }
}

bool Inventory::clearSlot(Npc& owner, std::string_view slot, bool remove) {
  bool ret = false;
  for (size_t i = 0; i < mdlSlots.size();) {
    // An empty name matches every slot.
    if (!slot.empty() && mdlSlots[i].slot != slot) {
      ++i;
      continue;
    }
    owner.clearSlotItem(mdlSlots[i].slot);
    Item* it    = mdlSlots[i].item;
    // The entry leaves the list before delItem runs, because delItem walks the same list and would
    // clear the slot a second time.
    mdlSlots[i] = std::move(mdlSlots.back());
    mdlSlots.pop_back();
    ret = true;
    // The last model slot moved into the hole: look at index i again.
    if (remove && it != nullptr) delItem(it, 1, owner);
  }
  // The state slot is only emptied: remove does not delete its item.
  if (slot.empty() || slot == stateSlot.slot) {
    if (stateSlot.item != nullptr) ret = true;
    if (!stateSlot.slot.empty()) owner.clearSlotItem(stateSlot.slot);
    stateSlot = {};
  }
  return ret;
}

void Inventory::moveItem(Npc& owner, Inventory& to, Interactive& mob) {
  Inventory& from = owner.invent;
  if (from.mdlSlots.empty()) return;
  // A copy, since the entry is popped below while its name and item are still needed.
  MdlSlot last = from.mdlSlots.back();
  if (last.item == nullptr) return;
  const size_t cls = last.item->clsId();
  // The object shows its own piece: a slot of the character's list would outlive the item once the
  // character's last piece goes.
  to.mdlSlots.clear();
  Item* placed = to.addItem(cls, 1, owner.world());
  mob.setSlotItem(viewOf(owner.world(), *last.item), "ZS_SLOT");
  if (placed != nullptr) to.mdlSlots.push_back({"ZS_SLOT", placed});
  owner.clearSlotItem(last.slot);
  // Popped before the item is deleted, so delItem does not find this slot again. The view for the
  // object was made above, while the item surely existed.
  from.mdlSlots.pop_back();
  from.delItem(last.item, 1, owner);
}

void Inventory::transfer(Inventory& to, Inventory& from, Npc* fromNpc, size_t cls, size_t count, World& world) {
  Item* it = from.findByClass(cls);
  if (it == nullptr || count == 0) return;
  from.sorted = false;
  to.sorted   = false;
  // Asking for 10 when 3 are held moves 3, which then counts as the whole stack.
  count       = std::min(count, it->count());
  if (count == it->count()) {
    // Taking off a worn item changes a character's stats, so without an Npc the transfer is
    // refused and nothing moves.
    if (it->isEquipped() || from.isEquipped(it)) {
      if (fromNpc == nullptr) {
        Vantor::Log::e("Inventory: invalid transfer call");
        return;
      }
      from.unequip(it, *fromNpc);
    }
    // Every slot of the giver lets go before the object changes hands.
    from.dropSlots(it);
    auto at = std::find_if(from.items.begin(), from.items.end(), [it](auto& p) { return p.get() == it; });
    // Ownership is taken out before the erase, which would otherwise free the item.
    std::unique_ptr<Item> moved = std::move(*at);
    from.items.erase(at);
    to.addItem(std::move(moved));
    return;
  }
  // The receiver gets its pieces first: if creating them fails, the giver's count is unchanged.
  if (to.addItem(cls, count, world) == nullptr) return;
  it->setCount(it->count() - count);
}

void Inventory::clear(GameScript&, Npc& owner, bool includeMissionItems) {
  // Collected first, because destroy erases from the list that the loop walks. Worn items stay,
  // and mission items stay unless asked for.
  std::vector<Item*> gone;
  for (auto& p : items) {
    Item* it = p.get();
    if (isEquipped(it) || it->isEquipped()) continue;
    if (!includeMissionItems && it->isMission()) continue;
    gone.push_back(it);
  }
  for (Item* it : gone) {
    // Models are cleared here, since destroy empties the slots without telling the character.
    for (size_t i = 0; i < mdlSlots.size(); ++i)
      if (mdlSlots[i].item == it) owner.clearSlotItem(mdlSlots[i].slot);
    if (ammotSlot.item == it) owner.setAmmoItem(MeshObjects::Mesh(), "");
    if (stateSlot.item == it && !stateSlot.slot.empty()) owner.clearSlotItem(stateSlot.slot);
    destroy(it);
  }
}

void Inventory::clear(GameScript&, Interactive&, bool includeMissionItems) {
  std::vector<Item*> gone;
  for (auto& p : items)
    if (includeMissionItems || !p->isMission()) gone.push_back(p.get());
  for (Item* it : gone) destroy(it);
}

// Assigning an empty inventory frees the items and resets the slots and the active number in one
// step.
void Inventory::clear() {
  *this = Inventory();
}

void Inventory::clearUnkept() {
  const Item* held = activeWeapon();
  std::erase_if(items, [this, held](const std::unique_ptr<Item>& i) {
    // Keeps worn items, the active weapon and mission items. The predicate drops the slots of an
    // item before erase_if frees it.
    const bool drop = !isEquipped(i.get()) && i.get() != held && !i->isMission();
    if (drop) dropSlots(i.get());
    return drop;
  });
}

void Inventory::updateArmorView(Npc& owner) {
  // Does nothing for an empty slot: setSlot calls updateArmor itself when armor comes off.
  if (armor != nullptr && armor->isArmor()) owner.updateArmor();
}

void Inventory::updateSwordView(Npc& owner) {
  owner.setSword(melee != nullptr ? viewOf(owner.world(), *melee) : MeshObjects::Mesh());
}

void Inventory::updateBowView(Npc& owner) {
  if (range == nullptr) {
    owner.setRangedWeapon(MeshObjects::Mesh());
    return;
  }
  if ((range->mainFlag() & ITM_CAT_FF) != 0) owner.setRangedWeapon(viewOf(owner.world(), *range));
}

void Inventory::updateShieldView(Npc& owner) {
  if (shield == nullptr) {
    owner.setShield(MeshObjects::Mesh());
    return;
  }
  if ((shield->itemFlag() & ITM_SHIELD) != 0) owner.setShield(viewOf(owner.world(), *shield));
}

void Inventory::updateRuneView(Npc& owner) {
  Item* it = activeWeapon();
  if (it == nullptr || !it->isSpellOrRune()) return;
  // The spell's own effect in hand comes with the effect layer; until then the hand is cleared of
  // an older one.
  owner.setMagicWeapon(Effect());
}

void Inventory::updateView(Npc& owner) {
  updateArmorView(owner);
  updateSwordView(owner);
  updateBowView(owner);
  updateShieldView(owner);
  updateRuneView(owner);
  // No null test is needed after a load, as loadItems keeps only model slots whose item was found.
  for (auto& s : mdlSlots) owner.setSlotItem(viewOf(owner.world(), *s.item), s.slot);
  if (ammotSlot.item != nullptr) owner.setAmmoItem(viewOf(owner.world(), *ammotSlot.item), ammotSlot.slot);
  if (stateSlot.item != nullptr) owner.setStateItem(viewOf(owner.world(), *stateSlot.item), stateSlot.slot);
}

bool Inventory::less(const Item& l, const Item& r) {
  const auto& order = Morrak::invCatOrder();
  auto rank = [&order](const Item& it) {
    for (size_t i = 0; i < order.size(); ++i)
      if ((it.mainFlag() & uint32_t(order[i])) != 0) return i;
    // A category missing from the order ranks behind all listed ones.
    return order.size();
  };
  const size_t rl = rank(l), rr = rank(r);
  if (rl != rr) return rl < rr;
  if (l.mainFlag() != r.mainFlag()) return l.mainFlag() < r.mainFlag();
  const int32_t dl = l.handle().damage_total, dr = r.handle().damage_total;
  // Higher damage comes first, then the higher price.
  if (dl != dr) return dl > dr;
  // Food, documents and potions are not ranked by price.
  const bool priced = (l.mainFlag() & (ITM_CAT_FOOD | ITM_CAT_DOCS | ITM_CAT_POTION)) == 0;
  const int32_t cl = priced ? l.cost() : 0, cr = priced ? r.cost() : 0;
  if (cl != cr) return cl > cr;
  // The class breaks the last ties, so the order of different stacks does not depend on how they
  // were arranged before.
  return l.clsId() > r.clsId();
}

void Inventory::sortItems() const {
  // Sorting moves the owning pointers only, so slots stay valid, but indexes from indexOf and
  // running iterators then mean other items.
  std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return less(*a, *b); });
  sorted = true;
}

Inventory::Iterator Inventory::iterator(IteratorType t) const {
  // Sorting waits until someone lists the items; adding, removing or transferring whole objects
  // just clears the flag.
  if (!sorted) sortItems();
  return Iterator(*this, t);
}

Inventory::Iterator::Iterator(const Inventory& inv, IteratorType t) : owner(&inv), type(t) {
  skip();
}

bool Inventory::Iterator::hidden(const Item& it) const {
  // Worn is both: counted as equipped, or sitting in a slot placed without the equip rules.
  const bool worn = it.isEquipped() || owner->isEquipped(&it);
  if (type == T_Trade) return worn || it.isGold();
  if (type == T_Ransack) return worn;
  return false;
}

bool Inventory::Iterator::split(const Item& it) const {
  // An item that does not stack but is held several times, with one worn, shows as two rows: the
  // worn part and the rest.
  return !it.isMulti() && it.isEquipped() && it.count() > 1;
}

void Inventory::Iterator::skip() {
  while (at < owner->items.size() && hidden(*owner->items[at])) ++at;
}

Inventory::Iterator& Inventory::Iterator::operator++() {
  // The second row of a split item comes before the index moves on.
  if (at < owner->items.size() && subId == 0 && split(*owner->items[at])) {
    subId = 1;
    return *this;
  }
  subId = 0;
  ++at;
  skip();
  return *this;
}

bool Inventory::Iterator::isEquipped() const {
  return subId == 0 && owner->items[at]->isEquipped();
}

uint32_t Inventory::Iterator::slot() const {
  return subId == 0 ? owner->items[at]->slot() : 0xFFFFFFFFu;
}

size_t Inventory::Iterator::count() const {
  const Item& it = *owner->items[at];
  if (!split(it)) return it.count();
  // The cap keeps the subtraction from wrapping. With 3 held and 1 worn, the first row shows 1 and
  // the second 2.
  const size_t eq = std::min<size_t>(it.equipCount(), it.count());
  return subId == 0 ? eq : it.count() - eq;
}

Item* Inventory::readItem(Serialize& fin) const {
  uint32_t id = 0;
  fin.read(id);
  // An index past the list, the all-ones mark included, means no item.
  return id < items.size() ? items[id].get() : nullptr;
}

void Inventory::save(Serialize& fout) const {
  // loadItems reads in exactly this order, so a change here needs a matching one there and a
  // version check for older saves.
  fout.write(uint32_t(items.size()));
  for (auto& it : items) it->save(fout);
  fout.write(uint32_t(mdlSlots.size()));
  for (auto& s : mdlSlots) fout.write(s.slot, indexOf(s.item));
  fout.write(ammotSlot.slot, indexOf(ammotSlot.item));
  fout.write(stateSlot.slot, indexOf(stateSlot.item));
  for (const Item* it : {armor, belt, amulet, ringL, ringR, melee, range, shield}) fout.write(indexOf(it));
  for (const Item* it : numslot) fout.write(indexOf(it));
  fout.write(active, curItem, stateItem);
}

void Inventory::loadItems(Serialize& fin, World& world) {
  clear();
  uint32_t n = 0;
  fin.read(n);
  // Every item record holds at least its instance symbol.
  fin.checkLeft(uint64_t(n) * sizeof(uint32_t));
  items.reserve(n);
  for (uint32_t i = 0; i < n; ++i) items.push_back(std::make_unique<Item>(world, fin, Item::T_Inventory));

  uint32_t m = 0;
  fin.read(m);
  // A slot is at least its name's length and its index.
  fin.checkLeft(uint64_t(m) * 2 * sizeof(uint32_t));
  for (uint32_t i = 0; i < m; ++i) {
    MdlSlot s;
    fin.read(s.slot);
    // The index is read even if the slot is then dropped, so the next field starts at the right
    // place.
    s.item = readItem(fin);
    if (s.item != nullptr) mdlSlots.push_back(std::move(s));
  }
  fin.read(ammotSlot.slot);
  ammotSlot.item = readItem(fin);
  if (ammotSlot.item == nullptr) ammotSlot = {};
  fin.read(stateSlot.slot);
  stateSlot.item = readItem(fin);
  if (stateSlot.item == nullptr) stateSlot = {};

  for (Item** slot : {&armor, &belt, &amulet, &ringL, &ringR, &melee, &range}) *slot = readItem(fin);
  // The shield is written right after range; for older versions it is skipped and stays null.
  if (fin.version() > lastWithoutShield) shield = readItem(fin);
  for (Item*& it : numslot) it = readItem(fin);

  uint8_t act = slotNone;
  fin.read(act, curItem, stateItem);
  // Any number outside 1 to 10 becomes slotNone, so the active slot cannot lead past numslot.
  active = act >= 1 && act <= 10 ? act : slotNone;
}

void Inventory::load(Serialize& fin, Npc& owner) {
  loadItems(fin, owner.world());
  // Only the models are rebuilt; protection and damage are not added again here.
  updateView(owner);
}

void Inventory::load(Serialize& fin, Interactive&, World& world) {
  loadItems(fin, world);
}
