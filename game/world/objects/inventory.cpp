/*
 * Keeps item stacks in arrival order and searches them from the front, so the first match wins.
 * The slots are plain pointers to those stacks and own nothing, so code that removes a stack must
 * clear or spare the slots naming it. The ransack iterator reads the same slots to pass over worn
 * and drawn items.
 */
#include "inventory.h"

#include "game/itmflags.h"
#include "world/objects/item.h"

#include <skarda/addon/item.h>

#include <algorithm>

Inventory::Inventory()  = default;
Inventory::~Inventory() = default;

Inventory::Iterator::Iterator(const Inventory& inv, IteratorType t) : owner(&inv), type(t) {
  // With a worn sword at 0 and an apple at 1, ransacking starts at 1.
  skip();
}

Inventory::Iterator& Inventory::Iterator::operator++() {
  ++at;
  skip();
  return *this;
}

void Inventory::Iterator::skip() {
  if (type != T_Ransack) return;
  while (at < owner->items.size()) {
    const Item* it = owner->items[at].get();
    if (!owner->isEquipped(it) && it != owner->active) break;
    ++at;
  }
}

void Inventory::clear() {
  items.clear();
  armor = melee = ranged = active = nullptr;
}

Item* Inventory::findByClass(size_t cls) const {
  for (auto& i : items)
    if (i->clsId == cls) return i.get();
  return nullptr;
}

size_t Inventory::itemCount(size_t cls) const {
  const Item* it = findByClass(cls);
  return it != nullptr ? it->count : 0;
}

void Inventory::delItem(size_t cls, size_t count) {
  Item* it = findByClass(cls);
  if (it == nullptr || count == 0) return;
  // Taking 3 of 5 leaves 2; taking 5 or more removes the stack.
  if (it->count > count) {
    it->count -= count;
    return;
  }
  // Slots are cleared before the erase, which may free the item they name.
  for (Item** slot : {&armor, &melee, &ranged, &active})
    if (*slot == it) *slot = nullptr;
  items.erase(std::find_if(items.begin(), items.end(), [it](auto& p) { return p.get() == it; }));
}

void Inventory::clearUnkept() {
  // Slotted stacks survive, so no slot needs resetting here.
  std::erase_if(items, [this](const std::shared_ptr<Item>& i) {
    return !isEquipped(i.get()) && i.get() != active && (i->itemFlags() & ITM_MISSION) == 0;
  });
}

Item* Inventory::findByFlags(uint32_t mask, size_t n) const {
  if (n == 0) return nullptr;
  // Each match counts n down; too few matches give null.
  for (auto& i : items)
    if ((i->mainFlag() & mask) != 0 && --n == 0) return i.get();
  return nullptr;
}

bool Inventory::hasSpell(int32_t spell) const {
  return std::any_of(items.begin(), items.end(),
                     [spell](auto& i) { return i->hitem != nullptr && i->hitem->spell == spell; });
}

bool Inventory::hasRangedWeaponWithAmmo() const {
  for (auto& i : items) {
    // Munition of 0 or less is skipped before the cast to size_t.
    if (i->hitem == nullptr || i->hitem->munition <= 0) continue;
    if (findByClass(size_t(i->hitem->munition)) != nullptr) return true;
  }
  return false;
}
