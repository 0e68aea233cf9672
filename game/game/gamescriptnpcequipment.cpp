/*
 * Tells the script what a character carries, wears and holds drawn, and changes it on request.
 * Worn and drawn items come from the Npc's current and active slots, carried ones from its
 * inventory, and the drawn state from its weaponState. Results reach the script in two ways: as
 * the item's record or a number returned, and as a side effect through makeCurrent or storeItem,
 * which leave the found item where the script can read it. Negative class indices are turned away
 * before they are cast to unsigned ones.
 */
#include "gamescript.h"

#include "game/itmflags.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>
#include <skarda/addon/spell.h>

#include <array>
#include <limits>
#include <utility>

// What a character carries, wears and holds drawn, asked by the script. Each resolves its
// character through withNpc, which gives the shared fallback when it is missing.

namespace {

// npc_getinvitembyslot's categories 1 to 8: the main_flag bits each selects.
constexpr std::array<uint32_t, 8> categoryMasks = {
    ITM_CAT_NF | ITM_CAT_FF | ITM_CAT_MUN, ITM_CAT_ARMOR, ITM_CAT_RUNE, ITM_CAT_MAGIC,
    ITM_CAT_FOOD, ITM_CAT_POTION, ITM_CAT_DOCS, ITM_CAT_NONE | ITM_CAT_LIGHT,
};

// isMelee and isRanged overlap in no state, and Fist, Mage and NoWeapon belong to neither. The
// mode test and the readied-weapon tests share them so that their answers agree.
bool isMelee(WeaponState s) {
  return s == WeaponState::W1H || s == WeaponState::W2H;
}

bool isRanged(WeaponState s) {
  return s == WeaponState::Bow || s == WeaponState::CBow;
}

// Inventory counts are size_t and the script's are int: a count above the int maximum is reported
// as that maximum and does not wrap to a negative number.
int clampCount(size_t n) {
  return n > size_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
}

}  // namespace

void GameScript::makeCurrent(Item* it) {
  if (it == nullptr || it->hitem == nullptr) return;
  // Points the symbol of the item's class at this very record, so a script that names the class
  // afterwards reads the item just found. With no item the method returns early and the symbol
  // keeps what it held.
  if (skarda::DaedalusSymbol* sym = findSymbol(it->clsId())) sym->set_instance(it->hitem);
}

void GameScript::setInstanceItem(Npc& npc, size_t itemInstance) {
  // getItem's result goes on untested, so storeItem also receives null when the character has no
  // such item.
  storeItem(npc.getItem(itemInstance));
}

std::shared_ptr<skarda::IItem> GameScript::recordOf(const Item* it) {
  // The script knows items by their record, so no item becomes an empty pointer, which it sees as
  // no instance.
  return it != nullptr ? it->hitem : nullptr;
}

int GameScript::spellCategory(int32_t id) {
  return spellDesc(id).spell_type;
}

void GameScript::npc_settofightmode(std::shared_ptr<skarda::INpc> npc, int weapon) {
  // A cast of -1 to size_t would name a huge class index.
  if (weapon < 0) return;
  withNpc(npc, 0, [weapon](Npc& n) {
    n.setToFightMode(size_t(weapon));
    return 0;
  });
}

void GameScript::npc_settofistmode(std::shared_ptr<skarda::INpc> npc) {
  withNpc(npc, 0, [](Npc& n) {
    n.setToFistMode();
    return 0;
  });
}

bool GameScript::npc_isinfightmode(std::shared_ptr<skarda::INpc> npc, int mode) {
  return withNpc(npc, false, [mode](Npc& n) {
    const WeaponState s = n.weaponState();
    // Modes 2 and 5 cover two states each, so one-handed and two-handed weapons cannot be told
    // apart here, nor can the two ranged states. A mode without a case is answered with false.
    switch (mode) {
      case 0: return s == WeaponState::NoWeapon;
      case 1: return s == WeaponState::Fist;
      case 2: return isMelee(s);
      case 5: return isRanged(s);
      case 7: return s == WeaponState::Mage;
      default: return false;
    }
  });
}

bool GameScript::npc_hasequippedarmor(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [](Npc& n) { return n.currentArmor() != nullptr; });
}

bool GameScript::npc_hasequippedweapon(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false,
                 [](Npc& n) { return n.currentMeleeWeapon() != nullptr || n.currentRangedWeapon() != nullptr; });
}

bool GameScript::npc_hasequippedmeleeweapon(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [](Npc& n) { return n.currentMeleeWeapon() != nullptr; });
}

bool GameScript::npc_hasequippedrangedweapon(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [](Npc& n) { return n.currentRangedWeapon() != nullptr; });
}

std::shared_ptr<skarda::IItem> GameScript::npc_getequippedarmor(std::shared_ptr<skarda::INpc> npc) {
  // The fallback is spelled out as an empty shared_ptr because its type has to match what the
  // lambda returns.
  return withNpc(npc, std::shared_ptr<skarda::IItem>(), [](Npc& n) { return recordOf(n.currentArmor()); });
}

std::shared_ptr<skarda::IItem> GameScript::npc_getequippedmeleeweapon(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, std::shared_ptr<skarda::IItem>(), [](Npc& n) { return recordOf(n.currentMeleeWeapon()); });
}

std::shared_ptr<skarda::IItem> GameScript::npc_getequippedrangedweapon(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, std::shared_ptr<skarda::IItem>(), [](Npc& n) { return recordOf(n.currentRangedWeapon()); });
}

bool GameScript::npc_hasreadiedweapon(std::shared_ptr<skarda::INpc> npc) {
  // Fists and spells are not weapons drawn.
  return withNpc(npc, false, [](Npc& n) { return isMelee(n.weaponState()) || isRanged(n.weaponState()); });
}

bool GameScript::npc_hasreadiedmeleeweapon(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [](Npc& n) { return isMelee(n.weaponState()); });
}

bool GameScript::npc_hasreadiedrangedweapon(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [](Npc& n) { return isRanged(n.weaponState()); });
}

std::shared_ptr<skarda::IItem> GameScript::npc_getreadiedweapon(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, std::shared_ptr<skarda::IItem>(), [this](Npc& n) {
    // Taken once and used for both steps, so the record made current is the one returned. When
    // nothing is drawn both steps do nothing and the script gets an empty instance.
    Item* it = n.activeWeapon();
    makeCurrent(it);
    return recordOf(it);
  });
}

bool GameScript::npc_hasrangedweaponwithammo(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [](Npc& n) { return n.invent.hasRangedWeaponWithAmmo(); });
}

int GameScript::npc_isdrawingspell(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, 0, [this](Npc& n) {
    Item* it = n.activeWeapon();
    // isSpell leaves runes out, unlike the isSpellOrRune test in npc_getactivespell, so with a
    // rune in hand the result is 0. For a match the class index is returned, which scripts can use
    // as a yes.
    if (it == nullptr || !it->isSpell()) return 0;
    makeCurrent(it);
    return int(it->clsId());
  });
}

int GameScript::npc_isdrawingweapon(std::shared_ptr<skarda::INpc> npc) {
  // The script's name promises a weapon; the answer is the scroll test all the same.
  return npc_isdrawingspell(std::move(npc));
}

int GameScript::npc_hasitems(std::shared_ptr<skarda::INpc> npc, int cls) {
  if (cls < 0) return 0;
  return withNpc(npc, 0, [cls](Npc& n) { return clampCount(n.itemCount(size_t(cls))); });
}

int GameScript::npc_getinvitem(std::shared_ptr<skarda::INpc> npc, int cls) {
  Npc* n   = findNpc(npc);
  // A missing character, a negative class and an item not carried all end as null, so storeItem is
  // told of the miss as well and the result is -1.
  Item* it = n != nullptr && cls >= 0 ? n->getItem(size_t(cls)) : nullptr;
  storeItem(it);
  return it != nullptr ? int(it->clsId()) : -1;
}

int GameScript::npc_getinvitembyslot(std::shared_ptr<skarda::INpc> npc, int category, int slot) {
  Npc* n = findNpc(npc);
  if (n == nullptr) {
    storeItem(nullptr);
    return 0;
  }
  // Checked before the table is read: the categories count from 1, the array from 0. An unknown
  // category is logged, while a missing character above is passed over silently.
  if (category < 1 || category > int(categoryMasks.size())) {
    Vantor::Log::e("Unknown item category ", category);
    storeItem(nullptr);
    return 0;
  }
  // Category 2 reads index 1 and so selects armour. A slot of 0 or less finds nothing; the test
  // comes before the cast, which would make a large number of a negative slot.
  Item* it = slot > 0 ? n->invent.findByFlags(categoryMasks[size_t(category - 1)], size_t(slot)) : nullptr;
  storeItem(it);
  return it != nullptr ? clampCount(it->count()) : 0;
}

int GameScript::npc_removeinvitem(std::shared_ptr<skarda::INpc> npc, int cls) {
  if (cls >= 0)
    withNpc(npc, 0, [cls](Npc& n) {
      n.delItem(size_t(cls), 1);
      return 0;
    });
  return 0;
}

int GameScript::npc_removeinvitems(std::shared_ptr<skarda::INpc> npc, int cls, int amount) {
  // An amount of -1 would become 4294967295 as uint32_t, so amounts below 1 remove nothing.
  if (cls >= 0 && amount > 0)
    withNpc(npc, 0, [cls, amount](Npc& n) {
      n.delItem(size_t(cls), uint32_t(amount));
      return 0;
    });
  return 0;
}

void GameScript::npc_clearinventory(std::shared_ptr<skarda::INpc> npc) {
  withNpc(npc, 0, [](Npc& n) {
    n.clearInventory();
    return 0;
  });
}

bool GameScript::npc_ownedbynpc(std::shared_ptr<skarda::IItem> item, std::shared_ptr<skarda::INpc> npc) {
  // The lookups come first because they also prove that both records are there; only then may
  // item->owner be read. A negative owner means that the item belongs to nobody here.
  if (findItem(item) == nullptr || findNpc(npc) == nullptr || item->owner < 0) return false;
  skarda::DaedalusSymbol* sym = findSymbol(size_t(item->owner));
  // Pointer identity: another record of the same instance is not the owner.
  return sym != nullptr && sym->get_instance().get() == npc.get();
}

bool GameScript::npc_hasspell(std::shared_ptr<skarda::INpc> npc, int spell) {
  return withNpc(npc, false, [spell](Npc& n) { return n.invent.hasSpell(spell); });
}

int GameScript::npc_getactivespell(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, -1, [this](Npc& n) {
    Item* it = n.activeWeapon();
    // With no rune or scroll in hand the answer is -1, the same as for a missing character, and
    // the item symbol is left untouched.
    if (it == nullptr || !it->isSpellOrRune()) return -1;
    makeCurrent(it);
    return int(it->spellId());
  });
}

int GameScript::npc_getactivespellcat(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, 0, [this](Npc& n) {
    // Only the category is wanted, so the item is not made current, in contrast to
    // npc_getactivespell.
    const Item* it = n.activeWeapon();
    // The item's id goes whole to the table: an id beyond it is the script's index error.
    return it != nullptr && it->isSpellOrRune() ? spellCategory(it->spellId()) : 0;
  });
}

bool GameScript::npc_getactivespellisscroll(std::shared_ptr<skarda::INpc> npc) {
  // True for scrolls alone; a rune in hand gives false although npc_getactivespell reports its
  // spell.
  return withNpc(npc, false, [](Npc& n) { return n.activeWeapon() != nullptr && n.activeWeapon()->isSpell(); });
}

int GameScript::npc_getactivespelllevel(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, 0, [](Npc& n) { return int(n.activeSpellLevel()); });
}

int GameScript::npc_setactivespellinfo(std::shared_ptr<skarda::INpc> npc, int info) {
  withNpc(npc, 0, [info](Npc& n) {
    n.setActiveSpellInfo(info);
    return 0;
  });
  // The result is a constant and says nothing about whether the character was found.
  return 0;
}

int GameScript::npc_getlasthitspellid(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, 0, [](Npc& n) { return int(n.lastHitSpell); });
}

int GameScript::npc_getlasthitspellcat(std::shared_ptr<skarda::INpc> npc) {
  // A hit keeps the spell id in its low 16 bits.
  return withNpc(npc, 0, [this](Npc& n) { return spellCategory(n.lastHitSpell & 0xFFFF); });
}
