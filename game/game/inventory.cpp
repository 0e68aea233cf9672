#include "inventory.h"

#include "game/serialize.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "game/itmflags.h"

#include <skarda/addon/item.h>

#include <algorithm>

#include <utility>

namespace {
// The save versions up to this one have no shield slot in the record.
constexpr uint16_t lastWithoutShield = 45;
}  // namespace

Inventory::Inventory() = default;

Inventory::Inventory(Inventory&& other) noexcept {
  *this = std::move(other);
}

Inventory& Inventory::operator=(Inventory&& other) noexcept {
  if (this == &other) return *this;
  items     = std::move(other.items);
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
  active    = std::exchange(other.active, slotNone);
  curItem   = std::exchange(other.curItem, 0);
  stateItem = std::exchange(other.stateItem, 0);
  other.items.clear();
  other.mdlSlots.clear();
  other.ammotSlot = {};
  other.stateSlot = {};
  return *this;
}

Inventory::~Inventory() = default;

Item* Inventory::addItem(std::unique_ptr<Item>&& it) {
  items.push_back(std::move(it));
  return items.back().get();
}

void Inventory::autoEquipWeapons(Npc&) {}

void Inventory::updateView(Npc&) {}

uint32_t Inventory::indexOf(const Item* it) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == it) return uint32_t(i);
  return uint32_t(-1);
}

Item* Inventory::readItem(Serialize& fin) const {
  uint32_t id = 0;
  fin.read(id);
  return id < items.size() ? items[id].get() : nullptr;
}

void Inventory::clear() {
  *this = Inventory();
}

void Inventory::save(Serialize& fout) const {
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

void Inventory::load(Serialize& fin, Npc& owner) {
  clear();
  uint32_t n = 0;
  fin.read(n);
  // Every item record holds at least its instance symbol.
  fin.checkLeft(uint64_t(n) * sizeof(uint32_t));
  items.reserve(n);
  for (uint32_t i = 0; i < n; ++i) items.push_back(std::make_unique<Item>(owner.world(), fin, Item::T_Inventory));

  uint32_t m = 0;
  fin.read(m);
  // A slot is at least its name's length and its index.
  fin.checkLeft(uint64_t(m) * 2 * sizeof(uint32_t));
  for (uint32_t i = 0; i < m; ++i) {
    MdlSlot s;
    fin.read(s.slot);
    s.item = readItem(fin);
    if (s.item != nullptr) mdlSlots.push_back(std::move(s));
  }
  fin.read(ammotSlot.slot);
  ammotSlot.item = readItem(fin);
  fin.read(stateSlot.slot);
  stateSlot.item = readItem(fin);

  for (Item** slot : {&armor, &belt, &amulet, &ringL, &ringR, &melee, &range}) *slot = readItem(fin);
  if (fin.version() > lastWithoutShield) shield = readItem(fin);
  for (Item*& it : numslot) it = readItem(fin);

  uint8_t act = slotNone;
  fin.read(act, curItem, stateItem);
  active = act >= 1 && act <= 10 ? act : slotNone;
  updateView(owner);
}

Inventory::Iterator::Iterator(const Inventory& inv, IteratorType t) : owner(&inv), type(t) {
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
    if (!owner->isEquipped(it) && it != owner->activeWeapon()) break;
    ++at;
  }
}

Item* Inventory::activeWeapon() const {
  if (active == 1) return melee;
  if (active == 2) return range;
  if (active >= 3 && active <= 10) return numslot[active - 3];
  return nullptr;
}

bool Inventory::isEquipped(const Item* it) const {
  if (it == nullptr) return false;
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
  for (uint8_t i = 0; i < 8; ++i)
    if (numslot[i] == nullptr) {
      numslot[i] = it;
      active     = uint8_t(3 + i);
      return;
    }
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

void Inventory::dropSlots(const Item* it) {
  if (activeWeapon() == it) active = slotNone;
  for (Item** slot : {&armor, &belt, &amulet, &ringL, &ringR, &melee, &range, &shield})
    if (*slot == it) *slot = nullptr;
  for (Item*& s : numslot)
    if (s == it) s = nullptr;
  std::erase_if(mdlSlots, [it](const MdlSlot& s) { return s.item == it; });
  if (ammotSlot.item == it) ammotSlot = {};
  if (stateSlot.item == it) stateSlot = {};
}

void Inventory::delItem(size_t cls, size_t count) {
  Item* it = findByClass(cls);
  if (it == nullptr || count == 0) return;
  if (it->count > count) {
    it->count -= count;
    return;
  }
  dropSlots(it);
  items.erase(std::find_if(items.begin(), items.end(), [it](auto& p) { return p.get() == it; }));
}

void Inventory::clearUnkept() {
  const Item* held = activeWeapon();
  std::erase_if(items, [this, held](const std::unique_ptr<Item>& i) {
    const bool drop = !isEquipped(i.get()) && i.get() != held && (i->itemFlags() & ITM_MISSION) == 0;
    if (drop) dropSlots(i.get());
    return drop;
  });
}

Item* Inventory::findByFlags(uint32_t mask, size_t n) const {
  if (n == 0) return nullptr;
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
    if (i->hitem == nullptr || i->hitem->munition <= 0) continue;
    if (findByClass(size_t(i->hitem->munition)) != nullptr) return true;
  }
  return false;
}
